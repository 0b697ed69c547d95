/*
 * Checks PrefixTree's node layout and lookups. A shorter key splits a node. Diverging keys share a
 * valueless parent with the newer key listed first, and unrelated keys become siblings in
 * insertion order. Insert returns 0 when it adds a key, 1 when it replaces a value and
 * kNotInserted when a node cannot be allocated. FindLongest advances the cursor past the longest
 * complete key, and Clear releases values children first. Level and Dump read the tree's structure
 * directly, so tests can compare exact node layouts.
 */
#include "engine/graphic/prefix_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/failing_nothrow_new.h"

namespace Qel {
namespace {

// Distinct non-null pointers usable as values; they are only compared, never dereferenced.
void* AsValue(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

// The nodes of one level as "fragment" strings, in sibling order.
std::vector<std::string> Level(const PrefixTree::Node* first) {
  std::vector<std::string> fragments;
  for (const PrefixTree::Node* n = first; n != nullptr; n = n->next) fragments.emplace_back(n->fragment);
  return fragments;
}

// Filled by the tree's release callback in call order; the test that uses it empties it first.
std::vector<void*> releasedValues;
void RecordRelease(void* value) { releasedValues.push_back(value); }

TEST(PrefixTree, ShorterKeySplitsTheNodeAndTakesTheNewValue) {
  PrefixTree tree;
  EXPECT_EQ(tree.Insert("ab", AsValue(1)), 0);
  // "a" is a prefix of the existing "ab", so the node is split rather than a new sibling added.
  EXPECT_EQ(tree.Insert("a", AsValue(2)), 0);

  const PrefixTree::Node* a = tree.root;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->fragment, "a");
  EXPECT_EQ(a->value, AsValue(2));
  EXPECT_EQ(a->next, nullptr);
  ASSERT_NE(a->child, nullptr);
  EXPECT_STREQ(a->child->fragment, "b");
  EXPECT_EQ(a->child->value, AsValue(1));
  EXPECT_EQ(a->child->child, nullptr);
}

TEST(PrefixTree, DivergingKeysSplitWithTheNewKeyFirst) {
  PrefixTree tree;
  tree.Insert("#header uniforms", AsValue(1));
  tree.Insert("#name", AsValue(2));

  // The engine's directive table: "#" without a value above "name", "header uniforms".
  ASSERT_NE(tree.root, nullptr);
  // "#header uniforms" and "#name" share only "#", so "#" becomes a parent without a value.
  EXPECT_EQ(Level(tree.root), std::vector<std::string>{"#"});
  EXPECT_EQ(tree.root->value, nullptr);
  EXPECT_EQ(Level(tree.root->child), (std::vector<std::string>{"name", "header uniforms"}));
  EXPECT_EQ(tree.root->child->value, AsValue(2));
  EXPECT_EQ(tree.root->child->next->value, AsValue(1));
}

TEST(PrefixTree, UnrelatedKeysAreAppendedAndLongerKeysGoBelow) {
  PrefixTree tree;
  tree.Insert("ab", AsValue(1));
  tree.Insert("x", AsValue(2));
  tree.Insert("y", AsValue(3));
  tree.Insert("abc", AsValue(4));
  tree.Insert("abd", AsValue(5));

  EXPECT_EQ(Level(tree.root), (std::vector<std::string>{"ab", "x", "y"}));
  // "abc" and "abd" fully contain "ab", so only their remaining "c" and "d" are stored, below it.
  EXPECT_EQ(Level(tree.root->child), (std::vector<std::string>{"c", "d"}));
}

TEST(PrefixTree, InsertingAPresentKeyReplacesItsValue) {
  PrefixTree tree;
  tree.Insert("#header uniforms", AsValue(1));
  tree.Insert("#name", AsValue(2));
  // 1 means an existing value was replaced, not a key added.
  EXPECT_EQ(tree.Insert("#name", AsValue(3)), 1);

  const char* text = "#name";
  const PrefixTree::Node* found = tree.FindLongest(&text);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, AsValue(3));
}

TEST(PrefixTree, InsertingAtAValuelessSplitPointAddsTheKey) {
  PrefixTree tree;
  tree.Insert("#header uniforms", AsValue(1));
  tree.Insert("#name", AsValue(2));
  // "#" exists as a node without a value: setting one is an addition.
  EXPECT_EQ(tree.Insert("#", AsValue(3)), 0);
  EXPECT_EQ(tree.root->value, AsValue(3));
}

TEST(PrefixTree, FindLongestMatchesTheLongestKeyAtTheCursor) {
  PrefixTree tree;
  tree.Insert("ab", AsValue(1));
  tree.Insert("a", AsValue(2));
  tree.Insert("#header uniforms", AsValue(3));
  tree.Insert("#name", AsValue(4));

  struct Case {
    const char* text;
    void* value;        // null: no key starts at the cursor
    std::size_t moved;  // characters the cursor advances
  };
  // Only whole keys count. "#header" stops inside the fragment "header uniforms", and "#" has no
  // value, so both find nothing and leave the cursor where it was. "#names" matches "#name" and
  // moves 5.
  const Case cases[] = {
      {"abc", AsValue(1), 2},
      {"ax", AsValue(2), 1},
      {"ab", AsValue(1), 2},
      {"a", AsValue(2), 1},
      {"xab", nullptr, 0},
      {"b", nullptr, 0},  // a key's tail alone is no key
      {"", nullptr, 0},
      {"#names", AsValue(4), 5},
      {"#header uniforms", AsValue(3), 16},
      {"#headerX uniforms", nullptr, 0},
      {"#header", nullptr, 0},
      {"#", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    const PrefixTree::Node* found = tree.FindLongest(&cursor);
    EXPECT_EQ(found != nullptr ? found->value : nullptr, c.value);
    // The cursor moves only by the characters of the key that was found.
    EXPECT_EQ(static_cast<std::size_t>(cursor - c.text), c.moved);
  }
}

TEST(PrefixTree, ClearReleasesEveryValueAndEmptiesTheTree) {
  releasedValues.clear();
  PrefixTree tree;
  // Set before any insert so Clear hands each stored value to RecordRelease.
  tree.releaseValue = RecordRelease;
  tree.Insert("#header uniforms", AsValue(1));
  tree.Insert("#name", AsValue(2));
  tree.Insert("x", AsValue(3));

  tree.Clear();
  EXPECT_EQ(tree.root, nullptr);
  // Children before siblings before the node itself; "#" holds no value.
  EXPECT_EQ(releasedValues, (std::vector<void*>{AsValue(1), AsValue(2), AsValue(3)}));

  const char* text = "#name";
  EXPECT_EQ(tree.FindLongest(&text), nullptr);
  EXPECT_EQ(tree.Insert("#name", AsValue(4)), 0);  // usable again
}

// The whole tree as text: fragment=value, children in (), siblings after.
std::string Dump(const PrefixTree::Node* first) {
  std::string text;
  for (const PrefixTree::Node* n = first; n != nullptr; n = n->next) {
    text += std::string(n->fragment) + "=" + std::to_string(reinterpret_cast<std::uintptr_t>(n->value));
    if (n->child != nullptr) text += "(" + Dump(n->child) + ")";
    text += " ";
  }
  return text;
}

// A node that cannot be allocated leaves the tree as it was, at each place
// that adds nodes; a split makes two, and either may fail.
TEST(PrefixTree, FailedNodeAllocationLeavesTheTreeUnchanged) {
  struct Case {
    const char* existing;  // null: the tree is empty
    const char* key;
    int failingNode;
  };
  // The cases cover each place that adds nodes. An empty tree gets a root; "b" beside "ab" gets a
  // sibling; "abc" below "ab" gets a child. "ab" splits "abc" with one new node. "abd" against
  // "abc" makes two, and the case's failingNode picks which of them fails.
  for (const Case& c : {Case{nullptr, "a", 1}, Case{"ab", "b", 1}, Case{"ab", "abc", 1}, Case{"abc", "ab", 1},
                        Case{"abc", "abd", 1}, Case{"abc", "abd", 2}}) {
    const std::string name = std::string(c.existing != nullptr ? c.existing : "") + " + " + c.key;
    PrefixTree tree;
    if (c.existing != nullptr) tree.Insert(c.existing, AsValue(1));
    const std::string before = Dump(tree.root);

    Qel::Test::FailNothrowNew(sizeof(PrefixTree::Node), c.failingNode);
    testing::internal::CaptureStderr();
    const int result = tree.Insert(c.key, AsValue(2));
    const std::string error = testing::internal::GetCapturedStderr();
    // When no allocation failed, the allocator did not route through the hook, and the test cannot
    // check anything, so it is skipped.
    if (Qel::Test::CancelPendingNothrowNewFailure()) GTEST_SKIP() << "the allocator is replaced: no failure can be injected";

    EXPECT_EQ(result, PrefixTree::kNotInserted) << name;
    EXPECT_EQ(error, "Error: Out of Memory. Could not allocate " + std::to_string(sizeof(PrefixTree::Node)) + " byte.\n")
        << name;
    EXPECT_EQ(Dump(tree.root), before) << name;
    // The same insert then succeeds and adds the key, showing the failed attempt left no half-made
    // node behind.
    EXPECT_EQ(tree.Insert(c.key, AsValue(2)), 0) << name;  // added once memory is there again
  }
}

}  // namespace
}  // namespace Qel
