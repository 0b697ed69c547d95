/*
 * Runs the program under test as a child process and drives its window through an X session. The
 * constructor starts the child, waits for a window titled "Vaporvale", moves that window to the
 * origin and focuses it. Frame waits work in one of two ways: they read a count file written under
 * the still clock's preloaded library, or, with the real clock, they count changes between
 * successive captures. The helpers that need the window return false or an empty Image when none
 * was found. ProgramTest wraps this for gtest: StartProgram starts and checks the program, and
 * TearDown closes it, then checks for a clean exit and no error lines.
 */
#include "tests/e2e/running_program.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/e2e/image_analysis.h"

namespace Qel::Test {
namespace {

// Start-up builds the terrain and the cloud volume before the first frame.
constexpr int kWindowTimeoutMs = 60000;
constexpr int kPictureTimeoutMs = 60000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kPollMs = 250;

// rfind starting at position 0 can only match at the start, so this tests the prefix.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline drops each '\n', so a trailing newline adds no empty last line.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A new empty file for the still clock's frame count; none with the real clock.
std::string MakeFrameCountFile(ProgramClock clock) {
  // An empty path makes WaitForFrames count frames from captures instead of from a file.
  if (clock == ProgramClock::Real) return "";
  std::string path = testing::TempDir() + "vaporvale_frames_XXXXXX";
  // mkstemp replaces the XXXXXX in place, which is why the path is a mutable string. The
  // descriptor is closed because the child writes the count. On failure the empty path falls back
  // to counting frames from captures.
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  close(fd);
  return path;
}

// Adds to `environment` the preload of the still clock's library, after
// whatever is preloaded already (the sanitizer build preloads Mesa), and the
// name of its frame count file when there is one.
std::vector<std::string> WithClock(std::vector<std::string> environment, ProgramClock clock,
                                   const std::string& frameCountFile) {
  if (clock == ProgramClock::Real) return environment;
  const char* preloaded = std::getenv("LD_PRELOAD");
  // LD_PRELOAD entries are separated by spaces. Keeping any existing entries first means a preload
  // already set, such as the sanitizer build's, still loads.
  const std::string before = preloaded != nullptr && *preloaded != '\0' ? std::string(preloaded) + " " : "";
  environment.push_back("LD_PRELOAD=" + before + STILL_CLOCK_LIBRARY);
  if (!frameCountFile.empty()) environment.push_back("VAPORVALE_FRAME_COUNT_FILE=" + frameCountFile);
  return environment;
}

}  // namespace

// The process's environment reads frameCountFile. Members are initialised in declaration order, so
// this relies on frameCountFile being declared before process.
RunningProgram::RunningProgram(const std::string& workingDirectory, ProgramClock clock,
                               std::vector<std::string> environment)
    : frameCountFile(MakeFrameCountFile(clock)),
      process(VAPORVALE_BINARY, {}, workingDirectory, WithClock(std::move(environment), clock, frameCountFile)) {
  if (!session.IsOpen() || !process.Started()) return;
  // Gives up early when the program ends without opening its window.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowTimeoutMs);
  while (window == 0 && process.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    // Each search waits up to 250 ms, so the loop checks whether the child is still alive about
    // four times a second.
    window = session.FindWindowByTitle("Vaporvale", 250, process.Pid());
  }
  if (window == 0) return;
  // Without a window manager the window's top row and left column lie off
  // the screen, where captures cannot read them.
  session.MoveWindow(window, 0, 0);
  // The window is focused so that key events sent through the server reach it.
  session.Focus(window);
}

RunningProgram::~RunningProgram() {
  // Close runs before the count file is removed, so the file is deleted only after the program has
  // been asked to end and waited for.
  if (!closed) Close();
  if (!frameCountFile.empty()) std::remove(frameCountFile.c_str());
}

bool RunningProgram::WaitForPicture() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kPictureTimeoutMs);
  while (process.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    const Image image = Capture();
    // A blank or single-colour window has a luminance deviation near 0. The first capture above 1
    // counts as drawn, and then further frames are awaited.
    if (!image.rgb.empty() && MeasureColour(image, WholeImage(image)).luminanceDeviation > 1.0) {
      WaitForFrames();
      return true;
    }
    Sleep(kPollMs);
  }
  return false;
}

void RunningProgram::WaitForFrames(int frames) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(frames * kFrameBoundMs);
  if (!frameCountFile.empty()) {
    // With the still clock, the wait lasts until the file's count has grown by `frames`. An
    // unreadable file reads as 0, so the wait then ends at the deadline.
    const long until = PresentedFrames() + frames;
    while (PresentedFrames() < until && std::chrono::steady_clock::now() < deadline) Sleep(kPollMs);
    return;
  }
  Image shown = Capture();
  int presented = 0;
  while (presented < frames && std::chrono::steady_clock::now() < deadline) {
    Sleep(kPollMs);
    Image now = Capture();
    // A frame counts only when the capture's bytes change, so identical successive frames go
    // uncounted. The loop may then end at the deadline of frames * kFrameBoundMs.
    if (now.rgb != shown.rgb) {
      ++presented;
      shown = std::move(now);
    }
  }
}

long RunningProgram::PresentedFrames() const {
  std::ifstream file(frameCountFile);
  long count = 0;
  // If the extraction fails, count stays 0.
  file >> count;
  return count;
}

Image RunningProgram::Capture() { return window != 0 ? session.CaptureWindow(window) : Image(); }

Image RunningProgram::CaptureSettled() {
  // The cloud averaging runs first. Captures are then repeated until two in a row match, or until
  // kSettleFrames frames' worth of time has passed, in which case the last capture is returned.
  WaitForFrames(kCloudAveragingFrames);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleFrames * kFrameBoundMs);
  Image shown = Capture();
  while (std::chrono::steady_clock::now() < deadline) {
    Image now = Capture();
    if (now.rgb == shown.rgb) break;
    shown = std::move(now);
  }
  return shown;
}

bool RunningProgram::PressKey(KeySymbol key) {
  return window != 0 && session.Focus(window) && session.PressKey(key);
}

bool RunningProgram::ReleaseKey(KeySymbol key) { return session.ReleaseKey(key); }

Image RunningProgram::HoldKeyUntil(KeySymbol key, const std::function<bool(const Image&)>& done,
                                   int timeoutMs) {
  // An empty Image means the key could not be pressed or released. Callers test rgb.empty().
  if (!PressKey(key)) return Image();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    // The do-while lets at least one frame pass with the key down. done receives the full-size
    // capture.
    WaitForFrames(1);
  } while (!done(Capture()) && std::chrono::steady_clock::now() < deadline);
  if (!ReleaseKey(key)) return Image();
  // The frames after the release let the returned capture show the view once the key is up.
  WaitForFrames();
  return Capture();
}

bool RunningProgram::ClickButton(unsigned int button) {
  return window != 0 && session.ClickButton(window, button);
}

bool RunningProgram::Resize(int width, int height) {
  return window != 0 && session.ResizeWindow(window, width, height);
}

bool RunningProgram::SetMapped(bool mapped) { return window != 0 && session.SetMapped(window, mapped); }

ExitStatus RunningProgram::Close() {
  // A second call returns the stored status. The destructor relies on `closed` to avoid closing
  // twice.
  if (closed) return exitStatus;
  closed = true;
  const bool delivered = window != 0 && process.IsRunning() && session.SendCloseRequest(window);
  // When no close request was delivered, the timeout is 0, so it does not wait for an exit that
  // nothing asked for.
  exitStatus = process.WaitForExit(delivered ? kExitTimeoutMs : 0);
  return exitStatus;
}

std::string RunningProgram::Transcript() const {
  return "\n--- stdout ---\n" + Output(ChildProcess::Stream::StdOut) + "--- stderr ---\n" +
         Output(ChildProcess::Stream::StdErr) + "---";
}

std::vector<std::string> ErrorLines(const std::string& text) {
  std::vector<std::string> errors;
  for (const std::string& line : SplitLines(text)) {
    // Only lines that begin with these prefixes count. The same words later in a line do not.
    if (StartsWith(line, "Error: ") || StartsWith(line, "Fatal Error: ")) errors.push_back(line);
  }
  return errors;
}

std::string KeepPicture(const Image& image, const std::string& name) {
  // A second picture with the same name overwrites the first. The returned path or message goes
  // into failure output.
  const std::string path = testing::TempDir() + "vaporvale_" + name + ".ppm";
  return WritePpm(image, path) ? path : "(could not write " + path + ")";
}

bool HasXDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

void ProgramTest::SetUp() {
  // A skip in SetUp also skips the test body.
  if (!HasXDisplay()) GTEST_SKIP() << "needs an X display; DISPLAY is not set";
}

void ProgramTest::StartProgram(ProgramClock clock, std::vector<std::string> environment) {
  program = std::make_unique<RunningProgram>(VAPORVALE_SOURCE_DIR, clock, std::move(environment));
  // A failed ASSERT here returns only from StartProgram, so callers check HasFatalFailure
  // afterwards.
  ASSERT_TRUE(program->HasWindow())
      << "no window titled \"Vaporvale\" appeared" << program->Transcript();
  ASSERT_TRUE(program->WaitForPicture()) << "the window shows no picture" << program->Transcript();
}

void ProgramTest::CloseAndExpectCleanExit() {
  ASSERT_TRUE(program != nullptr);
  ASSERT_TRUE(program->IsRunning())
      << "ended before its window was closed" << program->Transcript();
  const ExitStatus status = program->Close();
  EXPECT_TRUE(status.IsCleanExit()) << status.Describe() << program->Transcript();
  for (ChildProcess::Stream stream : {ChildProcess::Stream::StdOut, ChildProcess::Stream::StdErr}) {
    EXPECT_EQ(ErrorLines(program->Output(stream)), std::vector<std::string>())
        << program->Transcript();
  }
  // Resetting the pointer stops TearDown from closing the program a second time.
  program.reset();
}

void ProgramTest::TearDown() {
  // This runs only when a test started the program and had not already closed it itself.
  if (program != nullptr) CloseAndExpectCleanExit();
}

}  // namespace Qel::Test
