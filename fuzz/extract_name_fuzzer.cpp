// ExtractName against a plain model: the name begins six characters after the
// first "#name" (or right after the key when the text ends there), runs up to
// the next newline or the end of the text, and is cut to 63 characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/graphic/shader_directives.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::size_t kMaxNameLength = 63;

// Returns false when the text has no "#name".
bool ModelName(const std::string& text, std::string* name) {
  const std::size_t key = text.find("#name");
  if (key == std::string::npos) return false;
  std::size_t start = key + 5;
  if (start < text.size()) ++start;  // the one character after the key
  const std::size_t newline = text.find('\n', start);
  const std::size_t end = newline == std::string::npos ? text.size() : newline;
  *name = text.substr(start, std::min(end - start, kMaxNameLength));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The shader text is a C string: it ends at the first NUL.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));

  char* name = Qel::ExtractName(text.c_str());
  std::string expected;
  if (!ModelName(text, &expected)) {
    FUZZ_CHECK(name == nullptr, "a name \"%s\" from a text without #name", name);
    return 0;
  }
  FUZZ_CHECK(name != nullptr, "no name from a text with #name");
  FUZZ_CHECK(expected == name, "name \"%s\", expected \"%s\"", name, expected.c_str());
  std::free(name);
  return 0;
}
