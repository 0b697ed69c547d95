#pragma once
// A HashMap checked against a plain model: every operation goes to both, and
// what the map answers is compared with what a std::map of the entries says
// it must. Shared by the unit test (random operations) and the fuzzer
// (fuzzed operations); each stops at the first failure, which Failure()
// describes.
//
// Checked: the entry count, the reference counts, the values, that entries
// keep their addresses across growth, the growth policy, the release callback
// (once per removed entry with a value, never for a shared one), and the
// iteration: every entry exactly once, slots ascending, keys in tree order
// within a slot, each entry in the slot its key hashes to, and Previous
// walking the exact reverse of Next. Rehashing drops entries that hold a null
// value, which the model follows.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/hash_map.h"

namespace Qel::Test {

class HashMapModel {
 public:
  HashMapModel(std::uint32_t bucketCount, std::uint32_t flags)
      : owned(std::make_unique<ADT::HashMap>(bucketCount, flags)),
        map(*owned),
        stringKeys((flags & ADT::HashMap::kStringKeys) != 0),
        growthMode(flags & ADT::HashMap::kGrowthMask) {
    Released().clear();
    map.SetReleaseCallback(RecordRelease);
  }

  // Empty while the map agrees with the model; otherwise the first mismatch.
  const std::string& Failure() const { return failure; }

  // In string-key mode the map takes every integer key's high half as 0.
  void Insert(void* value, std::uint32_t low, std::uint32_t high) {
    const std::uint32_t slotsBefore = map.BucketCount();
    ADT::Bucket* entry = map.Insert(value, low, high);
    AfterGrowth(slotsBefore);
    Added(IntegerKey(low, high), value, entry);
  }

  void InsertString(void* value, const std::string& name) {
    const std::uint32_t slotsBefore = map.BucketCount();
    ADT::Bucket* entry = map.InsertString(value, name.c_str());
    if (!stringKeys) {
      Expect(entry == nullptr && map.BucketCount() == slotsBefore, "InsertString acted on an integer map");
      return;
    }
    AfterGrowth(slotsBefore);
    Added({true, 0, name}, value, entry);
  }

  // Releases the entry at `index` in model order through its handle.
  void ReleaseEntry(std::size_t index) {
    if (model.empty()) return;
    auto it = model.begin();
    std::advance(it, index % model.size());
    Release(it, [this](ADT::Bucket* entry) { map.Release(entry); });
  }

  void ReleaseKey(std::uint32_t low, std::uint32_t high) {
    auto it = model.find(IntegerKey(low, high));
    if (it == model.end()) {
      const std::uint32_t countBefore = map.Count();
      map.ReleaseKey(low, high);
      Expect(map.Count() == countBefore && Released().empty(), "ReleaseKey of an absent key removed something");
      return;
    }
    Release(it, [this, low, high](ADT::Bucket*) { map.ReleaseKey(low, high); });
  }

  void Find(std::uint32_t low, std::uint32_t high) {
    ADT::Bucket* found = map.Find(low, high);
    auto it = model.find(IntegerKey(low, high));
    Expect(found == (it == model.end() ? nullptr : it->second.entry), "Find(%u, %u) gave the wrong entry", low, high);
  }

  void FindString(const std::string& name) {
    ADT::Bucket* found = map.FindString(name.c_str());
    auto it = model.find({true, 0, name});
    Expect(found == (it == model.end() ? nullptr : it->second.entry), "FindString(\"%s\") gave the wrong entry",
           name.c_str());
  }

  void Clear() {
    map.Clear();
    ExpectReleasedAll();
  }

  void Rehash(std::uint32_t bucketCount) {
    const std::uint32_t slotsBefore = map.BucketCount();
    map.Rehash(bucketCount);
    if (bucketCount == 0 && !model.empty()) {
      Expect(map.BucketCount() == slotsBefore, "entries were moved into 0 slots");
      return;
    }
    if (!Expect(map.BucketCount() == bucketCount, "Rehash(%u) left %u slots", bucketCount, map.BucketCount())) return;
    DropNullValues();
  }

  void CheckIteration() {
    if (!Expect(map.Count() == model.size(), "Count() is %u, the model holds %zu", map.Count(), model.size())) return;
    std::vector<ADT::Bucket*> forward;
    for (ADT::Bucket* entry = map.First(); entry != nullptr; entry = map.Next(entry)) {
      if (!Expect(forward.size() < model.size(), "iteration visits more entries than the map holds")) return;
      forward.push_back(entry);
    }
    if (!Expect(forward.size() == model.size(), "iteration visits %zu of %zu entries", forward.size(), model.size())) {
      return;
    }
    std::set<ADT::Bucket*> seen;
    for (std::size_t i = 0; i < forward.size(); ++i) {
      if (!CheckVisited(forward, i, seen)) return;
    }
    std::vector<ADT::Bucket*> backward;
    for (ADT::Bucket* entry = map.Last(); entry != nullptr; entry = map.Previous(entry)) {
      if (!Expect(backward.size() < model.size(), "backward iteration visits more entries than the map holds")) return;
      backward.push_back(entry);
    }
    Expect(std::vector<ADT::Bucket*>(backward.rbegin(), backward.rend()) == forward,
           "backward iteration is not the reverse of forward iteration");
  }

  // Destroying the map releases whatever is left.
  void Destroy() {
    owned.reset();
    ExpectReleasedAll();
  }

 private:
  // Integer keys sort before names, as in a slot's tree.
  struct Key {
    bool named = false;
    std::uint64_t number = 0;
    std::string name;
    bool operator<(const Key& other) const {
      return std::tie(named, number, name) < std::tie(other.named, other.number, other.name);
    }
  };

  struct Expected {
    void* value;
    std::int32_t refCount;
    ADT::Bucket* entry;
  };

  // The release callback is a plain function pointer, so it records into a
  // process-wide list.
  static std::vector<void*>& Released() {
    static std::vector<void*> released;
    return released;
  }
  static void RecordRelease(void* value) { Released().push_back(value); }

  // Records the first failure; returns the condition.
  bool Expect(bool condition, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (condition || !failure.empty()) return condition;
    char message[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    failure = message;
    return false;
  }

  static std::uint32_t ModelHash(const std::string& name) {
    std::uint32_t hash = 208357;
    for (char c : name) hash = (hash * 35u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return hash;
  }

  static Key KeyOf(const ADT::Bucket& entry) {
    if (entry.Name() != nullptr) return {true, 0, entry.Name()};
    return {false, (std::uint64_t{entry.KeyHigh()} << 32) | entry.KeyLow(), {}};
  }

  // Byte-wise order of names (unsigned bytes), integers first: the tree order.
  static bool InTreeOrder(const Key& a, const Key& b) {
    if (a.named != b.named) return !a.named;
    if (!a.named) return a.number < b.number;
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  }

  Key IntegerKey(std::uint32_t low, std::uint32_t high) const {
    return {false, (std::uint64_t{stringKeys ? 0 : high} << 32) | low, {}};
  }

  // The i-th entry of a forward iteration.
  bool CheckVisited(const std::vector<ADT::Bucket*>& forward, std::size_t i, std::set<ADT::Bucket*>& seen) {
    const ADT::Bucket& entry = *forward[i];
    if (!Expect(seen.insert(forward[i]).second, "iteration visits an entry twice")) return false;
    const Key key = KeyOf(entry);
    auto it = model.find(key);
    if (!Expect(it != model.end(), "iteration visits an entry the model does not hold")) return false;
    const std::uint64_t slotKey = key.named ? ModelHash(key.name) : key.number;
    Expect(it->second.entry == forward[i], "an entry moved");
    Expect(entry.Value() == it->second.value, "an entry's value changed");
    Expect(entry.RefCount() == it->second.refCount, "reference count %d, expected %d", entry.RefCount(),
           it->second.refCount);
    Expect(!key.named || entry.KeyLow() == ModelHash(key.name), "a name's hash is wrong");
    Expect(entry.Slot() == slotKey % map.BucketCount(), "an entry sits in slot %u, its key hashes to %llu", entry.Slot(),
           static_cast<unsigned long long>(slotKey % map.BucketCount()));
    Expect(i == 0 || forward[i - 1]->Slot() < entry.Slot() ||
               (forward[i - 1]->Slot() == entry.Slot() && InTreeOrder(KeyOf(*forward[i - 1]), key)),
           "iteration out of order");
    return failure.empty();
  }

  void Added(const Key& key, void* value, ADT::Bucket* entry) {
    if (map.BucketCount() == 0) {
      Expect(entry == nullptr, "an entry in a map without slots");
      return;
    }
    if (!Expect(entry != nullptr, "Insert failed")) return;
    auto it = model.try_emplace(key, Expected{value, 0, entry}).first;
    ++it->second.refCount;
    Expect(it->second.entry == entry, "a repeated insert gave another entry");
    Expect(entry->Value() == it->second.value, "a repeated insert changed the value");
    Expect(entry->RefCount() == it->second.refCount, "reference count %d after insert, expected %d", entry->RefCount(),
           it->second.refCount);
    Expect(map.Count() == model.size(), "Count() is %u after insert, the model holds %zu", map.Count(), model.size());
  }

  // The growth policy runs at the start of every insert, before the entry is
  // looked up; growing rehashes.
  void AfterGrowth(std::uint32_t slotsBefore) {
    const std::uint32_t expected = GrownSlotCount(slotsBefore, static_cast<std::uint32_t>(model.size()));
    if (!Expect(map.BucketCount() == expected, "%u slots after an insert into %u slots holding %zu entries, expected %u",
                map.BucketCount(), slotsBefore, model.size(), expected)) {
      return;
    }
    if (expected != slotsBefore) DropNullValues();
  }

  // The growth table; integers reach single precision by way of double.
  std::uint32_t GrownSlotCount(std::uint32_t n, std::uint32_t count) const {
    const auto single = [](std::uint32_t value) { return static_cast<float>(static_cast<double>(value)); };
    const auto root = [&](std::uint32_t value) { return static_cast<std::uint32_t>(sqrtf(single(value))); };
    std::uint32_t threshold = 0;
    std::uint32_t grown = n;
    switch (growthMode) {
      case ADT::HashMap::kGrowDense:
        threshold = 3 * n;
        grown = n + 3 * root(n);
        break;
      case ADT::HashMap::kGrowModerate:
        threshold = static_cast<std::uint32_t>(single(n) * 1.5f);
        grown = n + std::max(6 * root(n), 128u);
        break;
      case ADT::HashMap::kGrowSparse:
        threshold = n;
        grown = static_cast<std::uint32_t>(single(n + 100) * 1.5f);
        break;
      default:
        return n;
    }
    return count >= threshold ? std::max(grown, n) : n;
  }

  void DropNullValues() {
    for (auto it = model.begin(); it != model.end();) {
      it = it->second.value == nullptr ? model.erase(it) : std::next(it);
    }
    Expect(Released().empty(), "rehashing called the release callback");
  }

  template <typename ReleaseCall>
  void Release(std::map<Key, Expected>::iterator it, ReleaseCall release) {
    Released().clear();
    release(it->second.entry);
    if (--it->second.refCount > 0) {
      Expect(Released().empty(), "releasing a shared entry called the release callback");
      Expect(it->second.entry->RefCount() == it->second.refCount, "reference count %d after release, expected %d",
             it->second.entry->RefCount(), it->second.refCount);
    } else {
      const bool hasValue = it->second.value != nullptr;
      Expect(Released().size() == (hasValue ? 1u : 0u) && (!hasValue || Released()[0] == it->second.value),
             "the last release called the release callback %zu times", Released().size());
      model.erase(it);
    }
    Released().clear();
    Expect(map.Count() == model.size(), "Count() is %u after release, the model holds %zu", map.Count(), model.size());
  }

  void ExpectReleasedAll() {
    std::multiset<void*> expected;
    for (const auto& [key, entry] : model) {
      if (entry.value != nullptr) expected.insert(entry.value);
    }
    Expect(std::multiset<void*>(Released().begin(), Released().end()) == expected, "%zu values released, expected %zu",
           Released().size(), expected.size());
    Released().clear();
    model.clear();
    Expect(owned == nullptr || (map.Count() == 0 && map.First() == nullptr), "entries are left after Clear");
  }

  std::unique_ptr<ADT::HashMap> owned;
  ADT::HashMap& map;  // *owned until Destroy
  bool stringKeys;
  std::uint32_t growthMode;
  std::map<Key, Expected> model;
  std::string failure;
};

}  // namespace Qel::Test
