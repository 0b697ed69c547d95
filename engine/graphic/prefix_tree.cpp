#include "engine/graphic/prefix_tree.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/core/log.h"

namespace Qel {
namespace {

// Number of equal leading characters; 0 when either string is empty.
std::size_t CommonPrefixLength(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] != '\0' && a[i] == b[i]) ++i;
  return i;
}

// Null (reported) when the copy cannot be allocated.
char* CopyOf(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy == nullptr) {
    LogOutOfMemory(static_cast<long long>(size));
    return nullptr;
  }
  std::memcpy(copy, text, size);
  return copy;
}

// Null (reported) when the node or its fragment cannot be allocated.
PrefixTree::Node* NewNode(const char* fragment, void* value, PrefixTree::Node* child) {
  auto* node = new (std::nothrow) PrefixTree::Node;
  if (node == nullptr) {
    LogOutOfMemory(static_cast<long long>(sizeof(PrefixTree::Node)));
    return nullptr;
  }
  node->fragment = CopyOf(fragment);
  if (node->fragment == nullptr) {
    delete node;
    return nullptr;
  }
  node->value = value;
  node->child = child;
  return node;
}

// Frees one node made by NewNode and not linked into the tree; its value
// stays with the caller.
void DeleteUnlinked(PrefixTree::Node* node) {
  if (node == nullptr) return;
  delete[] node->fragment;
  delete node;
}

}  // namespace

int PrefixTree::Insert(const char* key, void* value) {
  assert(key != nullptr && *key != '\0' && "a prefix tree key must not be empty");
  if (root == nullptr) {
    root = NewNode(key, value, nullptr);
    return root != nullptr ? 0 : kNotInserted;
  }
  Node* n = root;
  while (true) {
    const std::size_t i = CommonPrefixLength(key, n->fragment);
    if (i == 0) {
      if (n->next == nullptr) {
        n->next = NewNode(key, value, nullptr);
        return n->next != nullptr ? 0 : kNotInserted;
      }
      n = n->next;
      continue;
    }
    const bool keyEnds = key[i] == '\0';
    const bool fragmentEnds = n->fragment[i] == '\0';
    if (keyEnds && fragmentEnds) {
      const int replaced = n->value != nullptr ? 1 : 0;
      n->value = value;
      return replaced;
    }
    if (fragmentEnds) {
      // The key continues below n.
      key += i;
      if (n->child == nullptr) {
        n->child = NewNode(key, value, nullptr);
        return n->child != nullptr ? 0 : kNotInserted;
      }
      n = n->child;
      continue;
    }
    // The fragment continues: split n after i characters. Both new nodes are
    // made before n changes, so a failed allocation leaves the tree as it was.
    Node* rest = NewNode(n->fragment + i, n->value, n->child);
    Node* added = keyEnds || rest == nullptr ? nullptr : NewNode(key + i, value, nullptr);
    if (rest == nullptr || (!keyEnds && added == nullptr)) {
      DeleteUnlinked(rest);
      return kNotInserted;
    }
    n->fragment[i] = '\0';
    if (keyEnds) {
      n->child = rest;
      n->value = value;
    } else {
      added->next = rest;
      n->child = added;
      n->value = nullptr;
    }
    return 0;
  }
}

const PrefixTree::Node* PrefixTree::FindLongest(const char** cursor) const {
  const Node* best = nullptr;
  const char* bestEnd = *cursor;
  const char* s = *cursor;
  const Node* n = root;
  while (n != nullptr) {
    const std::size_t i = CommonPrefixLength(s, n->fragment);
    if (i == 0) {
      n = n->next;
      continue;
    }
    s += i;
    if (n->fragment[i] != '\0') break;  // only part of the fragment matched
    if (*s == '\0') {
      if (n->value != nullptr) {
        *cursor = s;
        return n;
      }
      break;
    }
    if (n->value != nullptr) {
      best = n;
      bestEnd = s;
    }
    n = n->child;
  }
  *cursor = bestEnd;
  return best;
}

void PrefixTree::Clear() {
  Node* top = root;
  root = nullptr;
  if (top != nullptr) Destroy(top);
}

void PrefixTree::Destroy(Node* node) {
  if (node->child != nullptr) Destroy(node->child);
  if (node->next != nullptr) Destroy(node->next);
  if (releaseValue != nullptr && node->value != nullptr) releaseValue(node->value);
  delete[] node->fragment;
  delete node;
}

}  // namespace Qel
