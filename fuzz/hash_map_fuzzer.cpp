// The hash map against a std::map model, driven by a fuzzed sequence of
// operations on one map with a fuzzed slot count and flags.
//
// Checked after the operations that change the map: the entry count, the
// reference counts, the values, that entries keep their addresses across
// growth, the release callback (once per removed entry with a value, never for
// a shared one), and the iteration: every entry exactly once, slots ascending,
// keys ascending within a slot, each entry in the slot its key hashes to, and
// Previous walking the exact reverse of Next. Rehashing drops entries that hold
// a null value, which the model follows.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/hash_map.h"
#include "fuzz/fuzz_check.h"

namespace {

using Qel::ADT::Bucket;
using Qel::ADT::HashMap;

constexpr int kMaxOperations = 400;

std::vector<void*> released;
void RecordRelease(void* value) { released.push_back(value); }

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
  Bucket* entry;
};

std::uint32_t ModelHash(const std::string& name) {
  std::uint32_t hash = 208357;
  for (char c : name) hash = (hash * 35u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return hash;
}

Key KeyOf(const Bucket& entry) {
  if (entry.Name() != nullptr) return {true, 0, entry.Name()};
  return {false, (std::uint64_t{entry.KeyHigh()} << 32) | entry.KeyLow(), {}};
}

// Byte-wise order of names (unsigned bytes), integers first: the tree order.
bool InTreeOrder(const Key& a, const Key& b) {
  if (a.named != b.named) return !a.named;
  if (!a.named) return a.number < b.number;
  return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
}

class Harness {
 public:
  Harness(std::uint32_t bucketCount, std::uint32_t flags)
      : owned(std::make_unique<HashMap>(bucketCount, flags)),
        map(*owned),
        stringKeys((flags & 8) != 0),
        growthMode(flags & 3) {
    map.SetReleaseCallback(RecordRelease);
  }

  // In string-key mode the map takes every integer key's high half as 0.
  void Insert(void* value, std::uint32_t low, std::uint32_t high) {
    const std::uint32_t slotsBefore = map.BucketCount();
    Bucket* entry = map.Insert(value, low, high);
    AfterGrowth(slotsBefore);
    Added(IntegerKey(low, high), value, entry);
  }

  void InsertString(void* value, const std::string& name) {
    const std::uint32_t slotsBefore = map.BucketCount();
    Bucket* entry = map.InsertString(value, name.c_str());
    if (!stringKeys) {
      FUZZ_CHECK(entry == nullptr && map.BucketCount() == slotsBefore, "InsertString acted on an integer map");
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
    Release(it, [this](Bucket* entry) { map.Release(entry); });
  }

  void ReleaseKey(std::uint32_t low, std::uint32_t high) {
    auto it = model.find(IntegerKey(low, high));
    if (it == model.end()) {
      const std::uint32_t countBefore = map.Count();
      map.ReleaseKey(low, high);
      FUZZ_CHECK(map.Count() == countBefore && released.empty(), "ReleaseKey of an absent key removed something");
      return;
    }
    Release(it, [this, low, high](Bucket*) { map.ReleaseKey(low, high); });
  }

  void Find(std::uint32_t low, std::uint32_t high) {
    Bucket* found = map.Find(low, high);
    auto it = model.find(IntegerKey(low, high));
    FUZZ_CHECK(found == (it == model.end() ? nullptr : it->second.entry), "Find(%u, %u) gave the wrong entry", low,
               high);
  }

  void FindString(const std::string& name) {
    Bucket* found = map.FindString(name.c_str());
    auto it = model.find({true, 0, name});
    FUZZ_CHECK(found == (it == model.end() ? nullptr : it->second.entry), "FindString(\"%s\") gave the wrong entry",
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
      FUZZ_CHECK(map.BucketCount() == slotsBefore, "entries were moved into 0 slots");
      return;
    }
    FUZZ_CHECK(map.BucketCount() == bucketCount, "Rehash(%u) left %u slots", bucketCount, map.BucketCount());
    DropNullValues();
  }

  void CheckIteration() {
    FUZZ_CHECK(map.Count() == model.size(), "Count() is %u, the model holds %zu", map.Count(), model.size());
    std::vector<Bucket*> forward;
    for (Bucket* entry = map.First(); entry != nullptr; entry = map.Next(entry)) {
      FUZZ_CHECK(forward.size() < model.size(), "iteration visits more entries than the map holds");
      forward.push_back(entry);
    }
    FUZZ_CHECK(forward.size() == model.size(), "iteration visits %zu of %zu entries", forward.size(), model.size());
    std::set<Bucket*> seen;
    for (std::size_t i = 0; i < forward.size(); ++i) {
      const Bucket& entry = *forward[i];
      FUZZ_CHECK(seen.insert(forward[i]).second, "iteration visits an entry twice");
      const Key key = KeyOf(entry);
      auto it = model.find(key);
      FUZZ_CHECK(it != model.end(), "iteration visits an entry the model does not hold");
      FUZZ_CHECK(it->second.entry == forward[i], "an entry moved");
      FUZZ_CHECK(entry.Value() == it->second.value, "an entry's value changed");
      FUZZ_CHECK(entry.RefCount() == it->second.refCount, "reference count %d, expected %d", entry.RefCount(),
                 it->second.refCount);
      const std::uint64_t slotKey = key.named ? ModelHash(key.name) : key.number;
      if (key.named) FUZZ_CHECK(entry.KeyLow() == ModelHash(key.name), "a name's hash is wrong");
      FUZZ_CHECK(entry.Slot() == slotKey % map.BucketCount(), "an entry sits in slot %u, its key hashes to %llu",
                 entry.Slot(), static_cast<unsigned long long>(slotKey % map.BucketCount()));
      if (i > 0) {
        const Bucket& previous = *forward[i - 1];
        FUZZ_CHECK(previous.Slot() < entry.Slot() ||
                       (previous.Slot() == entry.Slot() && InTreeOrder(KeyOf(previous), key)),
                   "iteration out of order");
      }
    }
    std::vector<Bucket*> backward;
    for (Bucket* entry = map.Last(); entry != nullptr; entry = map.Previous(entry)) {
      FUZZ_CHECK(backward.size() < model.size(), "backward iteration visits more entries than the map holds");
      backward.push_back(entry);
    }
    FUZZ_CHECK(std::vector<Bucket*>(backward.rbegin(), backward.rend()) == forward,
               "backward iteration is not the reverse of forward iteration");
  }

  // Destroying the map releases whatever is left.
  void Destroy() {
    owned.reset();
    ExpectReleasedAll();
  }

 private:
  Key IntegerKey(std::uint32_t low, std::uint32_t high) const {
    return {false, (std::uint64_t{stringKeys ? 0 : high} << 32) | low, {}};
  }

  void Added(const Key& key, void* value, Bucket* entry) {
    if (map.BucketCount() == 0) {
      FUZZ_CHECK(entry == nullptr, "an entry in a map without slots");
      return;
    }
    FUZZ_CHECK(entry != nullptr, "Insert failed");
    auto [it, added] = model.try_emplace(key, Expected{value, 0, entry});
    ++it->second.refCount;
    FUZZ_CHECK(it->second.entry == entry, "a repeated insert gave another entry");
    FUZZ_CHECK(entry->Value() == it->second.value, "a repeated insert changed the value");
    FUZZ_CHECK(entry->RefCount() == it->second.refCount, "reference count %d after insert, expected %d",
               entry->RefCount(), it->second.refCount);
    FUZZ_CHECK(map.Count() == model.size(), "Count() is %u after insert, the model holds %zu", map.Count(),
               model.size());
    (void)added;
  }

  // The growth policy runs at the start of every insert, before the entry is
  // looked up; growing rehashes.
  void AfterGrowth(std::uint32_t slotsBefore) {
    const std::uint32_t expected = GrownSlotCount(slotsBefore, static_cast<std::uint32_t>(model.size()));
    FUZZ_CHECK(map.BucketCount() == expected, "%u slots after an insert into %u slots holding %zu entries, expected %u",
               map.BucketCount(), slotsBefore, model.size(), expected);
    if (expected != slotsBefore) DropNullValues();
  }

  // The growth table; integers reach single precision by way of double.
  std::uint32_t GrownSlotCount(std::uint32_t n, std::uint32_t count) const {
    const auto single = [](std::uint32_t value) { return static_cast<float>(static_cast<double>(value)); };
    const auto root = [&](std::uint32_t value) { return static_cast<std::uint32_t>(sqrtf(single(value))); };
    std::uint32_t threshold = 0;
    std::uint32_t grown = n;
    switch (growthMode) {
      case 1:
        threshold = 3 * n;
        grown = n + 3 * root(n);
        break;
      case 2:
        threshold = static_cast<std::uint32_t>(single(n) * 1.5f);
        grown = n + std::max(6 * root(n), 128u);
        break;
      case 3:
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
    FUZZ_CHECK(released.empty(), "rehashing called the release callback");
  }

  template <typename ReleaseCall>
  void Release(std::map<Key, Expected>::iterator it, ReleaseCall release) {
    released.clear();
    release(it->second.entry);
    if (--it->second.refCount > 0) {
      FUZZ_CHECK(released.empty(), "releasing a shared entry called the release callback");
      FUZZ_CHECK(it->second.entry->RefCount() == it->second.refCount, "reference count %d after release, expected %d",
                 it->second.entry->RefCount(), it->second.refCount);
    } else {
      const bool hasValue = it->second.value != nullptr;
      FUZZ_CHECK(released.size() == (hasValue ? 1u : 0u) && (!hasValue || released[0] == it->second.value),
                 "the last release called the release callback %zu times", released.size());
      model.erase(it);
    }
    released.clear();
    FUZZ_CHECK(map.Count() == model.size(), "Count() is %u after release, the model holds %zu", map.Count(),
               model.size());
  }

  void ExpectReleasedAll() {
    std::multiset<void*> expected;
    for (const auto& [key, entry] : model) {
      if (entry.value != nullptr) expected.insert(entry.value);
    }
    FUZZ_CHECK(std::multiset<void*>(released.begin(), released.end()) == expected,
               "%zu values released, expected %zu", released.size(), expected.size());
    released.clear();
    model.clear();
    FUZZ_CHECK(owned == nullptr || (map.Count() == 0 && map.First() == nullptr), "entries are left after Clear");
  }

  std::unique_ptr<HashMap> owned;
  HashMap& map;  // *owned until Destroy
  bool stringKeys;
  std::uint32_t growthMode;
  std::map<Key, Expected> model;
};

std::string ConsumeName(FuzzedDataProvider& input) {
  std::string name = input.ConsumeRandomLengthString(8);
  name.resize(std::strlen(name.c_str()));
  return name;
}

// Small key ranges collide and share slots; now and then any key.
std::uint32_t ConsumeLow(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 40) : input.ConsumeIntegral<std::uint32_t>();
}

std::uint32_t ConsumeHigh(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 2) : input.ConsumeIntegral<std::uint32_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto bucketCount = input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
  const std::uint32_t flags = input.ConsumeIntegralInRange<std::uint32_t>(0, 3) | (input.ConsumeBool() ? 8u : 0u);
  released.clear();
  Harness harness(bucketCount, flags);

  std::uintptr_t nextValue = 1;
  for (int operation = 0; operation < kMaxOperations && input.remaining_bytes() > 0; ++operation) {
    // Values are tokens, never dereferenced; some entries hold none.
    void* value = input.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : reinterpret_cast<void*>(nextValue++);
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0:
      case 1:
        harness.Insert(value, ConsumeLow(input), ConsumeHigh(input));
        break;
      case 2:
        harness.InsertString(value, ConsumeName(input));
        break;
      case 3:
        harness.ReleaseEntry(input.ConsumeIntegral<std::uint16_t>());
        break;
      case 4:
        harness.ReleaseKey(ConsumeLow(input), ConsumeHigh(input));
        break;
      case 5:
        harness.Find(ConsumeLow(input), ConsumeHigh(input));
        break;
      case 6:
        harness.FindString(ConsumeName(input));
        break;
      case 7:
        harness.Rehash(input.ConsumeIntegralInRange<std::uint32_t>(0, 64));
        break;
      case 8:
        if (input.ConsumeIntegralInRange(0, 15) == 0) harness.Clear();
        break;
      default:
        harness.CheckIteration();
        break;
    }
  }
  harness.CheckIteration();
  harness.Destroy();
  return 0;
}
