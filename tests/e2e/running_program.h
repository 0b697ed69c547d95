#pragma once
// The real program under the X server named by DISPLAY, driven the way a
// user and a window manager would: started in a working directory, its
// window found, focused and captured, keys held through the server, and the
// window closed with WM_DELETE_WINDOW.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/scene/cloud_history.h"
#include "tests/support/child_process.h"
#include "tools/x11_control/x11_driver.h"

namespace Qel::Test {

using X11::Image;
using X11::KeySymbol;
using X11::WindowId;
using X11::XSession;

// Frames take about a second on a software rasterizer at 1920x1080; this
// bounds one frame with a margin for a loaded machine.
constexpr int kFrameBoundMs = 3000;
// A key's effect is on the screen once the frame that read it has been
// presented: a key pressed mid-frame is read by the next frame, which the
// frame loop shows one redraw tick after drawing it; one more for margin.
constexpr int kSettleFrames = 3;
// The clouds average the frames of a still view, each marched at other ray
// phases (kCloudHistoryStillFrames of them at most): this many frames after
// the last change a picture differs from the next by rounding only.
constexpr int kCloudAveragingFrames = kCloudHistoryStillFrames + 4;

// The clock the program reads. Real: the machine's. Still: stands still for
// the program's own reads (tests/support/still_clock.cpp, preloaded), so the
// wind does not move the clouds and a view reached without moving comes out
// the same on every run; freeglut's timers keep running on the real clock.
enum class ProgramClock { Real, Still };

class RunningProgram {
 public:
  // Starts the program in `workingDirectory`, with `environment` (NAME=VALUE
  // entries) added to its own, and waits for its window.
  explicit RunningProgram(const std::string& workingDirectory, ProgramClock clock = ProgramClock::Real,
                          std::vector<std::string> environment = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool HasWindow() const { return window != 0; }
  bool IsRunning() { return process.IsRunning(); }

  // Waits until the window shows a picture (not one uniform colour) and
  // then for the frames after it to settle. False on timeout.
  bool WaitForPicture();
  // Waits until `frames` new pictures have been presented. With the real
  // clock the wind moves the clouds, so every frame changes some pixels;
  // when nothing changes (no cloud in view) it waits `frames` frame bounds
  // instead. With the still clock the preloaded library counts the frames
  // (without its count file, the waits take the whole frame bounds).
  void WaitForFrames(int frames = kSettleFrames);

  Image Capture();
  // For the still clock, where a view reached without moving shows the same
  // picture but for rounding once the last input has taken effect and the
  // clouds have averaged their frames: a capture taken after
  // kCloudAveragingFrames frames, that a second capture right after it
  // confirms. A single capture may catch the window half way through a
  // buffer swap that the server carries out in parts.
  Image CaptureSettled();
  bool PressKey(KeySymbol key);
  bool ReleaseKey(KeySymbol key);
  // Holds the key until `done` accepts a capture taken after a new frame,
  // or `timeoutMs` passes; lets go and returns a capture taken once the
  // frames after the release have been shown (empty when the key could not
  // be sent). A held key acts once per frame, and how long a frame takes
  // depends on the machine, so holding until the effect shows is steadier
  // than holding for a fixed time.
  Image HoldKeyUntil(KeySymbol key, const std::function<bool(const Image&)>& done, int timeoutMs);
  // Clicks an X pointer button in the middle of the window.
  bool ClickButton(unsigned int button);
  bool Resize(int width, int height);
  // Unmaps (minimises) or maps (restores) the window.
  bool SetMapped(bool mapped);

  // Sends the close request and waits for the process to end (it is killed
  // past a timeout). Both output streams are complete afterwards.
  ExitStatus Close();

  std::string Output(ChildProcess::Stream stream) const { return process.Output(stream); }
  // Both output streams, for failure messages.
  std::string Transcript() const;

 private:
  // The frames presented so far, as the still clock's library counts them.
  long PresentedFrames() const;

  std::string frameCountFile;  // empty with the real clock, or when it could not be made
  XSession session;
  ChildProcess process;
  WindowId window = 0;
  bool closed = false;
  ExitStatus exitStatus;
};

// The "Error: " and "Fatal Error: " lines of `text`.
std::vector<std::string> ErrorLines(const std::string& text);

bool HasXDisplay();

// Writes the picture to the test's temporary directory, for a look after a
// failure, and returns the path.
std::string KeepPicture(const Image& image, const std::string& name);

// Names parameterised cases after the `name` field of their parameter.
struct NameField {
  template <typename Parameter>
  std::string operator()(const testing::TestParamInfo<Parameter>& parameter) const {
    return parameter.param.name;
  }
};

// Base of the end-to-end fixtures: skips without an X display and offers
// one program started from the repository root.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  // Starts the program from the repository root and waits until its first
  // picture has settled.
  void StartProgram(ProgramClock clock = ProgramClock::Real, std::vector<std::string> environment = {});
  // Closes the program and checks that it exited with status 0 without
  // "Error: " or "Fatal Error: " lines.
  void CloseAndExpectCleanExit();
  void TearDown() override;

  std::unique_ptr<RunningProgram> program;
};

}  // namespace Qel::Test
