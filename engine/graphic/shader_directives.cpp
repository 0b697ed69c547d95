#include "engine/graphic/shader_directives.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/graphic/single_shader.h"
#include "engine/graphic/uniform_declarations.h"

namespace Qel {
namespace {

constexpr char kNameKey[] = "#name";
constexpr std::size_t kNameKeyLength = sizeof(kNameKey) - 1;
constexpr std::size_t kMaxNameLength = 63;

// The file directives' texts (malloc'ed, owned here) and the table's values
// that point into them.
struct FileDirective {
  char* text = nullptr;
  Replacement replacement{};
};
constexpr int kMaxFileDirectives = 4;
FileDirective fileDirectives[kMaxFileDirectives];
int fileDirectiveCount = 0;

// The value of a file directive whose file could not be read: a shader that
// uses it expands to nothing and is left empty, as a shader whose own file
// is missing is, instead of reaching the compiler with the key in its text.
Replacement unavailable{nullptr, 0};

// Splits `source` into the pieces of its expansion, calling emit(text, length)
// for each replacement and each run of characters that starts no directive.
template <typename Emit>
void ForEachExpandedPiece(const char* source, Emit emit) {
  const PrefixTree& directives = DirectiveTree();
  const char* plainStart = source;
  const char* cursor = source;
  while (*cursor != '\0') {
    const char* keyStart = cursor;
    const PrefixTree::Node* found = directives.FindLongest(&cursor);
    if (found == nullptr) {
      ++cursor;
      continue;
    }
    emit(plainStart, static_cast<std::size_t>(keyStart - plainStart));
    const auto* replacement = static_cast<const Replacement*>(found->value);
    emit(replacement->text, static_cast<std::size_t>(replacement->length));
    plainStart = cursor;
  }
  emit(plainStart, static_cast<std::size_t>(cursor - plainStart));
}

}  // namespace

PrefixTree& DirectiveTree() {
  static PrefixTree tree;
  return tree;
}

void RegisterShaderDirectives() {
  static Replacement headerUniforms{kUniformDeclarations, kUniformDeclarationsLength};
  static Replacement name{"//", 2};
  DirectiveTree().Insert("#header uniforms", &headerUniforms);
  DirectiveTree().Insert(kNameKey, &name);
}

bool RegisterFileDirective(const char* key, const char* path) {
  if (fileDirectiveCount == kMaxFileDirectives) {
    LogError("[RegisterFileDirective] No room for the directive %s.", key);
    return false;
  }
  char* text = Graphic::Effect::ReadShaderFile(path);
  if (text == nullptr) {
    DirectiveTree().Insert(key, &unavailable);  // a node it cannot allocate is reported
    return false;
  }
  FileDirective& directive = fileDirectives[fileDirectiveCount];
  directive.text = text;
  directive.replacement = Replacement{text, static_cast<int>(std::strlen(text))};
  if (DirectiveTree().Insert(key, &directive.replacement) == PrefixTree::kNotInserted) {
    std::free(text);
    directive = FileDirective();
    return false;
  }
  ++fileDirectiveCount;
  return true;
}

void ReleaseShaderDirectives() {
  DirectiveTree().Clear();
  for (int i = 0; i < fileDirectiveCount; ++i) {
    std::free(fileDirectives[i].text);
    fileDirectives[i] = FileDirective();
  }
  fileDirectiveCount = 0;
}

char* ExpandDirectives(const char* source) {
  std::size_t length = 0;
  bool usesUnavailable = false;
  ForEachExpandedPiece(source, [&length, &usesUnavailable](const char* piece, std::size_t pieceLength) {
    length += pieceLength;
    usesUnavailable = usesUnavailable || piece == nullptr;
  });
  if (usesUnavailable) return nullptr;
  auto* expanded = static_cast<char*>(CheckedAlloc(length + 1));
  if (expanded == nullptr) return nullptr;
  char* out = expanded;
  ForEachExpandedPiece(source, [&out](const char* piece, std::size_t pieceLength) {
    std::memcpy(out, piece, pieceLength);
    out += pieceLength;
  });
  *out = '\0';
  return expanded;
}

char* ExtractName(const char* source) {
  const char* key = std::strstr(source, kNameKey);
  if (key == nullptr) return nullptr;
  // The name follows the key and the one character after it (normally a
  // blank), unless the text ends right after the key.
  const char* afterKey = key + kNameKeyLength;
  const char* start = *afterKey == '\0' ? afterKey : afterKey + 1;
  const char* newline = std::strchr(start, '\n');
  std::size_t length = newline != nullptr ? static_cast<std::size_t>(newline - start) : std::strlen(start);
  if (length > kMaxNameLength) {
    LogError("[SingleShader::LoadShaderDirect] The name of a shader is to long. It will be shortened to 63 characters.");
    length = kMaxNameLength;
  }
  auto* name = static_cast<char*>(CheckedAlloc(length + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, start, length);
  name[length] = '\0';
  return name;
}

}  // namespace Qel
