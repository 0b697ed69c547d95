// Directive expansion and the prefix tree against a plain model.
//
// Input: a mode byte, a few keys with replacement texts, then the shader text.
// The keys (after the engine's own two directives when the mode asks for them)
// go into the directive table; then the text is expanded. The model replaces,
// at every position, the longest registered key starting there and copies
// every other character; FindLongest must find that key at every position of
// the text, Insert must report replacements, and Clear must hand each stored
// value to the release function exactly once. The tree keeps its shape: no
// empty fragment, no two siblings with the same first character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/graphic/prefix_tree.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/uniform_declarations.h"
#include "fuzz/fuzz_check.h"

namespace {

using Qel::DirectiveTree;
using Qel::PrefixTree;
using Qel::Replacement;

constexpr int kMaxKeys = 12;
constexpr std::size_t kMaxKeyLength = 24;
constexpr std::size_t kMaxReplacementLength = 40;

std::size_t releasedValues = 0;
void CountRelease(void*) { ++releasedValues; }

// Up to the first NUL: keys and texts are C strings.
std::string CString(std::string bytes) {
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

// key -> replacement for every key that holds a value.
using Model = std::map<std::string, const Replacement*>;

const Replacement* LongestKeyAt(const Model& model, const std::string& text, std::size_t position,
                                std::size_t* keyLength) {
  const Replacement* best = nullptr;
  *keyLength = 0;
  for (const auto& [key, replacement] : model) {
    if (key.size() > *keyLength && text.compare(position, key.size(), key) == 0) {
      best = replacement;
      *keyLength = key.size();
    }
  }
  return best;
}

std::string ModelExpansion(const Model& model, const std::string& text) {
  std::string expanded;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t keyLength = 0;
    if (const Replacement* replacement = LongestKeyAt(model, text, position, &keyLength)) {
      expanded.append(replacement->text, static_cast<std::size_t>(replacement->length));
      position += keyLength;
    } else {
      expanded += text[position++];
    }
  }
  return expanded;
}

void CheckFindLongestEverywhere(const Model& model, const std::string& text) {
  for (std::size_t position = 0; position <= text.size(); ++position) {
    const char* start = text.c_str() + position;
    const char* cursor = start;
    const PrefixTree::Node* node = DirectiveTree().FindLongest(&cursor);
    std::size_t keyLength = 0;
    const Replacement* expected = LongestKeyAt(model, text, position, &keyLength);
    if (expected == nullptr) {
      FUZZ_CHECK(node == nullptr, "position %zu: found a key where none starts", position);
      FUZZ_CHECK(cursor == start, "position %zu: a failed lookup moved the cursor", position);
    } else {
      FUZZ_CHECK(node != nullptr, "position %zu: missed a key of %zu characters", position, keyLength);
      FUZZ_CHECK(node->value == expected, "position %zu: found the wrong key", position);
      FUZZ_CHECK(cursor == start + keyLength, "position %zu: cursor moved %td characters, key has %zu", position,
                 cursor - start, keyLength);
    }
  }
}

// Every fragment is non-empty and the siblings of a level start with distinct
// characters, so a lookup follows at most one node per level.
void CheckTreeShape(const PrefixTree::Node* level) {
  bool firstCharacters[256] = {};
  for (const PrefixTree::Node* node = level; node != nullptr; node = node->next) {
    const auto first = static_cast<unsigned char>(node->fragment[0]);
    FUZZ_CHECK(first != 0, "a node with an empty fragment");
    FUZZ_CHECK(!firstCharacters[first], "two siblings start with '%c'", node->fragment[0]);
    firstCharacters[first] = true;
    CheckTreeShape(node->child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto mode = input.ConsumeIntegral<std::uint8_t>();

  Model model;
  if ((mode & 1) != 0) {
    Qel::RegisterShaderDirectives();
    for (const char* key : {"#header uniforms", "#name"}) {
      const char* cursor = key;
      const PrefixTree::Node* node = DirectiveTree().FindLongest(&cursor);
      FUZZ_CHECK(node != nullptr && *cursor == '\0', "directive %s is not registered", key);
      model[key] = static_cast<const Replacement*>(node->value);
    }
    FUZZ_CHECK(std::string(model["#name"]->text, 2) == "//", "#name is not replaced by two slashes");
    FUZZ_CHECK(model["#header uniforms"]->length == Qel::kUniformDeclarationsLength &&
                   std::memcmp(model["#header uniforms"]->text, Qel::kUniformDeclarations, 684) == 0,
               "#header uniforms is not replaced by the uniform declarations");
  }

  // Stable storage for the replacements the tree points to.
  std::vector<std::string> texts;
  std::vector<Replacement> replacements;
  texts.reserve(kMaxKeys);
  replacements.reserve(kMaxKeys);
  const int keyCount = input.ConsumeIntegralInRange(0, kMaxKeys);
  for (int i = 0; i < keyCount; ++i) {
    const std::string key = CString(input.ConsumeRandomLengthString(kMaxKeyLength));
    texts.push_back(CString(input.ConsumeRandomLengthString(kMaxReplacementLength)));
    replacements.push_back({texts.back().c_str(), static_cast<int>(texts.back().size())});
    if (key.empty()) continue;  // empty keys are a caller error (asserted)
    // A null value leaves the key without a value, as if it were absent.
    const Replacement* value = input.ConsumeBool() ? &replacements.back() : nullptr;
    const int expectedResult = model.count(key) != 0 ? 1 : 0;
    const int result = DirectiveTree().Insert(key.c_str(), const_cast<Replacement*>(value));
    FUZZ_CHECK(result == expectedResult, "Insert(\"%s\") returned %d, expected %d", key.c_str(), result,
               expectedResult);
    if (value != nullptr) {
      model[key] = value;
    } else {
      model.erase(key);
    }
  }

  CheckTreeShape(DirectiveTree().root);

  const std::string text = CString(input.ConsumeRemainingBytesAsString());
  char* expanded = Qel::ExpandDirectives(text.c_str());
  FUZZ_CHECK(expanded != nullptr, "expansion of %zu characters failed", text.size());
  const std::string expected = ModelExpansion(model, text);
  FUZZ_CHECK(expected == expanded, "expansion differs: %zu characters expected, %zu produced", expected.size(),
             std::strlen(expanded));
  std::free(expanded);

  CheckFindLongestEverywhere(model, text);

  releasedValues = 0;
  DirectiveTree().releaseValue = CountRelease;
  DirectiveTree().Clear();
  DirectiveTree().releaseValue = nullptr;
  FUZZ_CHECK(releasedValues == model.size(), "Clear released %zu values, %zu keys held one", releasedValues,
             model.size());
  FUZZ_CHECK(DirectiveTree().root == nullptr, "Clear left nodes behind");
  return 0;
}
