/*
 * Tests the engine's HashMap, an array of slots where each slot holds a tree of entries keyed by a
 * 64-bit integer or, in string-key mode, by a name's hash together with the name. Fixed cases pin
 * down reference counting, slot choice (key modulo slot count), tree order within a slot, the ends
 * of iteration, the release callback, how removal reshapes a tree, growth thresholds, rehashing
 * and the string hash. A seeded random run then drives the shared HashMapModel under every growth
 * policy in both key modes. Fixtures clear the global release list in SetUp, because the callback
 * records into it.
 */
#include "engine/core/hash_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/core/hash_map_model.h"

namespace {

using Qel::ADT::Bucket;
using Qel::ADT::HashMap;

// Turns a number into an opaque value pointer, so released values can be compared and sorted as
// numbers; AsValue(0) would be null.
void* AsValue(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

// The release callback is a plain function pointer, so it records into a
// global that every fixture clears.
std::vector<void*> releasedValues;
void RecordRelease(void* value) { releasedValues.push_back(value); }

// Walks First and Next to the end; the tests expect slots in ascending order, and tree order
// within each slot.
std::vector<Bucket*> Forward(HashMap& map) {
  std::vector<Bucket*> entries;
  for (Bucket* e = map.First(); e != nullptr; e = map.Next(e)) entries.push_back(e);
  return entries;
}

// Walks Last and Previous, which the tests expect to give Forward's order reversed.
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

// Used only on maps whose entries all carry names.
std::vector<std::string> Names(const std::vector<Bucket*>& entries) {
  std::vector<std::string> names;
  for (const Bucket* e : entries) names.emplace_back(e->Name());
  return names;
}

// Converts the recorded values back to numbers, in callback order, for comparison with the
// expected lists.
std::vector<std::uintptr_t> ReleasedNumbers() {
  std::vector<std::uintptr_t> numbers;
  for (void* v : releasedValues) numbers.push_back(reinterpret_cast<std::uintptr_t>(v));
  return numbers;
}

class HashMapTest : public ::testing::Test {
 protected:
  // Each test sees only its own releases.
  void SetUp() override { releasedValues.clear(); }
};

TEST_F(HashMapTest, RepeatedInsertSharesOneEntryAndOnlyTheLastReleaseRemovesIt) {
  HashMap map(10, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  Bucket* entry = map.Insert(AsValue(1), 7, 0);
  // A repeated key returns the existing entry and raises its count; the new value is ignored.
  EXPECT_EQ(map.Insert(AsValue(2), 7, 0), entry);
  EXPECT_EQ(map.Insert(AsValue(3), 7, 0), entry);
  EXPECT_EQ(entry->RefCount(), 3);
  EXPECT_EQ(entry->Value(), AsValue(1));  // a repeated insert keeps the first value
  EXPECT_EQ(map.Count(), 1u);

  // Release by handle and ReleaseKey each drop one reference, taking the count from 3 to 1; the
  // entry stays findable and the callback is not called.
  map.Release(entry);
  map.ReleaseKey(7, 0);
  EXPECT_EQ(map.Find(7, 0), entry);
  EXPECT_EQ(entry->RefCount(), 1);
  EXPECT_TRUE(releasedValues.empty());

  // The last reference removes the entry and hands the first value, 1, to the callback.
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
  // Iteration goes slot by slot, so the entry in slot 1 comes before the one in slot 5 even though
  // its key is larger.
  EXPECT_EQ(Forward(map), (std::vector<Bucket*>{high, low}));
  EXPECT_EQ(map.Find(5, 1), high);
  // Find compares the full 64-bit key, so a high half of 2 misses.
  EXPECT_EQ(map.Find(5, 2), nullptr);
}

TEST_F(HashMapTest, KeysWithinATreeOrderHighHalfFirst) {
  // With one slot every key sits in one tree, ordered by the whole 64-bit value: 7 < 0xFFFFFFFF <
  // 2^32 + 5.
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
  // Next of the last entry and Previous of the first return null instead of wrapping around.
  EXPECT_EQ(map.Next(map.Last()), nullptr);
  EXPECT_EQ(map.Previous(map.First()), nullptr);
}

TEST_F(HashMapTest, MapWithoutSlotsStaysEmptyUnlessItsPolicyGrowsIt) {
  HashMap fixed(0, HashMap::kGrowNever);
  EXPECT_EQ(fixed.First(), nullptr);
  EXPECT_EQ(fixed.Last(), nullptr);
  // With no slots and no growth, Insert returns null and stores nothing.
  EXPECT_EQ(fixed.Insert(AsValue(1), 1, 0), nullptr);
  EXPECT_EQ(fixed.Find(1, 0), nullptr);
  EXPECT_EQ(fixed.Count(), 0u);

  HashMap growing(0, HashMap::kGrowModerate);
  // Moderate growth runs before the lookup: the threshold 1.5 × 0 = 0 is met by 0 entries, giving
  // 0 + max(6 × 0, 128) = 128 slots.
  ASSERT_NE(growing.Insert(AsValue(1), 1, 0), nullptr);
  EXPECT_EQ(growing.BucketCount(), 128u);
}

TEST_F(HashMapTest, ReleaseSkipsTheCallbackForNullValuesAndIgnoresMissingEntries) {
  HashMap map(4, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  map.Insert(AsValue(1), 1, 0);
  map.Insert(nullptr, 2, 0);

  // A null handle and an absent key are both ignored.
  map.Release(nullptr);
  map.ReleaseKey(3, 0);
  EXPECT_EQ(map.Count(), 2u);

  // Removing an entry whose value is null does not call the callback.
  map.ReleaseKey(2, 0);
  EXPECT_EQ(map.Count(), 1u);
  EXPECT_TRUE(releasedValues.empty());
}

TEST_F(HashMapTest, ClearReleasesEveryValueOnceWhateverItsCount) {
  HashMap map(4, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  // Three inserts of key 1 make one entry with a count of 3, yet Clear still releases its value
  // only once.
  for (int i = 0; i < 3; ++i) map.Insert(AsValue(10), 1, 0);
  map.Insert(AsValue(20), 2, 0);
  map.Insert(nullptr, 3, 0);

  map.Clear();
  std::vector<std::uintptr_t> released = ReleasedNumbers();
  // Sorted because the callback order follows the map's layout, not the order of insertion.
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<std::uintptr_t>{10, 20}));
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(map.First(), nullptr);
  EXPECT_EQ(map.Find(1, 0), nullptr);

  // The cleared map stays usable, and a new entry starts again from a count of 1.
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

// Removing an entry puts its left child in its place and hangs its right
// subtree under that child's rightmost entry (for the root: under 45). The
// cases reshape a single tree:
//             50
//        30        70
//     20    40   60  80
//         35  45
// Clear reports the entries in pre-order, which together with the (sorted)
// in-order walk pins down the shape left behind.
struct RemovalCase {
  const char* description;
  // Keys released by handle, in this order.
  std::vector<std::uint32_t> removed;
  // With one slot these values reflect the shape of the single tree.
  std::vector<std::uintptr_t> preOrderAfter;
};

class HashMapRemovalTest : public ::testing::TestWithParam<RemovalCase> {
 protected:
  void SetUp() override { releasedValues.clear(); }
};

TEST_P(HashMapRemovalTest, LeftChildTakesThePlace) {
  const RemovalCase& c = GetParam();
  // Inserted in this order into one slot, the keys build the tree drawn above.
  const std::vector<std::uint32_t> keys = {50, 30, 70, 20, 40, 60, 80, 35, 45};
  HashMap map(1, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  for (std::uint32_t key : keys) map.Insert(AsValue(key), key, 0);

  // Each removal looks its key up first, so later removals see the tree as already reshaped.
  for (std::uint32_t key : c.removed) map.Release(map.Find(key, 0));
  std::vector<std::uint32_t> remaining;
  for (std::uint32_t key : keys) {
    if (std::find(c.removed.begin(), c.removed.end(), key) == c.removed.end()) remaining.push_back(key);
  }
  std::sort(remaining.begin(), remaining.end());

  EXPECT_EQ(map.Count(), remaining.size());
  // Forward and backward iteration stay sorted whatever shape the tree has taken.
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

  // Drops the releases made by the removals, so only Clear's pre-order walk remains.
  releasedValues.clear();
  map.Clear();
  EXPECT_EQ(ReleasedNumbers(), c.preOrderAfter);
}

// Removing 30 puts 20 in its place, with 40's subtree under 20, which is its own rightmost entry.
// Removing 50 hangs 70 under 45, so removing 45 next lets 70, its only child, take its place under
// 40.
INSTANTIATE_TEST_SUITE_P(
    HashMap, HashMapRemovalTest,
    ::testing::Values(
        RemovalCase{"nothing", {}, {50, 30, 20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"leaf", {20}, {50, 30, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"left child is rightmost", {30}, {50, 20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"two leaf children", {40}, {50, 30, 20, 35, 45, 70, 60, 80}},
        RemovalCase{"root", {50}, {30, 20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"only a left child", {80, 70}, {50, 30, 20, 40, 35, 45, 60}},
        RemovalCase{"only a right child", {60, 70}, {50, 30, 20, 40, 35, 45, 80}},
        RemovalCase{"holder of a moved subtree", {50, 45}, {30, 20, 40, 35, 70, 60, 80}},
        RemovalCase{"new root again", {50, 30}, {20, 40, 35, 45, 70, 60, 80}},
        RemovalCase{"everything", {50, 30, 70, 20, 40, 60, 80, 35, 45}, {}}),
    [](const ::testing::TestParamInfo<RemovalCase>& testInfo) {
      std::string name = testInfo.param.description;
      // Test names allow only letters, digits and underscores, so "left child is rightmost"
      // becomes left_child_is_rightmost.
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

struct GrowthCase {
  std::uint32_t flags;
  std::uint32_t initialSlots;
  // The number of entries inserted without growth; the next insert finds this many already present
  // and grows.
  std::uint32_t entriesBeforeGrowth;
  std::uint32_t grownSlots;
};

class HashMapGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

// Inserts entry `i` with a key of its own, by name in string-key mode.
Bucket* InsertNumbered(HashMap& map, std::uint32_t i, bool byName) {
  // Values are i + 1 so that none is null, since a null value would be dropped when growth
  // rehashes.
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

  // The growth check sees the count from before this insert, so this is the insert that reaches
  // the threshold.
  ASSERT_NE(InsertNumbered(map, c.entriesBeforeGrowth, byName), nullptr);
  EXPECT_EQ(map.BucketCount(), c.grownSlots);
  EXPECT_EQ(map.Count(), c.entriesBeforeGrowth + 1);
  // Every entry survives the rehash that growth triggered.
  for (std::uint32_t i = 0; i <= c.entriesBeforeGrowth; ++i) {
    Bucket* entry = FindNumbered(map, i, byName);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->Value(), AsValue(i + 1));
  }
}

// Dense: threshold 3n, grows by 3·⌊√n⌋ (256 → at 768 entries, 304). Moderate: threshold ⌊1.5n⌋,
// grows by max(6⌊√n⌋, 128) (11 → at 16, 139; 1000 → at 1500, 1000 + 186). Sparse: threshold n,
// grows to ⌊1.5(n + 100)⌋ (7 → 160).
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
  // A thousand entries in 10 slots only make the trees larger.
  for (std::uint32_t i = 0; i < 1000; ++i) map.Insert(AsValue(i + 1), i, 0);
  EXPECT_EQ(map.BucketCount(), 10u);
  EXPECT_EQ(map.Count(), 1000u);
}

TEST_F(HashMapTest, RehashKeepsCountsAndKeysAndDropsNullValues) {
  HashMap map(3, HashMap::kGrowNever);
  map.SetReleaseCallback(RecordRelease);
  Bucket* shared = map.Insert(AsValue(1), 5, 1);
  // The second insert shares the entry, raising its count to 2.
  map.Insert(AsValue(1), 5, 1);
  map.Insert(nullptr, 6, 0);
  map.Insert(AsValue(2), 7, 0);

  // The null-valued key 6 is dropped without the callback being called.
  map.Rehash(10);
  EXPECT_EQ(map.BucketCount(), 10u);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.Find(5, 1), shared);  // entries stay where callers hold them
  EXPECT_EQ(shared->RefCount(), 2);
  // (2^32 + 5) mod 10 = 1.
  EXPECT_EQ(shared->Slot(), 1u);
  EXPECT_EQ(map.Find(6, 0), nullptr);
  EXPECT_EQ(LowKeys(Forward(map)), (std::vector<std::uint32_t>{5, 7}));
  EXPECT_TRUE(releasedValues.empty());
}

TEST_F(HashMapTest, RehashIntoNoSlotsKeepsTheEntries) {
  HashMap map(4, HashMap::kGrowNever);
  map.Insert(AsValue(1), 1, 0);
  // Entries cannot fit into 0 slots, so the request is ignored; a map that is empty does take 0
  // slots.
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
  // The expected values trace the model's hash: start at 208357, then for each byte multiply by 35
  // and XOR in the byte sign-extended. For "a": 208357 × 35 = 7292495 (0x6F464F), and XOR 0x61
  // gives 7292462. "\x80" XORs in 0xFFFFFF80, which flips the top bytes to 0xFF90.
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
    // The stored low key is the hash itself, and the slot is that hash mod 97.
    EXPECT_EQ(entry->Slot(), c.hash % 97);
  }
}

TEST_F(HashMapStringTest, FindStringTellsApartNamesSharingAHash) {
  // The two names share a hash, so only the name comparison inside the slot's tree keeps them
  // apart.
  ASSERT_EQ(HashMap::StringHash("bB"), HashMap::StringHash("ca"));
  HashMap map(16, HashMap::kStringKeys);
  Bucket* first = map.InsertString(AsValue(1), "bB");
  // A matching hash alone does not count as a hit.
  EXPECT_EQ(map.FindString("ca"), nullptr);

  Bucket* second = map.InsertString(AsValue(2), "ca");
  ASSERT_NE(second, first);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.FindString("bB"), first);
  EXPECT_EQ(map.FindString("ca"), second);

  map.Release(first);
  // Removing one of the colliding names leaves the other findable.
  EXPECT_EQ(map.FindString("bB"), nullptr);
  EXPECT_EQ(map.FindString("ca"), second);
}

TEST_F(HashMapStringTest, NamesWithinATreeOrderByUnsignedBytes) {
  HashMap map(1, HashMap::kStringKeys);
  // Names compare by unsigned bytes, so "\x80" sorts after "b" and the empty name comes first.
  for (const char* name : {"b", "\x80", "ab", "", "a"}) map.InsertString(AsValue(1), name);
  EXPECT_EQ(Names(Forward(map)), (std::vector<std::string>{"", "a", "ab", "b", "\x80"}));
  EXPECT_EQ(Names(Backward(map)), (std::vector<std::string>{"\x80", "b", "ab", "a", ""}));
}

TEST_F(HashMapStringTest, TheEntryOwnsACopyOfItsName) {
  HashMap map(8, HashMap::kStringKeys);
  char name[] = "shader/solid.vert";
  Bucket* entry = map.InsertString(AsValue(1), name);
  // Changing the caller's buffer leaves the stored key intact.
  name[0] = 'X';
  EXPECT_STREQ(entry->Name(), "shader/solid.vert");
  EXPECT_EQ(map.FindString("shader/solid.vert"), entry);
  EXPECT_EQ(map.InsertString(AsValue(2), "shader/solid.vert"), entry);
  EXPECT_EQ(entry->RefCount(), 2);
}

TEST_F(HashMapStringTest, StringOperationsNeedStringModeAndAName) {
  HashMap integers(8, HashMap::kGrowNever);
  // String calls on an integer map return null and store nothing.
  EXPECT_EQ(integers.InsertString(AsValue(1), "a"), nullptr);
  EXPECT_EQ(integers.FindString("a"), nullptr);
  EXPECT_EQ(integers.Count(), 0u);

  HashMap names(8, HashMap::kStringKeys);
  // A null name is refused in string mode as well.
  EXPECT_EQ(names.InsertString(AsValue(1), nullptr), nullptr);
  EXPECT_EQ(names.FindString(nullptr), nullptr);
  EXPECT_EQ(names.Count(), 0u);
}

TEST_F(HashMapStringTest, IntegerKeysStayApartFromNames) {
  HashMap map(1, HashMap::kStringKeys);
  const std::uint32_t hash = HashMap::StringHash("a");
  Bucket* named = map.InsertString(AsValue(1), "a");
  // In string mode the high half is taken as 0, so this integer key equals the hash of "a" but is
  // a separate entry.
  Bucket* numbered = map.Insert(AsValue(2), hash, 5);  // keyHigh is taken as 0
  ASSERT_NE(numbered, named);
  EXPECT_EQ(numbered->KeyHigh(), 0u);
  EXPECT_EQ(named->RefCount(), 1);
  // The high half is ignored on lookup too, so a high half of 9 still finds it.
  EXPECT_EQ(map.Find(hash, 9), numbered);
  EXPECT_EQ(map.FindString("a"), named);
  // Both keys sit in the same slot, and integer keys sort before names in its tree.
  EXPECT_EQ(Forward(map), (std::vector<Bucket*>{numbered, named}));
}

TEST_F(HashMapStringTest, RehashKeepsNamesAndCountsAndDropsNullValues) {
  HashMap map(4, HashMap::kStringKeys);
  map.SetReleaseCallback(RecordRelease);
  map.InsertString(AsValue(1), "alpha");
  map.InsertString(AsValue(1), "alpha");
  map.InsertString(AsValue(2), "beta");
  // "gamma" holds no value, so the rehash drops it without calling the callback.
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

// Random operations on one map, checked against the plain model that the
// fuzzer uses too, for each growth policy in both key modes.
struct ModelCase {
  const char* description;
  std::uint32_t flags;
  std::uint32_t initialSlots;
};

class HashMapModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(HashMapModelTest, RandomOperationsMatchTheModel) {
  // A fixed seed makes every run replay the same operations, so a failing step can be reproduced.
  std::mt19937 random(20240611);
  // Keys dense enough to collide in slots and, for names, to share prefixes
  // and bytes of 0x80 and above.
  const auto randomName = [&random] {
    const char alphabet[] = {'a', 'b', 'c', 'B', '\x80', '\xff'};
    std::string name(random() % 4, ' ');
    for (char& c : name) c = alphabet[random() % sizeof(alphabet)];
    return name;
  };
  // Half the keys fall in 0..63 so that they collide and repeat; the rest span the full 32 bits.
  const auto randomLow = [&random] { return random() % 2 == 0 ? random() % 64 : static_cast<std::uint32_t>(random()); };
  const auto randomHigh = [&random] {
    // The high halves include 0, 1 and all ones to exercise the full 64-bit key; string mode
    // ignores them.
    const std::uint32_t highs[] = {0, 1, 0xFFFFFFFFu};
    return highs[random() % 3];
  };
  const bool byName = (GetParam().flags & HashMap::kStringKeys) != 0;
  Qel::Test::HashMapModel model(GetParam().initialSlots, GetParam().flags);

  for (int step = 0; step < 3000; ++step) {
    // Out of 20 outcomes: 0–8 insert; 9–12 release by key in integer mode, falling through to
    // release by entry in string mode; up to 16 release by entry; 17–18 look up; 19 rehashes one
    // time in eight.
    const unsigned operation = random() % 20;
    // Some entries hold no value, which a rehash drops.
    void* value = random() % 10 == 0 ? nullptr : AsValue(step + 1);
    if (operation < 9) {
      if (byName) {
        model.InsertString(value, randomName());
      } else {
        model.Insert(value, randomLow(), randomHigh());
      }
    } else if (operation < 13 && !byName) {
      model.ReleaseKey(randomLow(), randomHigh());
    } else if (operation < 17) {
      // ReleaseEntry takes the index modulo the model's size, so any draw picks some entry.
      model.ReleaseEntry(random());
    } else if (operation < 19) {
      if (byName) {
        model.FindString(randomName());
      } else {
        model.Find(randomLow(), randomHigh());
      }
    } else if (random() % 8 == 0) {
      // Between 1 and 40 slots, never 0.
      model.Rehash(1 + random() % 40);
    }
    // Checking after every step ties a failure to the operation that caused it, and the ASSERT
    // stops the run there.
    model.CheckIteration();
    ASSERT_EQ(model.Failure(), "") << "step " << step << ", operation " << operation;
  }

  // Clear runs before Destroy, so by then the destructor has nothing left to release.
  model.Clear();
  model.Destroy();
  EXPECT_EQ(model.Failure(), "");
}

// Covers every growth policy in both key modes, starting from few slots so growth happens early;
// each description becomes the test name.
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
