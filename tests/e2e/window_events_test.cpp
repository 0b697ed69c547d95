// Window events the program has no use for, sent to the running program
// through the X server: keys and mouse buttons outside its input tables, a
// window squeezed to one pixel row, and a close request before the first
// picture is drawn. The program ignores them (and ends on the close), prints
// no error line and exits with status 0.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct EventCase {
  const char* name;
  // Sends the events; false when the X server did not take them.
  std::function<bool(RunningProgram&)> send;
};

void PrintTo(const EventCase& eventCase, std::ostream* stream) { *stream << eventCase.name; }

bool TapEach(RunningProgram& program, const std::vector<KeySymbol>& keys) {
  for (KeySymbol key : keys) {
    if (!program.PressKey(key) || !program.ReleaseKey(key)) return false;
  }
  return true;
}

class WindowEventsTest : public ProgramTest, public testing::WithParamInterface<EventCase> {};

TEST_P(WindowEventsTest, AreIgnored) {
  StartProgram();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(GetParam().send(*program)) << "the X server did not take the events";
  program->WaitForFrames();
  EXPECT_TRUE(program->IsRunning()) << "ended after the events" << program->Transcript();
  EXPECT_FALSE(program->Capture().rgb.empty()) << "the window is no longer shown";
  // TearDown closes the window and expects a clean exit without error lines.
}

INSTANTIATE_TEST_SUITE_P(
    UnusedEvents, WindowEventsTest,
    testing::Values(
        // freeglut reports the Super keys as special keys 118 and 119, past
        // the special key codes the tables hold.
        EventCase{"KeysOutsideTheTables",
                  [](RunningProgram& program) { return TapEach(program, {XK_Super_L, XK_Super_R}); }},
        // Keys the tables hold but nothing reads.
        EventCase{"UnboundKeys",
                  [](RunningProgram& program) {
                    return TapEach(program, {XK_F1, XK_F12, XK_Delete, XK_Tab, XK_Shift_L,
                                             XK_Control_L, XK_Alt_L, XK_Page_Down, XK_Num_Lock});
                  }},
        // X buttons 4 to 9 (the wheel, the side buttons) reach the program as
        // buttons 3 to 8, past the three the tables hold.
        EventCase{"MouseButtonsOutsideTheTable",
                  [](RunningProgram& program) {
                    for (unsigned int button = 1; button <= 9; ++button) {
                      if (!program.ClickButton(button)) return false;
                    }
                    return true;
                  }},
        // X windows are at least one pixel high; the zero height a window
        // system may report is covered by the reshape handler's unit test.
        EventCase{"SqueezedToOneRowAndBack",
                  [](RunningProgram& program) {
                    if (!program.Resize(kWidth, 1)) return false;
                    program.WaitForFrames(1);
                    if (!program.Resize(1, 1)) return false;
                    program.WaitForFrames(1);
                    return program.Resize(kWidth, kHeight);
                  }}),
    NameField());

// Closed as soon as the window shows, while start-up's first frames are
// still being drawn.
class EarlyCloseTest : public ProgramTest {};

TEST_F(EarlyCloseTest, ClosedWithinTheFirstFramesExitsCleanly) {
  program = std::make_unique<RunningProgram>(VAPORVALE_SOURCE_DIR);
  ASSERT_TRUE(program->HasWindow()) << "no window titled \"Vaporvale\" appeared" << program->Transcript();
  CloseAndExpectCleanExit();
}

}  // namespace
}  // namespace Qel::Test
