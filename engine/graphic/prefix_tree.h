#pragma once
// A compressed prefix tree (radix tree) of NUL-terminated keys, each with one
// opaque value. Siblings of a level never share a first character, so a
// lookup walks one short list per level and stops at the first mismatch.

namespace Qel {

class PrefixTree {
 public:
  struct Node {
    Node* next = nullptr;     // next sibling on the same level
    Node* child = nullptr;    // first node of the level below
    char* fragment = nullptr; // owned part of the key this node covers
    void* value = nullptr;    // null when no key ends here
  };
  using ReleaseValue = void (*)(void* value);

  PrefixTree() = default;
  ~PrefixTree() { Clear(); }
  PrefixTree(const PrefixTree&) = delete;
  PrefixTree& operator=(const PrefixTree&) = delete;

  // Returns 0 when the key was added, 1 when it was present with a value that
  // is now replaced (the old value is not released), kNotInserted when a node
  // could not be allocated (reported; the tree is unchanged).
  static constexpr int kNotInserted = -1;
  int Insert(const char* key, void* value);
  // The node of the longest key that starts exactly at *cursor, with *cursor
  // advanced past that key; null with *cursor unchanged when none starts there.
  const Node* FindLongest(const char** cursor) const;
  // Frees every node, handing each non-null value to releaseValue when set.
  void Clear();

  Node* root = nullptr;
  ReleaseValue releaseValue = nullptr;

 private:
  void Destroy(Node* node);
};

}  // namespace Qel
