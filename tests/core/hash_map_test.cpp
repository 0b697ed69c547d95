#include "engine/core/hash_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Qel::ADT::Bucket;
using Qel::ADT::HashMap;

void* AsValue(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

// The release callback is a plain function pointer, so it records into a
// global that every fixture clears.
std::vector<void*> releasedValues;
void RecordRelease(void* value) { releasedValues.push_back(value); }

std::vector<Bucket*> Forward(HashMap& map) {
  std::vector<Bucket*> entries;
  for (Bucket* e = map.First(); e != nullptr; e = map.Next(e)) entries.push_back(e);
  return entries;
}

std::vector<Bucket*> Backward(HashMap& map) {
  std::vector<Bucket*> entries;
  for (Bucket* e = map.Last(); e != nullptr; e = map.Previous(e)) entries.push_back(e);
  return entries;
}

std::vector<std::uint32_t> LowKeys(const std::vector<Bucket*>& entries) {
  std::vector<std::uint32_t> keys;
  for (const Bucket* e : entries) keys.push_back(e->KeyLow());
  return keys;
}

std::vector<std::string> Names(const std::vector<Bucket*>& entries) {
  std::vector<std::string> names;
  for (const Bucket* e : entries) names.emplace_back(e->Name());
  return names;
}

std::vector<std::uintptr_t> ReleasedNumbers() {
  std::vector<std::uintptr_t> numbers;
  for (void* v : releasedValues) numbers.push_back(reinterpret_cast<std::uintptr_t>(v));
  return numbers;
}

class HashMapTest : public ::testing::Test {
 protected:
  void SetUp() override { releasedValues.clear(); }
};

TEST_F(HashMapTest, RepeatedInsertSharesOneEntryAndOnlyTheLastReleaseRemovesIt) {
  HashMap map(10, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  Bucket* entry = map.Insert(AsValue(1), 7, 0);
  EXPECT_EQ(map.Insert(AsValue(2), 7, 0), entry);
  EXPECT_EQ(map.Insert(AsValue(3), 7, 0), entry);
  EXPECT_EQ(entry->RefCount(), 3);
  EXPECT_EQ(entry->Value(), AsValue(1));  // a repeated insert keeps the first value
  EXPECT_EQ(map.Count(), 1u);

  map.Release(entry);
  map.ReleaseKey(7, 0);
  EXPECT_EQ(map.Find(7, 0), entry);
  EXPECT_EQ(entry->RefCount(), 1);
  EXPECT_TRUE(releasedValues.empty());

  map.Release(entry);
  EXPECT_EQ(map.Find(7, 0), nullptr);
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(ReleasedNumbers(), std::vector<std::uintptr_t>{1});
}

TEST_F(HashMapTest, KeysAreSpreadByTheir64BitValueModuloTheSlotCount) {
  HashMap map(10, HashMap::kGrowNever);
  Bucket* low = map.Insert(AsValue(1), 5, 0);
  Bucket* high = map.Insert(AsValue(2), 5, 1);
  ASSERT_NE(low, high);
  EXPECT_EQ(low->Slot(), 5u);
  EXPECT_EQ(high->Slot(), 1u);  // 2^32 + 5 = 1 (mod 10)
  EXPECT_EQ(Forward(map), (std::vector<Bucket*>{high, low}));
  EXPECT_EQ(map.Find(5, 1), high);
  EXPECT_EQ(map.Find(5, 2), nullptr);
}

TEST_F(HashMapTest, KeysWithinATreeOrderHighHalfFirst) {
  HashMap map(1, HashMap::kGrowNever);
  Bucket* above = map.Insert(AsValue(1), 5, 1);
  Bucket* top = map.Insert(AsValue(2), 0xFFFFFFFFu, 0);
  Bucket* small = map.Insert(AsValue(3), 7, 0);
  EXPECT_EQ(Forward(map), (std::vector<Bucket*>{small, top, above}));
  EXPECT_EQ(Backward(map), (std::vector<Bucket*>{above, top, small}));
}

TEST_F(HashMapTest, IterationStopsAtBothEnds) {
  HashMap map(8, HashMap::kGrowNever);
  EXPECT_EQ(map.First(), nullptr);
  EXPECT_EQ(map.Last(), nullptr);

  map.Insert(AsValue(1), 3, 0);
  map.Insert(AsValue(2), 6, 0);
  EXPECT_EQ(map.Next(map.Last()), nullptr);
  EXPECT_EQ(map.Previous(map.First()), nullptr);
}

TEST_F(HashMapTest, MapWithoutSlotsStaysEmptyUnlessItsPolicyGrowsIt) {
  HashMap fixed(0, HashMap::kGrowNever);
  EXPECT_EQ(fixed.First(), nullptr);
  EXPECT_EQ(fixed.Last(), nullptr);
  EXPECT_EQ(fixed.Insert(AsValue(1), 1, 0), nullptr);
  EXPECT_EQ(fixed.Find(1, 0), nullptr);
  EXPECT_EQ(fixed.Count(), 0u);

  HashMap growing(0, HashMap::kGrowModerate);
  ASSERT_NE(growing.Insert(AsValue(1), 1, 0), nullptr);
  EXPECT_EQ(growing.BucketCount(), 128u);
}

TEST_F(HashMapTest, ReleaseSkipsTheCallbackForNullValuesAndIgnoresMissingEntries) {
  HashMap map(4, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  map.Insert(AsValue(1), 1, 0);
  map.Insert(nullptr, 2, 0);

  map.Release(nullptr);
  map.ReleaseKey(3, 0);
  EXPECT_EQ(map.Count(), 2u);

  map.ReleaseKey(2, 0);
  EXPECT_EQ(map.Count(), 1u);
  EXPECT_TRUE(releasedValues.empty());
}

TEST_F(HashMapTest, ClearReleasesEveryValueOnceWhateverItsCount) {
  HashMap map(4, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  for (int i = 0; i < 3; ++i) map.Insert(AsValue(10), 1, 0);
  map.Insert(AsValue(20), 2, 0);
  map.Insert(nullptr, 3, 0);

  map.Clear();
  std::vector<std::uintptr_t> released = ReleasedNumbers();
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<std::uintptr_t>{10, 20}));
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(map.First(), nullptr);
  EXPECT_EQ(map.Find(1, 0), nullptr);

  Bucket* again = map.Insert(AsValue(30), 1, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->RefCount(), 1);
  EXPECT_EQ(map.Count(), 1u);
}

TEST_F(HashMapTest, DestructionReleasesTheRemainingValues) {
  {
    HashMap map(2, HashMap::kGrowNever);
    map.SetReleaseCallback(RecordRelease);
    map.Insert(AsValue(1), 1, 0);
    map.Insert(AsValue(2), 2, 0);
  }
  std::vector<std::uintptr_t> released = ReleasedNumbers();
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<std::uintptr_t>{1, 2}));
}

// Removal reshapes a single tree:
//             50
//        30        70
//     20    40   60  80
//         35  45
// Clear reports the entries in pre-order, which together with the (sorted)
// in-order walk pins down the shape left behind.
struct RemovalCase {
  const char* description;
  std::vector<std::uint32_t> removed;
  std::vector<std::uintptr_t> preOrderAfter;
};

class HashMapRemovalTest : public ::testing::TestWithParam<RemovalCase> {
 protected:
  void SetUp() override { releasedValues.clear(); }
};

TEST_P(HashMapRemovalTest, LeftChildTakesThePlaceAndTheRightSubtreeHangsUnderItsRightmost) {
  const RemovalCase& c = GetParam();
  const std::vector<std::uint32_t> keys = {50, 30, 70, 20, 40, 60, 80, 35, 45};
  HashMap map(1, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  for (std::uint32_t key : keys) map.Insert(AsValue(key), key, 0);

  for (std::uint32_t key : c.removed) map.Release(map.Find(key, 0));
  std::vector<std::uint32_t> remaining;
  for (std::uint32_t key : keys) {
    if (std::find(c.removed.begin(), c.removed.end(), key) == c.removed.end()) remaining.push_back(key);
  }
  std::sort(remaining.begin(), remaining.end());

  EXPECT_EQ(map.Count(), remaining.size());
  EXPECT_EQ(LowKeys(Forward(map)), remaining);
  std::vector<std::uint32_t> descending(remaining.rbegin(), remaining.rend());
  EXPECT_EQ(LowKeys(Backward(map)), descending);
  for (std::uint32_t key : keys) {
    Bucket* found = map.Find(key, 0);
    const bool kept = std::count(remaining.begin(), remaining.end(), key) > 0;
    EXPECT_EQ(found != nullptr, kept) << "key " << key;
    if (found != nullptr) {
      EXPECT_EQ(found->Value(), AsValue(key));
    }
  }

  releasedValues.clear();
  map.Clear();
  EXPECT_EQ(ReleasedNumbers(), c.preOrderAfter);
}

INSTANTIATE_TEST_SUITE_P(
    HashMap, HashMapRemovalTest,
    ::testing::Values(
        RemovalCase{"nothing", {}, {50, 30, 20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"leaf", {20}, {50, 30, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"left child is its own rightmost", {30}, {50, 20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"two leaf children", {40}, {50, 30, 20, 35, 45, 70, 60, 80}},
        RemovalCase{"root, right subtree under a deep rightmost", {50}, {30, 20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"only a left child", {80, 70}, {50, 30, 20, 40, 35, 45, 60}},
        RemovalCase{"only a right child", {60, 70}, {50, 30, 20, 40, 35, 45, 80}},
        RemovalCase{"entry holding a moved subtree", {50, 45}, {30, 20, 40, 35, 70, 60, 80}},
        RemovalCase{"new root again", {50, 30}, {20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"everything", {50, 30, 70, 20, 40, 60, 80, 35, 45}, {}}),
    [](const ::testing::TestParamInfo<RemovalCase>& testInfo) {
      std::string name = testInfo.param.description;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

struct GrowthCase {
  std::uint32_t flags;
  std::uint32_t initialSlots;
  std::uint32_t entriesBeforeGrowth;
  std::uint32_t grownSlots;
};

class HashMapGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

// Inserts entry `i` with a key of its own, by name in string-key mode.
Bucket* InsertNumbered(HashMap& map, std::uint32_t i, bool byName) {
  return byName ? map.InsertString(AsValue(i + 1), std::to_string(i).c_str()) : map.Insert(AsValue(i + 1), i, 0);
}

Bucket* FindNumbered(HashMap& map, std::uint32_t i, bool byName) {
  return byName ? map.FindString(std::to_string(i).c_str()) : map.Find(i, 0);
}

TEST_P(HashMapGrowthTest, GrowsOnTheInsertAfterTheThreshold) {
  const GrowthCase& c = GetParam();
  const bool byName = (c.flags & HashMap::kStringKeys) != 0;
  HashMap map(c.initialSlots, c.flags);
  for (std::uint32_t i = 0; i < c.entriesBeforeGrowth; ++i) ASSERT_NE(InsertNumbered(map, i, byName), nullptr);
  EXPECT_EQ(map.BucketCount(), c.initialSlots);

  ASSERT_NE(InsertNumbered(map, c.entriesBeforeGrowth, byName), nullptr);
  EXPECT_EQ(map.BucketCount(), c.grownSlots);
  EXPECT_EQ(map.Count(), c.entriesBeforeGrowth + 1);
  for (std::uint32_t i = 0; i <= c.entriesBeforeGrowth; ++i) {
    Bucket* entry = FindNumbered(map, i, byName);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->Value(), AsValue(i + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HashMap, HashMapGrowthTest,
    ::testing::Values(GrowthCase{HashMap::kGrowDense, 256, 768, 304},
                      GrowthCase{HashMap::kGrowDense, 10, 30, 19},
                      GrowthCase{HashMap::kGrowDense | HashMap::kStringKeys, 4, 12, 10},
                      GrowthCase{HashMap::kGrowModerate, 10, 15, 138},
                      GrowthCase{HashMap::kGrowModerate, 11, 16, 139},
                      GrowthCase{HashMap::kGrowModerate, 1000, 1500, 1186},
                      GrowthCase{HashMap::kGrowSparse, 10, 10, 165},
                      GrowthCase{HashMap::kGrowSparse, 7, 7, 160}));

TEST_F(HashMapTest, WithoutAGrowthPolicyTheSlotCountStays) {
  HashMap map(10, HashMap::kGrowNever);
  for (std::uint32_t i = 0; i < 1000; ++i) map.Insert(AsValue(i + 1), i, 0);
  EXPECT_EQ(map.BucketCount(), 10u);
  EXPECT_EQ(map.Count(), 1000u);
}

TEST_F(HashMapTest, RehashKeepsCountsAndKeysAndDropsNullValues) {
  HashMap map(3, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  Bucket* shared = map.Insert(AsValue(1), 5, 1);
  map.Insert(AsValue(1), 5, 1);
  map.Insert(nullptr, 6, 0);
  map.Insert(AsValue(2), 7, 0);

  map.Rehash(10);
  EXPECT_EQ(map.BucketCount(), 10u);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.Find(5, 1), shared);  // entries stay where callers hold them
  EXPECT_EQ(shared->RefCount(), 2);
  EXPECT_EQ(shared->Slot(), 1u);
  EXPECT_EQ(map.Find(6, 0), nullptr);
  EXPECT_EQ(LowKeys(Forward(map)), (std::vector<std::uint32_t>{5, 7}));
  EXPECT_TRUE(releasedValues.empty());
}

TEST_F(HashMapTest, RehashIntoNoSlotsKeepsTheEntries) {
  HashMap map(4, HashMap::kGrowNever);
  map.Insert(AsValue(1), 1, 0);
  map.Rehash(0);
  EXPECT_EQ(map.BucketCount(), 4u);
  EXPECT_NE(map.Find(1, 0), nullptr);

  HashMap empty(4, HashMap::kGrowNever);
  empty.Rehash(0);
  EXPECT_EQ(empty.BucketCount(), 0u);
  EXPECT_EQ(empty.First(), nullptr);
}

class HashMapStringTest : public HashMapTest {};

TEST_F(HashMapStringTest, HashSignExtendsEveryByte) {
  const struct {
    const char* name;
    std::uint32_t hash;
  } cases[] = {
      {"", 208357u},
      {"a", 7292462u},
      {"ab", 255236136u},
      {"\x80", 0xFF90B9CFu},
      {"\xff", 0xFF90B9B0u},
  };
  HashMap map(97, HashMap::kStringKeys);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HashMap::StringHash(c.name), c.hash);
    Bucket* entry = map.InsertString(AsValue(1), c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->KeyLow(), c.hash);
    EXPECT_EQ(entry->Slot(), c.hash % 97);
  }
}

TEST_F(HashMapStringTest, FindStringTellsApartNamesSharingAHash) {
  ASSERT_EQ(HashMap::StringHash("bB"), HashMap::StringHash("ca"));
  HashMap map(16, HashMap::kStringKeys);
  Bucket* first = map.InsertString(AsValue(1), "bB");
  EXPECT_EQ(map.FindString("ca"), nullptr);

  Bucket* second = map.InsertString(AsValue(2), "ca");
  ASSERT_NE(second, first);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.FindString("bB"), first);
  EXPECT_EQ(map.FindString("ca"), second);

  map.Release(first);
  EXPECT_EQ(map.FindString("bB"), nullptr);
  EXPECT_EQ(map.FindString("ca"), second);
}

TEST_F(HashMapStringTest, NamesWithinATreeOrderByUnsignedBytes) {
  HashMap map(1, HashMap::kStringKeys);
  for (const char* name : {"b", "\x80", "ab", "", "a"}) map.InsertString(AsValue(1), name);
  EXPECT_EQ(Names(Forward(map)), (std::vector<std::string>{"", "a", "ab", "b", "\x80"}));
  EXPECT_EQ(Names(Backward(map)), (std::vector<std::string>{"\x80", "b", "ab", "a", ""}));
}

TEST_F(HashMapStringTest, TheEntryOwnsACopyOfItsName) {
  HashMap map(8, HashMap::kStringKeys);
  char name[] = "shader/solid.vert";
  Bucket* entry = map.InsertString(AsValue(1), name);
  name[0] = 'X';
  EXPECT_STREQ(entry->Name(), "shader/solid.vert");
  EXPECT_EQ(map.FindString("shader/solid.vert"), entry);
  EXPECT_EQ(map.InsertString(AsValue(2), "shader/solid.vert"), entry);
  EXPECT_EQ(entry->RefCount(), 2);
}

TEST_F(HashMapStringTest, StringOperationsNeedStringModeAndAName) {
  HashMap integers(8, HashMap::kGrowNever);
  EXPECT_EQ(integers.InsertString(AsValue(1), "a"), nullptr);
  EXPECT_EQ(integers.FindString("a"), nullptr);
  EXPECT_EQ(integers.Count(), 0u);

  HashMap names(8, HashMap::kStringKeys);
  EXPECT_EQ(names.InsertString(AsValue(1), nullptr), nullptr);
  EXPECT_EQ(names.FindString(nullptr), nullptr);
  EXPECT_EQ(names.Count(), 0u);
}

TEST_F(HashMapStringTest, IntegerKeysStayApartFromNames) {
  HashMap map(1, HashMap::kStringKeys);
  const std::uint32_t hash = HashMap::StringHash("a");
  Bucket* named = map.InsertString(AsValue(1), "a");
  Bucket* numbered = map.Insert(AsValue(2), hash, 5);  // keyHigh is taken as 0
  ASSERT_NE(numbered, named);
  EXPECT_EQ(numbered->KeyHigh(), 0u);
  EXPECT_EQ(named->RefCount(), 1);
  EXPECT_EQ(map.Find(hash, 9), numbered);
  EXPECT_EQ(map.FindString("a"), named);
  EXPECT_EQ(Forward(map), (std::vector<Bucket*>{numbered, named}));
}

TEST_F(HashMapStringTest, RehashKeepsNamesAndCountsAndDropsNullValues) {
  HashMap map(4, HashMap::kStringKeys);
  map.SetReleaseCallback(RecordRelease);
  map.InsertString(AsValue(1), "alpha");
  map.InsertString(AsValue(1), "alpha");
  map.InsertString(AsValue(2), "beta");
  map.InsertString(nullptr, "gamma");

  map.Rehash(13);
  EXPECT_EQ(map.Count(), 2u);
  Bucket* alpha = map.FindString("alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_STREQ(alpha->Name(), "alpha");
  EXPECT_EQ(alpha->RefCount(), 2);
  EXPECT_EQ(alpha->Slot(), HashMap::StringHash("alpha") % 13);
  EXPECT_EQ(map.FindString("beta")->Value(), AsValue(2));
  EXPECT_EQ(map.FindString("gamma"), nullptr);
  EXPECT_TRUE(releasedValues.empty());
}

// Model-based check: random inserts, releases and look-ups against a std::map
// of reference counts. After every step the map must hold exactly the model's
// entries, each at its slot, and iterate them by ascending slot and then key in
// both directions.
struct ModelCase {
  const char* description;
  std::uint32_t flags;
  std::uint32_t initialSlots;
};

struct ModelKey {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::string name;      // string-key mode only
  std::string orderKey;  // sorts like the key within a tree
};

struct ModelEntry {
  Bucket* entry;
  std::int32_t refCount;
};

class HashMapModelTest : public ::testing::TestWithParam<ModelCase> {
 protected:
  void SetUp() override { releasedValues.clear(); }

  bool ByName() const { return (GetParam().flags & HashMap::kStringKeys) != 0; }

  // A pool of keys dense enough to collide in slots and, for names, to share
  // prefixes and bytes of 0x80 and above.
  std::vector<ModelKey> MakeKeys(std::mt19937& random) const {
    std::vector<ModelKey> keys;
    if (ByName()) {
      const char alphabet[] = {'a', 'b', 'c', 'B', '\x80', '\xff'};
      std::map<std::string, bool> seen;
      while (keys.size() < 150) {
        std::string name(random() % 4, ' ');
        for (char& c : name) c = alphabet[random() % sizeof(alphabet)];
        if (seen[name]) continue;
        seen[name] = true;
        ModelKey key;
        key.low = HashMap::StringHash(name.c_str());
        key.name = name;
        key.orderKey = name;
        keys.push_back(key);
      }
    } else {
      const std::uint32_t highs[] = {0, 1, 0xFFFFFFFFu};
      std::map<std::uint64_t, bool> seen;
      while (keys.size() < 150) {
        ModelKey key;
        key.low = random() % 2 == 0 ? random() % 64 : static_cast<std::uint32_t>(random());
        key.high = highs[random() % 3];
        const std::uint64_t value = (std::uint64_t{key.high} << 32) | key.low;
        if (seen[value]) continue;
        seen[value] = true;
        for (int shift = 56; shift >= 0; shift -= 8) key.orderKey.push_back(static_cast<char>(value >> shift));
        keys.push_back(key);
      }
    }
    return keys;
  }

  Bucket* Insert(HashMap& map, const ModelKey& key, void* value) const {
    return ByName() ? map.InsertString(value, key.name.c_str()) : map.Insert(value, key.low, key.high);
  }

  Bucket* Find(HashMap& map, const ModelKey& key) const {
    return ByName() ? map.FindString(key.name.c_str()) : map.Find(key.low, key.high);
  }

  static void ExpectSameContents(HashMap& map, const std::vector<ModelKey>& keys,
                                 const std::map<std::size_t, ModelEntry>& model) {
    ASSERT_EQ(map.Count(), model.size());
    std::vector<std::tuple<std::uint32_t, std::string, Bucket*>> expected;
    for (const auto& [index, modelEntry] : model) {
      const ModelKey& key = keys[index];
      const std::uint64_t value = (std::uint64_t{key.high} << 32) | key.low;
      const auto slot = static_cast<std::uint32_t>(value % map.BucketCount());
      ASSERT_EQ(modelEntry.entry->RefCount(), modelEntry.refCount);
      ASSERT_EQ(modelEntry.entry->Value(), AsValue(index + 1));
      ASSERT_EQ(modelEntry.entry->Slot(), slot);
      expected.emplace_back(slot, key.orderKey, modelEntry.entry);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<Bucket*> order;
    for (const auto& item : expected) order.push_back(std::get<2>(item));
    ASSERT_EQ(Forward(map), order);
    std::reverse(order.begin(), order.end());
    ASSERT_EQ(Backward(map), order);
  }
};

TEST_P(HashMapModelTest, RandomOperationsMatchAnOrderedModel) {
  std::mt19937 random(20240611);
  const std::vector<ModelKey> keys = MakeKeys(random);
  HashMap map(GetParam().initialSlots, GetParam().flags);
  map.SetReleaseCallback(RecordRelease);
  std::map<std::size_t, ModelEntry> model;

  for (int step = 0; step < 3000; ++step) {
    const std::size_t index = random() % keys.size();
    const ModelKey& key = keys[index];
    const auto found = model.find(index);
    const unsigned operation = random() % 20;
    SCOPED_TRACE("step " + std::to_string(step) + " operation " + std::to_string(operation));

    if (operation < 9) {
      Bucket* entry = Insert(map, key, AsValue(index + 1));
      ASSERT_NE(entry, nullptr);
      if (found != model.end()) {
        ASSERT_EQ(entry, found->second.entry);
        ++found->second.refCount;
      } else {
        model[index] = ModelEntry{entry, 1};
      }
    } else if (operation < 18) {
      releasedValues.clear();
      Bucket* entry = Find(map, key);
      ASSERT_EQ(entry, found == model.end() ? nullptr : found->second.entry);
      if (!ByName() && operation % 2 == 0) {
        map.ReleaseKey(key.low, key.high);
      } else {
        map.Release(entry);
      }
      if (found != model.end() && --found->second.refCount == 0) {
        model.erase(found);
        ASSERT_EQ(releasedValues, std::vector<void*>{AsValue(index + 1)});
      } else {
        ASSERT_TRUE(releasedValues.empty());
      }
    } else {
      ASSERT_EQ(Find(map, key), found == model.end() ? nullptr : found->second.entry);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameContents(map, keys, model));
  }

  releasedValues.clear();
  map.Clear();
  EXPECT_EQ(releasedValues.size(), model.size());
  EXPECT_EQ(map.First(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    HashMap, HashMapModelTest,
    ::testing::Values(ModelCase{"IntegerFixed", HashMap::kGrowNever, 7},
                      ModelCase{"IntegerDense", HashMap::kGrowDense, 1},
                      ModelCase{"IntegerModerate", HashMap::kGrowModerate, 3},
                      ModelCase{"IntegerSparse", HashMap::kGrowSparse, 2},
                      ModelCase{"NamesFixed", HashMap::kStringKeys, 5},
                      ModelCase{"NamesDense", HashMap::kGrowDense | HashMap::kStringKeys, 1},
                      ModelCase{"NamesModerate", HashMap::kGrowModerate | HashMap::kStringKeys, 2},
                      ModelCase{"NamesSparse", HashMap::kGrowSparse | HashMap::kStringKeys, 1}),
    [](const ::testing::TestParamInfo<ModelCase>& testInfo) { return std::string(testInfo.param.description); });

}  // namespace
