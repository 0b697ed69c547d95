#include "engine/core/hash_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/log.h"

namespace Qel::ADT {
namespace {

// Orders a probe (an integer key, or a name when `name` is set) against an
// entry: negative goes left, positive right, 0 is a match. Integer keys sort
// before names, so the two kinds of entry never match each other.
int Compare(std::uint64_t key, const char* name, std::uint64_t entryKey, const char* entryName) {
  if (name == nullptr) {
    if (entryName != nullptr) return -1;
    return key < entryKey ? -1 : (key > entryKey ? 1 : 0);
  }
  if (entryName == nullptr) return 1;
  return std::strcmp(name, entryName);  // compares the bytes as unsigned char
}

std::uint32_t TruncatedRoot(float value) {
  return static_cast<std::uint32_t>(std::sqrt(value));
}

// Integer to single precision by way of double, as every growth step does.
float ToFloat(std::uint32_t value) {
  return static_cast<float>(static_cast<double>(value));
}

char* CopyName(const char* name) {
  const std::size_t size = std::strlen(name) + 1;
  char* copy = static_cast<char*>(CheckedAlloc(size));
  if (copy != nullptr) std::memcpy(copy, name, size);
  return copy;
}

}  // namespace

Bucket::Bucket(void* storedValue, std::uint32_t low, std::uint32_t high, char* ownedName)
    : keyLow(low), keyHigh(high), name(ownedName), value(storedValue) {}

Bucket::~Bucket() { std::free(name); }

HashMap::HashMap(std::uint32_t initialBucketCount, std::uint32_t mapFlags) {
  Rehash(initialBucketCount);
  flags = mapFlags;
}

HashMap::~HashMap() {
  Clear();
  std::free(buckets);
}

std::uint32_t HashMap::StringHash(const char* name) {
  std::uint32_t hash = 208357;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto extended = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    hash = (hash * 35u) ^ extended;
  }
  return hash;
}

HashMap::Spot HashMap::Locate(std::uint32_t slotIndex, std::uint64_t key, const char* name) {
  Spot spot{nullptr, nullptr, &buckets[slotIndex]};
  while (Bucket* entry = *spot.link) {
    const int order = Compare(key, name, entry->Key(), entry->name);
    if (order == 0) {
      spot.match = entry;
      break;
    }
    spot.parent = entry;
    spot.link = order < 0 ? &entry->left : &entry->right;
  }
  return spot;
}

Bucket* HashMap::Lookup(std::uint64_t key, const char* name) {
  if (bucketCount == 0) return nullptr;
  return Locate(static_cast<std::uint32_t>(key % bucketCount), key, name).match;
}

void HashMap::Attach(Bucket* entry, std::uint32_t slotIndex, const Spot& spot) {
  entry->slot = slotIndex;
  entry->parent = spot.parent;
  *spot.link = entry;
  ++count;
}

// Shares the entry for the key (and name, when given) or creates it. An entry
// that cannot be allocated is neither linked nor counted.
Bucket* HashMap::Acquire(void* value, std::uint32_t keyLow, std::uint32_t keyHigh, const char* name) {
  if (bucketCount == 0) {
    LogError("[HashMap::Insert] The map has no slots.");
    return nullptr;
  }
  const std::uint64_t key = (std::uint64_t{keyHigh} << 32) | keyLow;
  const auto slotIndex = static_cast<std::uint32_t>(key % bucketCount);
  const Spot spot = Locate(slotIndex, key, name);
  if (spot.match != nullptr) {
    ++spot.match->refCount;
    return spot.match;
  }
  char* nameCopy = nullptr;
  if (name != nullptr) {
    nameCopy = CopyName(name);
    if (nameCopy == nullptr) return nullptr;
  }
  Bucket* entry = new (std::nothrow) Bucket(value, keyLow, keyHigh, nameCopy);
  if (entry == nullptr) {
    LogOutOfMemory(static_cast<long long>(sizeof(Bucket)));
    std::free(nameCopy);
    return nullptr;
  }
  Attach(entry, slotIndex, spot);
  return entry;
}

Bucket* HashMap::Insert(void* value, std::uint32_t keyLow, std::uint32_t keyHigh) {
  Grow();
  return Acquire(value, keyLow, HasStringKeys() ? 0 : keyHigh, nullptr);
}

Bucket* HashMap::InsertString(void* value, const char* name) {
  if (!HasStringKeys() || name == nullptr) return nullptr;
  Grow();
  return Acquire(value, StringHash(name), 0, name);
}

Bucket* HashMap::Find(std::uint32_t keyLow, std::uint32_t keyHigh) {
  if (HasStringKeys()) keyHigh = 0;
  return Lookup((std::uint64_t{keyHigh} << 32) | keyLow, nullptr);
}

Bucket* HashMap::FindString(const char* name) {
  if (!HasStringKeys() || name == nullptr) return nullptr;
  return Lookup(StringHash(name), name);
}

Bucket* HashMap::Leftmost(Bucket* entry) {
  while (entry->left != nullptr) entry = entry->left;
  return entry;
}

Bucket* HashMap::Rightmost(Bucket* entry) {
  while (entry->right != nullptr) entry = entry->right;
  return entry;
}

// The link that holds the entry: its slot for a root, else its parent's child.
Bucket*& HashMap::LinkTo(Bucket* entry) {
  if (entry->parent == nullptr) return buckets[entry->slot];
  return entry->parent->left == entry ? entry->parent->left : entry->parent->right;
}

void HashMap::NotifyRelease(const Bucket& entry) const {
  if (releaseCallback != nullptr && entry.value != nullptr) releaseCallback(entry.value);
}

void HashMap::Release(ADTElement* element) {
  auto* entry = static_cast<Bucket*>(element);
  if (entry == nullptr || --entry->refCount > 0) return;

  // The left child takes the entry's place and the right subtree hangs under
  // the rightmost entry of the left subtree; without a left child the right
  // child moves up.
  Bucket* replacement = entry->right;
  if (Bucket* leftChild = entry->left) {
    Bucket* rightmost = Rightmost(leftChild);
    rightmost->right = entry->right;
    if (entry->right != nullptr) entry->right->parent = rightmost;
    replacement = leftChild;
  }
  if (replacement != nullptr) replacement->parent = entry->parent;
  LinkTo(entry) = replacement;

  NotifyRelease(*entry);
  delete entry;
  --count;
}

void HashMap::ReleaseKey(std::uint32_t keyLow, std::uint32_t keyHigh) { Release(Find(keyLow, keyHigh)); }

void HashMap::Clear() {
  // Descends to the first remaining child and deletes entries on the way back
  // up, so every entry is reached once in pre-order (entry, left subtree, right
  // subtree) without a stack, however deep the tree.
  for (std::uint32_t slotIndex = 0; slotIndex < bucketCount; ++slotIndex) {
    Bucket* entry = buckets[slotIndex];
    if (entry != nullptr) NotifyRelease(*entry);
    while (entry != nullptr) {
      if (Bucket* child = entry->left != nullptr ? entry->left : entry->right) {
        entry = child;
        NotifyRelease(*entry);
      } else {
        Bucket* parent = entry->parent;
        LinkTo(entry) = nullptr;
        delete entry;
        entry = parent;
      }
    }
  }
  count = 0;
}

Bucket* HashMap::FirstFrom(std::uint32_t slotIndex) const {
  for (; slotIndex < bucketCount; ++slotIndex) {
    if (buckets[slotIndex] != nullptr) return Leftmost(buckets[slotIndex]);
  }
  return nullptr;
}

Bucket* HashMap::LastBefore(std::uint32_t slotIndex) const {
  while (slotIndex-- > 0) {
    if (buckets[slotIndex] != nullptr) return Rightmost(buckets[slotIndex]);
  }
  return nullptr;
}

Bucket* HashMap::First() { return FirstFrom(0); }

Bucket* HashMap::Last() { return LastBefore(bucketCount); }

Bucket* HashMap::Next(ADTElement* element) {
  auto* entry = static_cast<Bucket*>(element);
  if (entry == nullptr) return nullptr;
  if (entry->right != nullptr) return Leftmost(entry->right);
  while (entry->parent != nullptr && entry == entry->parent->right) entry = entry->parent;
  if (entry->parent != nullptr) return entry->parent;
  return FirstFrom(entry->slot + 1);
}

Bucket* HashMap::Previous(ADTElement* element) {
  auto* entry = static_cast<Bucket*>(element);
  if (entry == nullptr) return nullptr;
  if (entry->left != nullptr) return Rightmost(entry->left);
  while (entry->parent != nullptr && entry == entry->parent->left) entry = entry->parent;
  if (entry->parent != nullptr) return entry->parent;
  return LastBefore(entry->slot);
}

void HashMap::Grow() {
  const std::uint32_t n = bucketCount;
  std::uint32_t threshold = 0;
  std::uint32_t grown = 0;
  switch (flags & kGrowthMask) {
    case kGrowDense:
      threshold = 3 * n;
      grown = n + 3 * TruncatedRoot(ToFloat(n));
      break;
    case kGrowModerate:
      threshold = static_cast<std::uint32_t>(ToFloat(n) * 1.5f);
      grown = n + std::max(6 * TruncatedRoot(ToFloat(n)), 128u);
      break;
    case kGrowSparse:
      threshold = n;
      grown = static_cast<std::uint32_t>(ToFloat(n + 100) * 1.5f);
      break;
    default:
      return;
  }
  if (count >= threshold && grown > n) Rehash(grown);
}

void HashMap::Rehash(std::uint32_t newBucketCount) {
  if (newBucketCount == 0 && count > 0) {
    LogError("[HashMap::Rehash] Cannot place %u entries into 0 slots.", count);
    return;
  }
  Bucket** newBuckets = nullptr;
  if (newBucketCount > 0) {
    newBuckets = static_cast<Bucket**>(CheckedAlloc(sizeof(Bucket*) * newBucketCount));
    if (newBuckets == nullptr) return;
    std::fill_n(newBuckets, newBucketCount, nullptr);
  }
  // Subtrees still to be moved; each entry is pushed at most once.
  Bucket** pending = nullptr;
  if (count > 0) {
    pending = static_cast<Bucket**>(CheckedAlloc(sizeof(Bucket*) * count));
    if (pending == nullptr) {
      std::free(newBuckets);
      return;
    }
  }

  Bucket** oldBuckets = buckets;
  const std::uint32_t oldBucketCount = bucketCount;
  buckets = newBuckets;
  bucketCount = newBucketCount;
  count = 0;

  // Pre-order walk of every old tree: an entry is placed before its subtrees.
  for (std::uint32_t oldSlot = 0; oldSlot < oldBucketCount; ++oldSlot) {
    std::uint32_t depth = 0;
    if (oldBuckets[oldSlot] != nullptr) pending[depth++] = oldBuckets[oldSlot];
    while (depth > 0) {
      Bucket* entry = pending[--depth];
      if (entry->right != nullptr) pending[depth++] = entry->right;
      if (entry->left != nullptr) pending[depth++] = entry->left;
      if (entry->value == nullptr) {
        delete entry;
        continue;
      }
      entry->left = nullptr;
      entry->right = nullptr;
      const auto slotIndex = static_cast<std::uint32_t>(entry->Key() % bucketCount);
      Attach(entry, slotIndex, Locate(slotIndex, entry->Key(), entry->name));
    }
  }
  std::free(pending);
  std::free(oldBuckets);
}

}  // namespace Qel::ADT
