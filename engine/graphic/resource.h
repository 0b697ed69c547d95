#pragma once
// Reference-counted GPU objects that can be shared by name through one
// process-wide registry. Looking a name up and finding it shares the object
// (the caller raises refCount); the release that takes the count to zero
// removes the registry entry, whose release callback logs and deletes it.
#include <cstdint>

#include "engine/core/hash_map.h"

namespace Qel::ResourceManager {

class Resource {
 public:
  Resource() = default;
  virtual ~Resource() = default;
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // 1 for a shader stage, 2 for a texture.
  virtual int GetResourceType() const = 0;

  // Drops one reference. A registered resource whose count reaches zero (and
  // whose keep-alive has run out) leaves the registry and is deleted.
  static void Release(Resource* resource);
  // The registry's release callback: logs the entry's name and deletes the
  // resource through its virtual destructor.
  static void DeleteResource(void* resource);

  ADT::Bucket* entry = nullptr;  // registry entry; null while unregistered
  std::int32_t refCount = 1;
  std::int32_t keepAlive = 0;  // decays by a factor 0.1 at the last release
};

// The registry: string keys, 256 slots, dense growth. Created on first use and
// destroyed at exit, deleting (and logging) every resource still registered.
ADT::HashMap& Registry();

}  // namespace Qel::ResourceManager
