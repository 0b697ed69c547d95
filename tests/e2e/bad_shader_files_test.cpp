// Runs the real program in a working directory whose shader/ copy has one
// file missing, unreadable, broken or merely unusual (very large, a long
// "#name"), and checks the console report, that the program keeps drawing
// frames, and that closing it still ends with status 0. The shared GLSL
// file is among them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

namespace fs = std::filesystem;
using Stream = ChildProcess::Stream;

enum class Fault {
  Missing,       // no such file
  Empty,         // a file of no bytes
  Directory,     // a directory in its place: opens, but cannot be read
  Fifo,          // a named pipe without a writer in its place
  Garbage,       // binary bytes, NULs among them, no directive
  CompileError,  // a syntax error
  LinkError,     // compiles, but has no main(), which only the linker rejects
  Oversized,     // valid, and far larger than 16 KiB once expanded
  PastReadLimit, // one byte over the 16 MiB a shader file may have
  Name63,        // a "#name" of 63 characters, the longest kept whole
  Name64,        // one character too long: cut to 63 with an error line
  Name300,       // far too long: cut to 63 with an error line
};

struct BadShaderCase {
  const char* file;  // under shader/
  Fault fault;
};

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::Missing:
      return "Missing";
    case Fault::Empty:
      return "Empty";
    case Fault::Directory:
      return "Directory";
    case Fault::Fifo:
      return "Fifo";
    case Fault::Garbage:
      return "Garbage";
    case Fault::CompileError:
      return "CompileError";
    case Fault::LinkError:
      return "LinkError";
    case Fault::Oversized:
      return "Oversized";
    case Fault::PastReadLimit:
      return "PastReadLimit";
    case Fault::Name63:
      return "Name63";
    case Fault::Name64:
      return "Name64";
    case Fault::Name300:
      return "Name300";
  }
  return "";
}

void PrintTo(const BadShaderCase& badCase, std::ostream* stream) {
  *stream << badCase.file << ' ' << FaultName(badCase.fault);
}

std::string CaseName(const testing::TestParamInfo<BadShaderCase>& info) {
  std::string name;
  for (const char* c = info.param.file; *c != '\0'; ++c) name += *c == '.' ? '_' : *c;
  return name + "_" + FaultName(info.param.fault);
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The name a shader is reported under: the rest of its "#name" line, or the
// path it was loaded from when it has none.
std::string ShownName(const std::string& source, const std::string& path) {
  const size_t directive = source.find("#name ");
  if (directive == std::string::npos) return path;
  const size_t start = directive + 6;
  return source.substr(start, source.find('\n', start) - start);
}

// 4 KiB of reproducible bytes of every value but '#', so that no directive
// and no "#name" can appear; the NULs end the text early.
std::string Garbage() {
  std::string bytes;
  uint32_t state = 12345;
  while (bytes.size() < 4096) {
    state = state * 1103515245u + 12345u;
    const char byte = static_cast<char>(state >> 24);
    if (byte != '#') bytes += byte;
  }
  return bytes;
}

// The source with its "#name" line holding `name` instead.
std::string Renamed(const std::string& source, const std::string& name) {
  const size_t start = source.find("#name ") + 6;
  return source.substr(0, start) + name + source.substr(source.find('\n', start));
}

// The source followed by comment lines up to 64 KiB, four times what a
// fixed 16 KiB expansion buffer would hold.
std::string Oversized(const std::string& source) {
  std::string padded = source + "\n";
  while (padded.size() < 65536) padded += "// padding that the compiler skips, far past sixteen kilobytes\n";
  return padded;
}

// The messages about loading, compiling and linking shaders.
std::vector<std::string> ShaderBuildErrors(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : ErrorLines(text)) {
    if (line.rfind("Error: [SingleShader::", 0) == 0 ||
        line.rfind("Error: [Shader::Link] Failed", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// True when `header` starts a line of `text` and the info log after it is
// not empty.
bool HasHeaderWithLog(const std::string& text, const std::string& header) {
  const size_t at = text.find(header + "\n");
  if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) return false;
  const size_t log = at + header.size() + 1;
  return log < text.size() && text[log] != '\n';
}

constexpr int kRunMs = 2500;

constexpr const char kCompileHeader[] =
    "Error: [SingleShader::LoadShaderDirect] Error in compiling the shader ";
constexpr const char kLinkHeader[] = "Error: [Shader::Link] Failed to build shader program:";
constexpr const char kNameTooLong[] =
    "Error: [SingleShader::LoadShaderDirect] The name of a shader is to long. It will be shortened "
    "to 63 characters.";
constexpr const char kLoaded[] = "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: ";

class BadShaderFilesTest : public testing::TestWithParam<BadShaderCase> {
 protected:
  void SetUp() override {
    if (!HasXDisplay()) GTEST_SKIP() << "needs an X display; DISPLAY is not set";
    std::string pattern = (fs::temp_directory_path() / "vaporvale-shaders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a temporary directory";
    workingDirectory = pattern;
    fs::copy(fs::path(VAPORVALE_SOURCE_DIR) / "shader", workingDirectory / "shader");
  }

  void TearDown() override {
    if (!workingDirectory.empty()) fs::remove_all(workingDirectory);
  }

  // Breaks the copy of the file the way the case says and returns the name
  // its messages use.
  std::string Break(const BadShaderCase& badCase) {
    const std::string relative = std::string("shader/") + badCase.file;
    const fs::path path = workingDirectory / relative;
    const std::string source = ReadText(path);
    switch (badCase.fault) {
      case Fault::Missing:
        fs::remove(path);
        break;
      case Fault::Empty:
        WriteText(path, "");
        return relative;
      case Fault::Garbage:
        WriteText(path, Garbage());
        return relative;
      case Fault::Oversized:
        WriteText(path, Oversized(source));
        break;
      case Fault::PastReadLimit:
        // Sparse: the size alone decides, so no 16 MiB are written.
        fs::resize_file(path, (std::uintmax_t{16} << 20) + 1);
        break;
      case Fault::Name63:
      case Fault::Name64:
      case Fault::Name300: {
        const size_t length = badCase.fault == Fault::Name63   ? 63
                              : badCase.fault == Fault::Name64 ? 64
                                                               : 300;
        std::string name;
        while (name.size() < length) name += "Long Name " + std::to_string(name.size()) + " ";
        name.resize(length);
        WriteText(path, Renamed(source, name));
        return name;
      }
      case Fault::Directory:
        fs::remove(path);
        fs::create_directory(path);
        break;
      case Fault::Fifo:
        fs::remove(path);
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << "cannot make a FIFO";
        break;
      case Fault::CompileError:
        WriteText(path, source + "\nthis is not GLSL;\n");
        break;
      case Fault::LinkError: {
        std::string renamed = source;
        const size_t entry = renamed.find("void main(");
        EXPECT_NE(entry, std::string::npos) << relative << " has no \"void main(\"";
        if (entry != std::string::npos) renamed.replace(entry, 10, "void notMain(");
        WriteText(path, renamed);
        break;
      }
    }
    return ShownName(source, relative);
  }

  fs::path workingDirectory;
};

TEST_P(BadShaderFilesTest, ReportsAndRunsOn) {
  const BadShaderCase badCase = GetParam();
  const std::string relative = std::string("shader/") + badCase.file;
  const std::string shownName = Break(badCase);

  RunningProgram program(workingDirectory.string());
  ASSERT_TRUE(program.HasWindow())
      << "no window titled \"Vaporvale\" appeared" << program.Transcript();
  // A few frames: a failed pass must not stop the frame loop. Not counted
  // from the picture, which a missing pass may leave unchanged.
  std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
  ASSERT_TRUE(program.IsRunning()) << "ended before its window was closed" << program.Transcript();
  EXPECT_FALSE(program.Capture().rgb.empty()) << "the window is no longer shown";
  const ExitStatus status = program.Close();
  EXPECT_TRUE(status.IsCleanExit()) << status.Describe() << program.Transcript();

  const std::string errors = program.Output(Stream::StdErr);
  std::vector<std::string> expected;
  switch (badCase.fault) {
    case Fault::Missing:
      expected = {"Error: [SingleShader::SingleShader] Could not open shader file: " + relative};
      break;
    case Fault::Directory:
    case Fault::Fifo:
    case Fault::PastReadLimit:
      expected = {"Error: [SingleShader::SingleShader] Could not read file " + relative};
      break;
    case Fault::Empty:
    case Fault::Garbage:
    case Fault::CompileError:
      // The failed stage is still linked, so the program reports it again.
      expected = {kCompileHeader + shownName, kLinkHeader};
      EXPECT_TRUE(HasHeaderWithLog(errors, kCompileHeader + shownName)) << program.Transcript();
      EXPECT_TRUE(HasHeaderWithLog(errors, kLinkHeader)) << program.Transcript();
      break;
    case Fault::LinkError:
      expected = {kLinkHeader};
      EXPECT_TRUE(HasHeaderWithLog(errors, kLinkHeader)) << program.Transcript();
      break;
    case Fault::Oversized:
    case Fault::Name63:
      break;
    case Fault::Name64:
    case Fault::Name300:
      expected = {kNameTooLong};
      break;
  }
  if (badCase.fault == Fault::Oversized || badCase.fault == Fault::Name63 ||
      badCase.fault == Fault::Name64 || badCase.fault == Fault::Name300) {
    // The shader is built and reported under its name, cut to 63 characters.
    const std::string loaded = kLoaded + shownName.substr(0, 63) + "\n";
    EXPECT_NE(program.Output(Stream::StdOut).find(loaded), std::string::npos)
        << "no line " << loaded << program.Transcript();
  }
  EXPECT_EQ(ShaderBuildErrors(errors), expected) << program.Transcript();
  // A pass without a usable program is skipped, so no OpenGL error follows
  // the shader's own messages, neither at start-up nor in the frames.
  EXPECT_EQ(ErrorLines(errors), expected) << program.Transcript();
  EXPECT_EQ(ErrorLines(program.Output(Stream::StdOut)), std::vector<std::string>())
      << "errors belong on standard error" << program.Transcript();
}

std::vector<BadShaderCase> AllCases() {
  std::vector<BadShaderCase> cases;
  for (const char* file : {"solid.vert", "solid.frag", "cloud2.frag", "sky.frag"}) {
    for (Fault fault : {Fault::Missing, Fault::Empty, Fault::Directory, Fault::Garbage, Fault::CompileError,
                        Fault::LinkError, Fault::Oversized}) {
      cases.push_back({file, fault});
    }
  }
  // Every file is read and named by the same code; one FIFO shows it is not
  // waited on, one file is past the read limit, and one file each carries
  // the long names.
  cases.push_back({"solid.frag", Fault::Fifo});
  cases.push_back({"cloud2.frag", Fault::PastReadLimit});
  cases.push_back({"solid.vert", Fault::Name63});
  cases.push_back({"cloud2.frag", Fault::Name64});
  cases.push_back({"sky.frag", Fault::Name300});
  // Without the cloud blend the march still runs and the sky draws no clouds.
  cases.push_back({"cloud_blend.frag", Fault::Missing});
  cases.push_back({"cloud_blend.frag", Fault::CompileError});
  // The GLSL the shaders share: one line, and every pass that uses it is
  // skipped, as when a shader file of its own is missing.
  cases.push_back({"shared.glsl", Fault::Missing});
  cases.push_back({"shared.glsl", Fault::Directory});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachFile, BadShaderFilesTest, testing::ValuesIn(AllCases()),
                         CaseName);

}  // namespace
}  // namespace Qel::Test
