/*
 * Tests the GLUT input callbacks that fill the shared inputState. The fixture resets the key and
 * mouse tables, sets the window to 800 by 600, and installs listeners that append to three
 * file-level vectors. Each test calls the callbacks directly, as GLUT would, then checks the table
 * entries, Input::IsPressed and what the listeners recorded. Plain keys use their character as
 * code, the listed special keys land above 255, and the mouse buttons take codes 512 to 514.
 */
#include "engine/window/input.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/window/window_metrics.h"

namespace Qel {
namespace {

// Filled by the listeners the fixture installs and cleared in SetUp, so each test sees only its
// own events.
std::vector<int> pressedCodes;
std::vector<int> releasedCodes;
std::vector<MousePosition> moves;

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(inputState.keyState, 0, sizeof inputState.keyState);
    std::memset(inputState.mouseButtonState, 0, sizeof inputState.mouseButtonState);
    inputState.mousePosition = {};
    // Mouse positions are normalised against this size, so the expected values below depend on it.
    windowMetrics.windowWidth = 800;
    windowMetrics.windowHeight = 600;
    pressedCodes.clear();
    releasedCodes.clear();
    moves.clear();
    inputState.keyPressListener = [](int code) { pressedCodes.push_back(code); };
    inputState.keyReleaseListener = [](int code) { releasedCodes.push_back(code); };
    inputState.mouseMoveListener = [](float dx, float dy) { moves.push_back({dx, dy}); };
  }
  // Listeners are removed so that code run after this test does not write into these vectors.
  void TearDown() override {
    inputState.keyPressListener = nullptr;
    inputState.keyReleaseListener = nullptr;
    inputState.mouseMoveListener = nullptr;
  }
};

TEST_F(InputTest, KeysSetAndClearTheirCodeAndNotifyTheListeners) {
  // For the special keys each case expects the GLUT number plus 255; for example, GLUT_KEY_F1 (1)
  // is expected at 256.
  const struct {
    void (*down)(int);
    void (*up)(int);
    int key;
    int code;
  } cases[] = {
      {[](int k) { OnKeyDown(static_cast<unsigned char>(k), 5, 5); },
       [](int k) { OnKeyUp(static_cast<unsigned char>(k), 5, 5); }, 'w', 119},
      {[](int k) { OnKeyDown(static_cast<unsigned char>(k), 5, 5); },
       [](int k) { OnKeyUp(static_cast<unsigned char>(k), 5, 5); }, 'W', 87},
      {[](int k) { OnSpecialKeyDown(k, 0, 0); }, [](int k) { OnSpecialKeyUp(k, 0, 0); }, GLUT_KEY_UP, 356},
      {[](int k) { OnSpecialKeyDown(k, 0, 0); }, [](int k) { OnSpecialKeyUp(k, 0, 0); }, GLUT_KEY_F1, 256},
      {[](int k) { OnSpecialKeyDown(k, 0, 0); }, [](int k) { OnSpecialKeyUp(k, 0, 0); }, 117, 372},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    c.down(c.key);
    EXPECT_EQ(inputState.keyState[c.code], 1);
    EXPECT_TRUE(Input::IsPressed(c.code));
    c.up(c.key);
    EXPECT_EQ(inputState.keyState[c.code], 0);
    EXPECT_FALSE(Input::IsPressed(c.code));
    // back() is the latest event, so each case checks the notification its own press and release
    // produced.
    EXPECT_EQ(pressedCodes.back(), c.code);
    EXPECT_EQ(releasedCodes.back(), c.code);
  }
}

TEST_F(InputTest, ShiftedLetterIsADifferentCode) {
  OnKeyDown('W', 0, 0);
  EXPECT_TRUE(Input::IsPressed('W'));
  EXPECT_FALSE(Input::IsPressed('w'));
}

TEST_F(InputTest, SpecialKeysOutsideTheTableAreIgnored) {
  // A snapshot of the whole table; unknown keys must leave every entry unchanged, not just a few.
  unsigned char before[kKeyCodeCount];
  std::memcpy(before, inputState.keyState, sizeof before);
  // Covers an unlisted key just past the highest listed one (117), a large value, zero and a
  // negative one.
  for (int key : {118, 500, 0, -300}) {
    OnSpecialKeyDown(key, 0, 0);
    OnSpecialKeyUp(key, 0, 0);
  }
  EXPECT_EQ(std::memcmp(before, inputState.keyState, sizeof before), 0);
  EXPECT_TRUE(pressedCodes.empty());
}

TEST_F(InputTest, MouseButtonsUseCodes512To514AndIgnoreWheelSteps) {
  // Left maps to 512 and right to 514, leaving 513 for the middle button, which is not pressed
  // here.
  OnMouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
  OnMouseButton(GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 0);
  EXPECT_TRUE(Input::IsPressed(512));
  EXPECT_FALSE(Input::IsPressed(513));
  EXPECT_TRUE(Input::IsPressed(514));
  EXPECT_EQ(pressedCodes, (std::vector<int>{512, 514}));

  // GLUT reports wheel steps as buttons 3 and 4; these, like -1, must neither set a code nor
  // notify.
  for (int wheel : {3, 4, -1}) OnMouseButton(wheel, GLUT_DOWN, 0, 0);
  EXPECT_EQ(pressedCodes.size(), 2u);

  OnMouseButton(GLUT_LEFT_BUTTON, GLUT_UP, 0, 0);
  EXPECT_FALSE(Input::IsPressed(512));
  EXPECT_EQ(releasedCodes, (std::vector<int>{512}));
}

TEST_F(InputTest, CodesOutsideTheTablesAreNotPressed) {
  // With every entry set, only the range check inside IsPressed can return false for these codes.
  std::memset(inputState.keyState, 1, sizeof inputState.keyState);
  std::memset(inputState.mouseButtonState, 1, sizeof inputState.mouseButtonState);
  // Codes just below and above the key table (-1, 373), on either side of the mouse codes (511,
  // 515), and one far out of range.
  for (int code : {-1, 373, 511, 515, 1 << 30}) EXPECT_FALSE(Input::IsPressed(code)) << code;
}

TEST_F(InputTest, MouseMoveStoresNormalisedPositionAndReportsTheChange) {
  // Pixel (0, 0) of 800 by 600 maps to x = 0 / 800 * 2 - 1 = -1 and y = 1 - 0 / 600 * 2 = 1, and
  // the move reports (-1, 1) from the reset position (0, 0).
  OnMouseMove(0, 0);
  EXPECT_EQ(inputState.mousePosition.x, -1.0f);
  EXPECT_EQ(inputState.mousePosition.y, 1.0f);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, -1.0f);
  EXPECT_EQ(moves[0].y, 1.0f);

  OnMouseMove(400, 300);
  EXPECT_EQ(inputState.mousePosition.x, 0.0f);
  EXPECT_EQ(inputState.mousePosition.y, 0.0f);
  // Going from (-1, 1) to (0, 0) reports a change of (1, -1).
  EXPECT_EQ(moves[1].x, 1.0f);
  EXPECT_EQ(moves[1].y, -1.0f);
}

}  // namespace
}  // namespace Qel
