/*
 * Tests the shader directive expander. Directive keys such as "#name" and "#header uniforms" live
 * in one process-wide prefix tree whose values are Replacement texts, each a pointer and a length.
 * ExpandDirectives copies a source and substitutes each key it finds, returning a heap buffer the
 * caller frees, or null when that buffer cannot be allocated or a used file directive could not be
 * read. ExtractName separately returns the text that follows the first "#name". The fixture
 * registers the built-in keys before each test and releases the table after it, so keys one test
 * inserts do not reach the next.
 */
#include "engine/graphic/shader_directives.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/graphic/builtin_shaders.h"
#include "engine/graphic/uniform_declarations.h"

namespace Qel {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Built with the explicit length, so it holds exactly kUniformDeclarationsLength bytes instead of
// stopping at the first null character.
const std::string kDeclarations(kUniformDeclarations, kUniformDeclarationsLength);

// Copies the expansion into a std::string and frees the buffer with std::free; a null result
// becomes the marker "<null>", so failures compare like any other text.
std::string Expand(const std::string& source) {
  char* expanded = ExpandDirectives(source.c_str());
  if (expanded == nullptr) return "<null>";
  std::string result(expanded);
  std::free(expanded);
  return result;
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The process-wide directive table, filled as at start-up and emptied after each test.
class ShaderDirectivesTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterShaderDirectives(); }
  void TearDown() override { ReleaseShaderDirectives(); }
};

// After registration both keys share the node "#", which holds no value of its own, so a lone "#"
// is not replaced. "name" and "header uniforms" hang below it as siblings. The name key yields
// "//", turning its line into a GLSL comment, and the header key yields the 684 bytes of uniform
// declarations.
TEST_F(ShaderDirectivesTest, RegistrationBuildsTheTwoDirectiveKeys) {
  const PrefixTree::Node* hash = DirectiveTree().root;
  ASSERT_NE(hash, nullptr);
  EXPECT_STREQ(hash->fragment, "#");
  EXPECT_EQ(hash->value, nullptr);
  ASSERT_NE(hash->child, nullptr);
  EXPECT_STREQ(hash->child->fragment, "name");
  ASSERT_NE(hash->child->next, nullptr);
  EXPECT_STREQ(hash->child->next->fragment, "header uniforms");

  const auto* name = static_cast<const Replacement*>(hash->child->value);
  EXPECT_EQ(std::string(name->text, name->length), "//");
  const auto* header = static_cast<const Replacement*>(hash->child->next->value);
  EXPECT_EQ(header->length, 684);
  EXPECT_EQ(std::string(header->text, header->length), kDeclarations);
}

// Matching ignores word and line boundaries. In "#names" the key "#name" is replaced and the "s"
// is copied. In "##name" the first "#" starts no key and is copied, and the second "#" starts
// "#name". A text that only begins a key, such as "#heade", "#header" or "#headerX uniforms", is
// copied unchanged.
TEST_F(ShaderDirectivesTest, ExpandsEveryDirectiveWhereverItStands) {
  struct Case {
    std::string source;
    std::string expanded;
  };
  const Case cases[] = {
      {"#version 330\n", "#version 330\n"},
      {"#version 330\n#name Foo\nvoid main(void){}", "#version 330\n// Foo\nvoid main(void){}"},
      {"#name A\n#name B\n", "// A\n// B\n"},
      {"#names", "//s"},  // inside a longer word
      {"x#name", "x//"},  // not at a line start
      {"/* #name */", "/* // */"},
      {"##name", "#//"},
      {"#header uniforms", kDeclarations},  // at the very end
      {"#header uniforms\nint i;", kDeclarations + "\nint i;"},
      {"#header uniforms#name", kDeclarations + "//"},
      {"#headerX uniforms", "#headerX uniforms"},  // cut after the seventh character
      {"#header", "#header"},
      {"#heade", "#heade"},
      {"#", "#"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Expand(c.source), c.expanded);
  }
}

// The expected text shows that the built-in source opens with the version line, a name directive
// and the uniforms header. Everything from the first "out vec2" onward passes through untouched.
TEST_F(ShaderDirectivesTest, BuiltInTextKeepsItsVersionLineAndGainsTheDeclarations) {
  const std::string source = kFullScreenTriangleShader;
  const std::string body = source.substr(source.find("out vec2"));
  EXPECT_EQ(Expand(source), "#version 330\n// Full Screen Triangle\n" + kDeclarations + "\n" + body);
}

// The key "#alias" yields the text "#name". Output is not scanned again, so "#name" stays in the
// result instead of becoming "//".
TEST_F(ShaderDirectivesTest, ReplacementTextIsNotScannedAgain) {
  Replacement producesKey{"#name", 5};
  DirectiveTree().Insert("#alias", &producesKey);
  EXPECT_EQ(Expand("#alias Foo"), "#name Foo");
}

// Inserting a key that already exists returns 1 and swaps its value, so the next expansion of
// "#name" yields "#".
TEST_F(ShaderDirectivesTest, ReinsertedDirectiveUsesTheNewReplacement) {
  Replacement hashComment{"#", 1};
  EXPECT_EQ(DirectiveTree().Insert("#name", &hashComment), 1);
  EXPECT_EQ(Expand("#name Foo"), "# Foo");
}

TEST_F(ShaderDirectivesTest, LongTextsExpandCompletely) {
  // Far beyond 16 KiB before and after expansion, growing and shrinking.
  const std::string lines = Repeat("#name line\n", 3000);
  // 3000 × 11 = 33000 input bytes shrink to 3000 × 8 = 24000.
  EXPECT_EQ(Expand(lines), Repeat("// line\n", 3000));
  const std::string headers = Repeat("#header uniforms\n", 40);
  // 40 × 17 = 680 input bytes grow to 40 × 685 = 27400.
  EXPECT_EQ(Expand(headers), Repeat(kDeclarations + "\n", 40));
  const std::string plain(20000, 'x');
  // A key standing after 20000 plain bytes is still found and replaced.
  EXPECT_EQ(Expand(plain + "#name"), plain + "//");
}

TEST_F(ShaderDirectivesTest, ExpansionThatCannotBeAllocatedReportsAndGivesNull) {
  // 2^20 header keys expand to 684 MiB and the terminator; the child process
  // may only grow its address space by 256 MiB.
  const std::string source = Repeat("#header uniforms", 1 << 20);
  // EXPECT_EXIT runs the block in a child process, so the address-space limit never touches the
  // test process. The limit is the child's current size, the first statm field in pages times the
  // page size, plus 256 MiB. The 16 MiB source is built before the child starts, so it counts in
  // that size. The reported size is 684 × 2^20 = 717225984 bytes plus one terminator, 717225985.
  // The child exits 0 only when null came back.
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
        setrlimit(RLIMIT_AS, &limit);
        char* expanded = ExpandDirectives(source.c_str());
        std::exit(expanded == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^Error: Out of Memory\\. Could not allocate 717225985 byte\\.\n$");
}

// A file directive inserts its file's text; one whose file cannot be read
// is reported once and leaves every shader that uses it empty (null), as a
// missing shader file would, while shaders without it still expand.
TEST_F(ShaderDirectivesTest, FileDirectiveInsertsItsFileOrLeavesItsUsersEmpty) {
  // mkstemp replaces the six X characters, creates the file and returns an open descriptor.
  char path[] = "/tmp/vaporvale_shared_XXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  const std::string text = "float Shared() { return 1.0; }\n";
  ASSERT_EQ(write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(descriptor);
  // The file is read at registration: the key still expands below, after the file has been
  // unlinked.
  EXPECT_TRUE(RegisterFileDirective("#header shared", path));
  EXPECT_EQ(Expand("#name A\n#header shared\nvoid main() {}"), "// A\n" + text + "\nvoid main() {}");
  unlink(path);

  CaptureStderr();
  // Registration fails with the open error, yet the key is still known. Expanding a text that uses
  // it then gives null, with no second message.
  EXPECT_FALSE(RegisterFileDirective("#header gone", path));
  EXPECT_EQ(GetCapturedStderr(),
            std::string("Error: [SingleShader::SingleShader] Could not open shader file: ") + path + "\n");
  CaptureStderr();
  EXPECT_EQ(Expand("#version 330\n#header gone\nvoid main() {}"), "<null>");
  EXPECT_EQ(Expand("#header shared"), text) << "the readable file directive still expands";
  EXPECT_EQ(GetCapturedStderr(), "");
  // After an explicit release the file key is gone, so its text is copied as it stands.
  ReleaseShaderDirectives();
  EXPECT_EQ(Expand("#header shared"), "#header shared") << "released with the table";
}

// The name is the text after the key and a space, up to the next "\n" or the end of the text. A
// key with nothing after it gives an empty name, while null means there is no key at all. No case
// writes to stderr, including the 63-character name.
TEST(ExtractName, TakesTheFirstNameLine) {
  const std::string name63(63, 'n');
  struct Case {
    std::string source;
    const char* name;  // null: no name
  };
  const Case cases[] = {
      {"#version 330\n#name Foo\nvoid main(void){}", "Foo"},
      {"#name First\n#name Second\n", "First"},
      {"#name Foo\r\nvoid", "Foo\r"},  // a carriage return belongs to the name
      {"#version 330\n#name Foo", "Foo"},  // no newline: to the end of the text
      {"#name \n", ""},
      {"#name", ""},  // nothing after the key
      {"#version 330#name Const Copy Color FS\nuniform", "Const Copy Color FS"},
      {"#name " + name63 + "\n", name63.c_str()},
      {"#version 330\nvoid main(void){}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    CaptureStderr();
    char* name = ExtractName(c.source.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    }
    // std::free of a null pointer does nothing, so the null case needs no branch.
    std::free(name);
  }
}

// A 64-character name is cut to its first 63 characters with one error line, whether a newline
// follows the name or the text ends there.
TEST(ExtractName, CutsALongNameTo63CharactersWithAnError) {
  const std::string name64 = std::string(63, 'n') + "X";
  for (const std::string& tail : {std::string("\nvoid"), std::string()}) {
    CaptureStderr();
    char* name = ExtractName(("#name " + name64 + tail).c_str());
    EXPECT_EQ(GetCapturedStderr(),
              "Error: [SingleShader::LoadShaderDirect] The name of a shader is to long. It will be shortened to 63 "
              "characters.\n");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), std::string(63, 'n'));
    std::free(name);
  }
}

}  // namespace
}  // namespace Qel
