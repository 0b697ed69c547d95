#include "engine/graphic/prefix_tree.h"

#include <cassert>
#include <cstddef>
#include <cstring>

namespace Qel {
namespace {

// Number of equal leading characters; 0 when either string is empty.
std::size_t CommonPrefixLength(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] != '\0' && a[i] == b[i]) ++i;
  return i;
}

char* CopyOf(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}

PrefixTree::Node* NewNode(const char* fragment, void* value, PrefixTree::Node* child) {
  auto* node = new PrefixTree::Node;
  node->fragment = CopyOf(fragment);
  node->value = value;
  node->child = child;
  return node;
}

}  // namespace

int PrefixTree::Insert(const char* key, void* value) {
  assert(key != nullptr && *key != '\0' && "a prefix tree key must not be empty");
  if (root == nullptr) {
    root = NewNode(key, value, nullptr);
    return 0;
  }
  Node* n = root;
  while (true) {
    const std::size_t i = CommonPrefixLength(key, n->fragment);
    if (i == 0) {
      if (n->next == nullptr) {
        n->next = NewNode(key, value, nullptr);
        return 0;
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
        return 0;
      }
      n = n->child;
      continue;
    }
    // The fragment continues: split n after i characters.
    Node* rest = NewNode(n->fragment + i, n->value, n->child);
    n->fragment[i] = '\0';
    if (keyEnds) {
      n->child = rest;
      n->value = value;
    } else {
      Node* added = NewNode(key + i, value, nullptr);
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
