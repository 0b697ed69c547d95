// Runs the real program in the X server named by DISPLAY, closes its window
// the way a window manager does, or with Esc, and checks how it started and
// ended.

#include "tests/support/child_process.h"
#include "tools/x11_control/x11_driver.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Qel::Test {
namespace {

using Stream = ChildProcess::Stream;
using X11::WindowId;
using X11::XSession;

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

// How the user closes the window.
enum class CloseBy { CloseButton, EscapeKey };

struct Launch {
  const char* name;
  std::vector<std::string> arguments;
  CloseBy closeBy = CloseBy::CloseButton;
};

void PrintTo(const Launch& launch, std::ostream* stream) { *stream << launch.name; }

// The lines after the controls line: what the frames and the shutdown print.
std::vector<std::string> LinesAfterStartUp(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (StartsWith(lines[i], "Info: Controls: ")) return {lines.begin() + static_cast<long>(i) + 1, lines.end()};
  }
  return {};
}

// Starts the program from the repository root, waits for its window, lets it
// run for a moment and closes the window.
class StartupShutdownRun : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      GTEST_SKIP() << "needs an X display; DISPLAY is not set";
    }
    session = std::make_unique<XSession>();
    ASSERT_TRUE(session->IsOpen()) << "cannot open the X display " << display;
  }

  void RunUntilClosed(const std::vector<std::string>& arguments, CloseBy closeBy) {
    ChildProcess program(VAPORVALE_BINARY, arguments, VAPORVALE_SOURCE_DIR);
    ASSERT_TRUE(program.Started()) << "could not start " << VAPORVALE_BINARY;

    const WindowId window = WaitForWindow(program);
    windowOpened = window != 0;
    if (windowOpened) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
      stillRunningBeforeClose = program.IsRunning();
      closeDelivered = stillRunningBeforeClose && Close(window, closeBy);
    }
    exitStatus = program.WaitForExit(closeDelivered ? kExitTimeoutMs : 0);
    stdoutText = program.Output(Stream::StdOut);
    stderrText = program.Output(Stream::StdErr);
  }

  bool Close(WindowId window, CloseBy closeBy) {
    if (closeBy == CloseBy::CloseButton) return session->SendCloseRequest(window);
    return session->Focus(window) && session->TapKey(XK_Escape, 50);
  }

  // Gives up early when the program ends without opening its window.
  WindowId WaitForWindow(ChildProcess& program) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowTimeoutMs);
    while (program.IsRunning() && std::chrono::steady_clock::now() < deadline) {
      const WindowId window = session->FindWindowByTitle("Vaporvale", 250, program.Pid());
      if (window != 0) return window;
    }
    return 0;
  }

  std::string Transcript() const {
    return "\n--- stdout ---\n" + stdoutText + "--- stderr ---\n" + stderrText + "---";
  }

  std::unique_ptr<XSession> session;
  bool windowOpened = false;
  bool stillRunningBeforeClose = false;
  bool closeDelivered = false;
  ExitStatus exitStatus;
  std::string stdoutText;
  std::string stderrText;
};

class StartupShutdownTest : public StartupShutdownRun, public testing::WithParamInterface<Launch> {};

TEST_P(StartupShutdownTest, RunsUntilClosedAndExitsCleanly) {
  RunUntilClosed(GetParam().arguments, GetParam().closeBy);

  ASSERT_TRUE(windowOpened) << "no window titled \"Vaporvale\" appeared; the program "
                            << exitStatus.Describe() << Transcript();
  ASSERT_TRUE(stillRunningBeforeClose)
      << "ended before the window was closed: " << exitStatus.Describe() << Transcript();
  ASSERT_TRUE(closeDelivered) << "the window does not accept WM_DELETE_WINDOW, or Esc could not be sent" << Transcript();
  EXPECT_TRUE(exitStatus.IsCleanExit()) << exitStatus.Describe() << Transcript();

  const std::vector<std::string> out = SplitLines(stdoutText);
  bool versionThenEmptyLine = false;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    versionThenEmptyLine |= StartsWith(out[i], "Info: OpenGL Max Version: ") && out[i + 1].empty();
  }
  EXPECT_TRUE(versionThenEmptyLine)
      << "no \"Info: OpenGL Max Version: \" line followed by an empty line" << Transcript();

  // The start-up milestones, in order.
  const char* const milestones[] = {
      "Info: OpenGL Max Version: ",
      "Info: [UniformManager::Init] Minimum number of supported Uniform Buffer Objects: ",
      "Info: [UniformManager::Init] Supported size of a Uniform Buffer Object: ",
      "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: Draw 2D Transformation",
      "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: Texture + Alpha test FS",
      "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: Const Copy Color FS",
      "Info: Map creation time: ",
      "Info: Normal computation time: ",
      "Info: [Texture::Load] Successfully loaded raw texture: Cloud Noise",
      "Info: Controls: ",
  };
  size_t next = 0;
  for (const char* milestone : milestones) {
    const size_t at = stdoutText.find(milestone, next);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << milestone << Transcript();
    if (at != std::string::npos) next = at;
  }
  for (const std::string& line : out) {
    EXPECT_FALSE(StartsWith(line, "Error: ") || StartsWith(line, "Fatal Error: ")) << "stdout line: " << line;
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
                                                 "10x10", "-sync"}},
                                         Launch{"ClosedWithEsc", {}, CloseBy::EscapeKey}),
                         [](const testing::TestParamInfo<Launch>& launch) {
                           return std::string(launch.param.name);
                         });

// Esc takes the close button's way out: the same lines after start-up (the
// shutdown's), nothing on standard error, status 0.
TEST_F(StartupShutdownRun, EscEndsWithTheLinesOfTheCloseButton) {
  RunUntilClosed({}, CloseBy::CloseButton);
  ASSERT_TRUE(closeDelivered) << Transcript();
  ASSERT_TRUE(exitStatus.IsCleanExit()) << exitStatus.Describe() << Transcript();
  const std::vector<std::string> closedByButton = LinesAfterStartUp(stdoutText);
  ASSERT_FALSE(closedByButton.empty()) << "no shutdown lines after the controls line" << Transcript();

  RunUntilClosed({}, CloseBy::EscapeKey);
  ASSERT_TRUE(closeDelivered) << Transcript();
  EXPECT_TRUE(exitStatus.IsCleanExit()) << exitStatus.Describe() << Transcript();
  EXPECT_EQ(LinesAfterStartUp(stdoutText), closedByButton) << Transcript();
  EXPECT_EQ(stderrText, "");
}

}  // namespace
}  // namespace Qel::Test
