// Runs the real program in the X server named by DISPLAY, closes its window
// the way a window manager does and checks how it started and ended.

#include "tests/support/child_process.h"
#include "tests/support/x11_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Qel::Test {
namespace {

using Stream = ChildProcess::Stream;

// Start-up builds the terrain and the cloud volume on a software rasterizer.
constexpr int kWindowTimeoutMs = 60000;
constexpr int kRunMs = 1000;
constexpr int kExitTimeoutMs = 30000;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

struct Launch {
  const char* name;
  std::vector<std::string> arguments;
};

// Each case starts the program from the repository root, waits for its
// window, lets it run for a moment and sends it the close request.
class StartupShutdownTest : public testing::TestWithParam<Launch> {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display; DISPLAY is not set";
    session = std::make_unique<XSession>();
    ASSERT_TRUE(session->IsOpen()) << "cannot open the X display " << std::getenv("DISPLAY");
  }

  void RunUntilClosed(const std::vector<std::string>& arguments) {
    ChildProcess program(VAPORVALE_BINARY, arguments, VAPORVALE_SOURCE_DIR);
    ASSERT_TRUE(program.Started()) << "could not start " << VAPORVALE_BINARY;

    const WindowId window = session->FindWindowByTitle("Vaporvale", kWindowTimeoutMs, program.Pid());
    windowOpened = window != 0;
    if (windowOpened) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
      stillRunningBeforeClose = program.IsRunning();
      closeDelivered = stillRunningBeforeClose && session->SendCloseRequest(window);
    }
    exit = program.WaitForExit(closeDelivered ? kExitTimeoutMs : 0);
    stdoutText = program.Output(Stream::StdOut);
    stderrText = program.Output(Stream::StdErr);
  }

  std::string Transcript() const {
    return "\n--- stdout ---\n" + stdoutText + "--- stderr ---\n" + stderrText + "---";
  }

  std::unique_ptr<XSession> session;
  bool windowOpened = false;
  bool stillRunningBeforeClose = false;
  bool closeDelivered = false;
  ExitStatus exit;
  std::string stdoutText;
  std::string stderrText;
};

TEST_P(StartupShutdownTest, RunsUntilClosedAndExitsCleanly) {
  RunUntilClosed(GetParam().arguments);

  ASSERT_TRUE(windowOpened) << "no window titled \"Vaporvale\" within " << kWindowTimeoutMs
                            << " ms; " << exit.Describe() << Transcript();
  ASSERT_TRUE(stillRunningBeforeClose)
      << "ended before the window was closed: " << exit.Describe() << Transcript();
  ASSERT_TRUE(closeDelivered) << "the window does not accept WM_DELETE_WINDOW" << Transcript();
  EXPECT_TRUE(exit.IsCleanExit()) << exit.Describe() << Transcript();

  const std::vector<std::string> out = SplitLines(stdoutText);
  bool versionThenEmptyLine = false;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    versionThenEmptyLine |= StartsWith(out[i], "Info: OpenGL Max Version: ") && out[i + 1].empty();
  }
  EXPECT_TRUE(versionThenEmptyLine)
      << "no \"Info: OpenGL Max Version: \" line followed by an empty line" << Transcript();

  for (const std::string& line : out) {
    EXPECT_TRUE(line.empty() || StartsWith(line, "Info: ")) << "stdout line: " << line;
  }
  for (const std::string& line : SplitLines(stderrText)) {
    EXPECT_FALSE(StartsWith(line, "Error: ") || StartsWith(line, "Fatal Error: "))
        << "stderr line: " << line;
  }
}

// Options that glutInit would act on ("-display bogus" names a server that
// does not exist) must be ignored: the program takes no command-line options.
INSTANTIATE_TEST_SUITE_P(Launches, StartupShutdownTest,
                         testing::Values(Launch{"NoArguments", {}},
                                         Launch{"IgnoresArguments",
                                                {"--help", "-display", "bogus", "-geometry",
                                                 "10x10", "-sync"}}),
                         [](const testing::TestParamInfo<Launch>& info) { return info.param.name; });

}  // namespace
}  // namespace Qel::Test
