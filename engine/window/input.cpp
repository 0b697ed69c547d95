/*
 * Routes freeglut keyboard, special key, mouse button and motion callbacks into the shared input
 * state and its optional listeners. Characters index the key table directly, and special keys are
 * shifted above them. Mouse buttons have their own table but reach the listeners as codes past the
 * keys, and IsPressed reads back through the same ranges. Nothing is recorded until
 * RegisterHandlers has installed the callbacks.
 */
#include "engine/window/input.h"

#include <GL/freeglut.h>

#include "engine/window/window_metrics.h"

namespace Qel {

static_assert(kLeftArrowCode == GLUT_KEY_LEFT + kSpecialKeyCodeOffset && kUpArrowCode == GLUT_KEY_UP + kSpecialKeyCodeOffset &&
                  kRightArrowCode == GLUT_KEY_RIGHT + kSpecialKeyCodeOffset &&
                  kDownArrowCode == GLUT_KEY_DOWN + kSpecialKeyCodeOffset,
              "arrow key codes are freeglut's special key values + 255");

InputState inputState;

namespace {

// Special keys map to 256-372; anything else would alias a character code
// or fall outside the table, so it is ignored.
bool IsSpecialKeyCode(int code) { return code >= kFirstSpecialKeyCode && code < kKeyCodeCount; }

}  // namespace

void OnKeyDown(unsigned char key, int /*x*/, int /*y*/) {
  // An unsigned char is 0 to 255, so it always lies within the key table.
  inputState.keyState[key] = 1;
  if (inputState.keyPressListener != nullptr) inputState.keyPressListener(key);
}

void OnKeyUp(unsigned char key, int /*x*/, int /*y*/) {
  inputState.keyState[key] = 0;
  if (inputState.keyReleaseListener != nullptr) inputState.keyReleaseListener(key);
}

void OnSpecialKeyDown(int key, int /*x*/, int /*y*/) {
  const int code = key + kSpecialKeyCodeOffset;
  // Out-of-range special keys are dropped before any table write or listener call.
  if (!IsSpecialKeyCode(code)) return;
  inputState.keyState[code] = 1;
  if (inputState.keyPressListener != nullptr) inputState.keyPressListener(code);
}

void OnSpecialKeyUp(int key, int /*x*/, int /*y*/) {
  const int code = key + kSpecialKeyCodeOffset;
  if (!IsSpecialKeyCode(code)) return;
  inputState.keyState[code] = 0;
  if (inputState.keyReleaseListener != nullptr) inputState.keyReleaseListener(code);
}

void OnMouseButton(int button, int state, int /*x*/, int /*y*/) {
  // Buttons outside the table are ignored entirely, listeners included.
  if (button < 0 || button >= kMouseButtonCount) return;
  // Any state other than GLUT_DOWN counts as a release.
  const bool pressed = state == GLUT_DOWN;
  inputState.mouseButtonState[button] = pressed ? 1 : 0;
  const int code = kFirstMouseButtonCode + button;
  if (pressed) {
    if (inputState.keyPressListener != nullptr) inputState.keyPressListener(code);
  } else if (inputState.keyReleaseListener != nullptr) {
    inputState.keyReleaseListener(code);
  }
}

void OnMouseMove(int x, int y) {
  // Maps pixels to -1..1 with y pointing up. Example: x 400 in an 800-wide window gives 0; y 0
  // gives 1.
  const float nx = static_cast<float>(x) * 2.0f / static_cast<float>(windowMetrics.windowWidth) - 1.0f;
  const float ny = 1.0f - static_cast<float>(y) * 2.0f / static_cast<float>(windowMetrics.windowHeight);
  // The deltas are taken against the previous stored position, so the first move measures from the
  // initial value.
  const float dx = nx - inputState.mousePosition.x;
  const float dy = ny - inputState.mousePosition.y;
  inputState.mousePosition = {nx, ny};
  if (inputState.mouseMoveListener != nullptr) inputState.mouseMoveListener(dx, dy);
}

namespace Input {

bool IsPressed(int code) {
  // Key codes are checked first; mouse codes lie past the key table.
  if (code >= 0 && code < kKeyCodeCount) return inputState.keyState[code] != 0;
  const int button = code - kFirstMouseButtonCode;
  if (button >= 0 && button < kMouseButtonCount) return inputState.mouseButtonState[button] != 0;
  return false;
}

void RegisterHandlers() {
  glutKeyboardFunc(OnKeyDown);
  glutSpecialFunc(OnSpecialKeyDown);
  glutKeyboardUpFunc(OnKeyUp);
  glutSpecialUpFunc(OnSpecialKeyUp);
  glutMouseFunc(OnMouseButton);
  glutMotionFunc(OnMouseMove);
  // Registered for both motion callbacks, so moves with and without a held button update the
  // position.
  glutPassiveMotionFunc(OnMouseMove);
}

}  // namespace Input
}  // namespace Qel
