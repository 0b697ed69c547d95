// Runs the real program in a working directory whose shader/ copy has one
// file missing, unreadable or broken, and checks the console report, that
// the program keeps drawing frames, and that closing it still ends with
// status 0.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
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
  Directory,     // a directory in its place: opens, but cannot be read
  Fifo,          // a named pipe without a writer in its place
  CompileError,  // a syntax error
  LinkError,     // compiles, but has no main(), which only the linker rejects
};

struct BadShaderCase {
  const char* file;  // under shader/
  Fault fault;
};

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::Missing:
      return "Missing";
    case Fault::Directory:
      return "Directory";
    case Fault::Fifo:
      return "Fifo";
    case Fault::CompileError:
      return "CompileError";
    case Fault::LinkError:
      return "LinkError";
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

TEST_P(BadShaderFilesTest, ReportsTheFaultAndKeepsRunningUntilClosed) {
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
      expected = {"Error: [SingleShader::SingleShader] Could not read file " + relative};
      break;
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
    for (Fault fault : {Fault::Missing, Fault::Directory, Fault::CompileError, Fault::LinkError}) {
      cases.push_back({file, fault});
    }
  }
  // Every file is read by the same code; one FIFO shows it is not waited on.
  cases.push_back({"solid.frag", Fault::Fifo});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachShaderFile, BadShaderFilesTest, testing::ValuesIn(AllCases()),
                         CaseName);

}  // namespace
}  // namespace Qel::Test
