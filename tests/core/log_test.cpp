#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace Qel {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// AddressSanitizer's allocator announces a request it refuses with its own
// "==PID==WARNING: ..." line on stderr before returning null; those lines are
// not the program's output.
std::string WithoutSanitizerLines(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("==", 0) != 0) kept += line + "\n";
  }
  return kept;
}

TEST(Log, InfoGoesToStdoutWithPrefixAndNewline) {
  CaptureStdout();
  CaptureStderr();
  LogInfo("OpenGL Max Version: %s\n", "3.3 (Core Profile)");
  EXPECT_EQ(GetCapturedStderr(), "");
  // The message's own newline plus the printer's give an empty line.
  EXPECT_EQ(GetCapturedStdout(), "Info: OpenGL Max Version: 3.3 (Core Profile)\n\n");
}

TEST(Log, ErrorAndFatalGoToStderr) {
  CaptureStdout();
  CaptureStderr();
  LogError("[Shader::Link] Could not bind %s.", "a shader");
  LogFatal("[Window::Init] Could not create a new rendering window.");
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(),
            "Error: [Shader::Link] Could not bind a shader.\n"
            "Fatal Error: [Window::Init] Could not create a new rendering window.\n");
}

int fatalHandlerCalls = 0;

void CountFatalHandlerCall() {
  ++fatalHandlerCalls;
  std::fputs("handler called\n", stderr);
}

// Runs in a child process, so that a LogFatal that ended the process or
// never came back fails: only the code after its return ends the child, with
// the number of handler calls as the exit code.
TEST(Log, FatalCallsTheHandlerOnceAfterItsLineAndReturnsToTheCaller) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(CountFatalHandlerCall);
        LogFatal("stop");
        std::fputs("carried on\n", stderr);
        std::_Exit(fatalHandlerCalls);
      },
      testing::ExitedWithCode(1), "Fatal Error: stop\nhandler called\ncarried on\n");
}

TEST(Log, OverlongMessageIsCutToTheLineBuffer) {
  struct Case {
    void (*print)(const char*, ...);
    std::string prefix;
    bool toStdout;
  };
  const Case cases[] = {
      {LogInfo, "Info: ", true},
      {LogError, "Error: ", false},
      {LogFatal, "Fatal Error: ", false},
  };
  const std::string message(20000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    CaptureStdout();
    CaptureStderr();
    c.print("%s", message.c_str());
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    const std::string& line = c.toStdout ? out : err;
    // Prefix, message and terminator fill the 6144 bytes; the newline follows.
    const std::string expected = c.prefix + std::string(kLogLineBufferSize - 1 - c.prefix.size(), 'x') + "\n";
    EXPECT_EQ(line, expected);
  }
}

TEST(Log, CheckedAllocReportsFailureWithTheByteCount) {
  const std::size_t impossible = std::size_t{1} << 62;
  CaptureStderr();
  void* block = CheckedAlloc(impossible);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(WithoutSanitizerLines(GetCapturedStderr()),
            "Error: Out of Memory. Could not allocate 4611686018427387904 byte.\n");
}

TEST(Log, CheckedAllocSucceedsSilently) {
  CaptureStderr();
  void* block = CheckedAlloc(16384);
  EXPECT_NE(block, nullptr);
  std::free(block);
  EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
}  // namespace Qel
