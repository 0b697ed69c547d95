#pragma once
// HashMap: a fixed array of slots, each holding an unbalanced binary search
// tree of reference-counted entries.
//
// Integer keys are the unsigned 64-bit number (keyHigh, keyLow); a key lives in
// slot key % BucketCount(). In string-key mode (flag kStringKeys) entries are
// named: the slot is StringHash(name) % BucketCount() and a tree orders names
// byte-wise as unsigned bytes (a prefix before its extensions). Integer keys
// stay usable in that mode with keyHigh taken as 0; they are kept apart from
// named entries and sort before them within a tree.
//
// Iteration visits slots by ascending index and each tree in key order.
//
// Values are not owned: when an entry goes away (its last Release, Clear or
// destruction of the map) the release callback, if set, receives its non-null
// value. The callback must not change the map while Clear runs.
//
// A map with no slots (constructed with 0, or whose slot array could not be
// allocated) stays empty: Insert and InsertString return null unless the
// growth policy gives it slots.
//
// Not thread-safe.
#include <cstdint>

#include "engine/core/adt.h"

namespace Qel::ADT {

class HashMap;

// One map entry: a node of its slot's tree.
class Bucket : public ADTElement {
 public:
  ~Bucket() override;
  Bucket(const Bucket&) = delete;
  Bucket& operator=(const Bucket&) = delete;

  void* Value() const { return value; }
  std::int32_t RefCount() const { return refCount; }
  // The entry's own copy of its name; null for integer-keyed entries.
  const char* Name() const { return name; }
  // keyLow is the name's hash for named entries, whose keyHigh is 0.
  std::uint32_t KeyLow() const { return keyLow; }
  std::uint32_t KeyHigh() const { return keyHigh; }
  // Index of the slot whose tree holds the entry.
  std::uint32_t Slot() const { return slot; }

 private:
  friend class HashMap;

  Bucket(void* storedValue, std::uint32_t low, std::uint32_t high, char* ownedName);
  std::uint64_t Key() const { return (std::uint64_t{keyHigh} << 32) | keyLow; }

  std::int32_t refCount = 1;
  std::uint32_t keyLow;
  std::uint32_t keyHigh;
  char* name;  // owned, malloc'ed; null for integer keys
  void* value;
  Bucket* left = nullptr;
  Bucket* right = nullptr;
  Bucket* parent = nullptr;  // null for the root of a tree
  std::uint32_t slot = 0;
};

class HashMap : public ADT {
 public:
  // Flag bits. Bits 0-1 select the growth policy, checked before every insert;
  // n is the slot count:
  enum : std::uint32_t {
    kGrowNever = 0,
    kGrowDense = 1,     // at 3n entries, to n + 3 * trunc(sqrt(n)) slots
    kGrowModerate = 2,  // at trunc(1.5 n) entries, to n + max(6 * trunc(sqrt(n)), 128)
    kGrowSparse = 3,    // at n entries, to trunc((n + 100) * 1.5)
    kGrowthMask = 3,
    kStringKeys = 8,
  };

  using ReleaseCallback = void (*)(void* value);

  HashMap(std::uint32_t initialBucketCount, std::uint32_t mapFlags);
  ~HashMap() override;
  HashMap(const HashMap&) = delete;
  HashMap& operator=(const HashMap&) = delete;

  // A present key gains a reference and keeps its value.
  Bucket* Insert(void* value, std::uint32_t keyLow, std::uint32_t keyHigh) override;
  // Removes the entry when its last reference goes. `element` must be an
  // entry of this map (or null).
  void Release(ADTElement* element) override;
  void ReleaseKey(std::uint32_t keyLow, std::uint32_t keyHigh) override;
  Bucket* Find(std::uint32_t keyLow, std::uint32_t keyHigh) override;
  void Clear() override;

  Bucket* First() override;
  Bucket* Last() override;
  Bucket* Next(ADTElement* element) override;
  Bucket* Previous(ADTElement* element) override;

  // String-key operations; null when the map is not in string-key mode or the
  // name is null. InsertString copies the name.
  Bucket* InsertString(void* value, const char* name);
  Bucket* FindString(const char* name);

  // Moves the entries into a new array of `newBucketCount` slots, keeping
  // keys, names, values, reference counts and the entries' addresses, so
  // callers may hold on to entries across growth. Entries holding a null value
  // are dropped. Leaves the map unchanged when the new array cannot be allocated
  // or when entries would have to go into 0 slots.
  void Rehash(std::uint32_t newBucketCount);
  // Applies the growth policy of the flags.
  void Grow();

  void SetReleaseCallback(ReleaseCallback callback) { releaseCallback = callback; }
  std::uint32_t Count() const { return count; }
  std::uint32_t BucketCount() const { return bucketCount; }

  // h = 208357, then h = (h * 35) ^ c for each byte c, sign-extended, in
  // unsigned 32-bit arithmetic.
  static std::uint32_t StringHash(const char* name);

 private:
  // Where a key belongs in a slot's tree: the entry holding it, or else the
  // empty link (a child pointer or the slot itself) a new entry goes into.
  struct Spot {
    Bucket* match;
    Bucket* parent;
    Bucket** link;
  };

  bool HasStringKeys() const { return (flags & kStringKeys) != 0; }
  Spot Locate(std::uint32_t slotIndex, std::uint64_t key, const char* name);
  Bucket* Lookup(std::uint64_t key, const char* name);
  Bucket* Acquire(void* value, std::uint32_t keyLow, std::uint32_t keyHigh, const char* name);
  void Attach(Bucket* entry, std::uint32_t slotIndex, const Spot& spot);
  Bucket*& LinkTo(Bucket* entry);
  void NotifyRelease(const Bucket& entry) const;
  static Bucket* Leftmost(Bucket* entry);
  static Bucket* Rightmost(Bucket* entry);
  Bucket* FirstFrom(std::uint32_t slotIndex) const;
  Bucket* LastBefore(std::uint32_t slotIndex) const;

  ReleaseCallback releaseCallback = nullptr;
  Bucket** buckets = nullptr;  // owned, malloc'ed; bucketCount tree roots
  std::uint32_t bucketCount = 0;
  std::uint32_t count = 0;
  std::uint32_t flags = 0;
};

}  // namespace Qel::ADT
