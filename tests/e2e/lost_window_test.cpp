// The window or the whole X display taken away from the running program:
// another client destroys the window without a close request, or the X
// server ends. The program prints one line that says what happened and ends
// at once with status 1, without a memory error (the sanitizer build runs
// these tests too).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

using Stream = ChildProcess::Stream;

// Start-up builds the terrain and the cloud volume on a software rasterizer.
constexpr int kStartupTimeoutMs = 120000;
// The program notices the loss at its next frame.
constexpr int kEndTimeoutMs = 10000;
constexpr int kFramesMs = 1000;
constexpr int kLostWindowStatus = 1;
// The last line of start-up.
constexpr const char* kStartedLine = "Successfully loaded raw texture: Cloud Noise";

// Starts the program on `display` and waits until it has started up and
// drawn a few frames.
std::unique_ptr<ChildProcess> StartOn(const std::string& display) {
  auto program = std::make_unique<ChildProcess>(VAPORVALE_BINARY, std::vector<std::string>{},
                                                VAPORVALE_SOURCE_DIR,
                                                std::vector<std::string>{"DISPLAY=" + display});
  if (program->WaitForOutput(Stream::StdOut, kStartedLine, kStartupTimeoutMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kFramesMs));
  }
  return program;
}

std::string Transcript(const ChildProcess& program) {
  return "\n--- stdout ---\n" + program.Output(Stream::StdOut) + "--- stderr ---\n" +
         program.Output(Stream::StdErr) + "---";
}

// The program ended on its own within the bound, with the status of a lost
// window, the line that names the loss and no sanitizer report.
void ExpectEndedWith(ChildProcess& program, const std::string& line) {
  const ExitStatus status = program.WaitForExit(kEndTimeoutMs);
  EXPECT_EQ(status.kind, ExitStatus::Kind::Exited) << status.Describe() << Transcript(program);
  EXPECT_EQ(status.code, kLostWindowStatus) << status.Describe() << Transcript(program);
  const std::string errors = program.Output(Stream::StdErr);
  EXPECT_NE(errors.find("Error: " + line), std::string::npos) << Transcript(program);
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << Transcript(program);
}

TEST(LostWindow, DestroyedByAnotherClient) {
  if (!HasXDisplay()) GTEST_SKIP() << "needs an X display";
  std::unique_ptr<ChildProcess> program = StartOn(std::getenv("DISPLAY"));
  ASSERT_TRUE(program->IsRunning()) << "did not start" << Transcript(*program);

  X11::XSession session;
  const WindowId window = session.FindWindowByTitle("Vaporvale", kStartupTimeoutMs, program->Pid());
  ASSERT_NE(window, 0u) << Transcript(*program);
  ASSERT_TRUE(session.DestroyWindow(window));

  ExpectEndedWith(*program,
                  "[Window::OnProtocolError] The window was destroyed by another program");
}

TEST(LostWindow, XServerEnds) {
  // A private server, so that stopping it touches nothing else; it writes
  // its display number to standard output once it accepts clients. The
  // sanitizer build's preloaded libraries are the program's, not the server's.
  auto server = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb",
      std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
      "/", std::vector<std::string>{"LD_PRELOAD="});
  ASSERT_TRUE(server->WaitForOutput(Stream::StdOut, "\n", kEndTimeoutMs))
      << "Xvfb did not start: " << server->Output(Stream::StdErr);
  const std::string number = server->Output(Stream::StdOut);
  const std::string display = ":" + number.substr(0, number.find('\n'));

  std::unique_ptr<ChildProcess> program = StartOn(display);
  ASSERT_TRUE(program->IsRunning()) << "did not start" << Transcript(*program);
  // Ended as a session's server is: it closes every connection and removes
  // its lock file and socket.
  kill(server->Pid(), SIGTERM);
  server->WaitForExit(kEndTimeoutMs);

  ExpectEndedWith(*program, "[Window::OnDisplayLost] The connection to the X display was lost");
}

}  // namespace
}  // namespace Qel::Test
