#pragma once
// Abstract interface of the engine's keyed containers. Keys are 64-bit values
// given as two 32-bit halves; entries are reference counted, so inserting a
// present key shares its entry and releasing drops one reference.
#include <cstdint>

namespace Qel::ADT {

// Base of every container entry.
class ADTElement {
 public:
  virtual ~ADTElement() = default;
};

class ADT {
 public:
  virtual ~ADT() = default;

  // Returns the entry for the key, created or shared; null on failure.
  virtual ADTElement* Insert(void* value, std::uint32_t keyLow, std::uint32_t keyHigh) = 0;
  // Drops one reference of an entry of this container; null does nothing.
  virtual void Release(ADTElement* element) = 0;
  virtual void ReleaseKey(std::uint32_t keyLow, std::uint32_t keyHigh) = 0;
  virtual ADTElement* Find(std::uint32_t keyLow, std::uint32_t keyHigh) = 0;
  // Removes every entry whatever its reference count.
  virtual void Clear() = 0;

  // Iteration over all entries; each returns null past either end.
  virtual ADTElement* First() = 0;
  virtual ADTElement* Last() = 0;
  virtual ADTElement* Next(ADTElement* element) = 0;
  virtual ADTElement* Previous(ADTElement* element) = 0;
};

}  // namespace Qel::ADT
