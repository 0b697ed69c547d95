#include "engine/graphic/resource.h"

#include <cassert>

#include "engine/core/log.h"

namespace Qel::ResourceManager {

namespace {

// String keys, 256 slots, dense growth. The release callback is set from the
// start, so resources still registered at exit are logged and deleted too.
struct ResourceRegistry : ADT::HashMap {
  ResourceRegistry() : HashMap(256, kGrowDense | kStringKeys) { SetReleaseCallback(&Resource::DeleteResource); }
};

}  // namespace

ADT::HashMap& Registry() {
  static ResourceRegistry registry;
  return registry;
}

void Resource::Release(Resource* resource) {
  resource->refCount -= 1;
  if (resource->refCount > 0) return;
  const float decayedKeepAlive = static_cast<float>(resource->keepAlive) * 0.1f;
  resource->keepAlive = static_cast<std::int32_t>(decayedKeepAlive);
  if (decayedKeepAlive <= 0.0f) Registry().Release(resource->entry);
}

void Resource::DeleteResource(void* value) {
  auto* resource = static_cast<Resource*>(value);
  assert(resource->entry != nullptr && "DeleteResource is the callback of registered resources");
  LogInfo("[Resource::DeleteResource] Deleted resource '%.30s'.", resource->entry->Name());
  delete resource;
}

}  // namespace Qel::ResourceManager
