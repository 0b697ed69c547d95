#pragma once
// std::make_unique for allocations that may fail: instead of throwing
// std::bad_alloc it prints "Error: Out of Memory. Could not allocate %d byte."
// with the object's size and returns null, so the caller leaves its object
// empty and skips the work that needs it.
#include <memory>
#include <new>
#include <utility>

#include "engine/core/log.h"

namespace Qel {

template <typename T, typename... Args>
std::unique_ptr<T> MakeUniqueOrNull(Args&&... args) {
  std::unique_ptr<T> object(new (std::nothrow) T(std::forward<Args>(args)...));
  if (object == nullptr) LogOutOfMemory(static_cast<long long>(sizeof(T)));
  return object;
}

}  // namespace Qel
