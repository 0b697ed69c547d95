#include "engine/window/input.h"

#include <GL/freeglut.h>

#include "engine/window/window_metrics.h"

namespace Qel {

unsigned char keyState[kKeyCodeCount] = {};
unsigned char mouseButtonState[kMouseButtonCount] = {};
MousePosition mousePosition;

void (*keyPressListener)(int code) = nullptr;
void (*keyReleaseListener)(int code) = nullptr;
void (*mouseMoveListener)(float dx, float dy) = nullptr;

namespace {

// Special keys map to 256-372; anything else would alias a character code
// or fall outside the table, so it is ignored.
bool IsSpecialKeyCode(int code) { return code >= kFirstSpecialKeyCode && code < kKeyCodeCount; }

}  // namespace

void OnKeyDown(unsigned char key, int /*x*/, int /*y*/) {
  keyState[key] = 1;
  if (keyPressListener != nullptr) keyPressListener(key);
}

void OnKeyUp(unsigned char key, int /*x*/, int /*y*/) {
  keyState[key] = 0;
  if (keyReleaseListener != nullptr) keyReleaseListener(key);
}

void OnSpecialKeyDown(int key, int /*x*/, int /*y*/) {
  const int code = key + kSpecialKeyCodeOffset;
  if (!IsSpecialKeyCode(code)) return;
  keyState[code] = 1;
  if (keyPressListener != nullptr) keyPressListener(code);
}

void OnSpecialKeyUp(int key, int /*x*/, int /*y*/) {
  const int code = key + kSpecialKeyCodeOffset;
  if (!IsSpecialKeyCode(code)) return;
  keyState[code] = 0;
  if (keyReleaseListener != nullptr) keyReleaseListener(code);
}

void OnMouseButton(int button, int state, int /*x*/, int /*y*/) {
  if (button < 0 || button >= kMouseButtonCount) return;
  const bool pressed = state == GLUT_DOWN;
  mouseButtonState[button] = pressed ? 1 : 0;
  const int code = kFirstMouseButtonCode + button;
  if (pressed) {
    if (keyPressListener != nullptr) keyPressListener(code);
  } else if (keyReleaseListener != nullptr) {
    keyReleaseListener(code);
  }
}

void OnMouseMove(int x, int y) {
  const float nx = static_cast<float>(x) * 2.0f / static_cast<float>(windowWidth) - 1.0f;
  const float ny = 1.0f - static_cast<float>(y) * 2.0f / static_cast<float>(windowHeight);
  const float dx = nx - mousePosition.x;
  const float dy = ny - mousePosition.y;
  mousePosition = {nx, ny};
  if (mouseMoveListener != nullptr) mouseMoveListener(dx, dy);
}

namespace Input {

bool IsPressed(int code) {
  if (code >= 0 && code < kKeyCodeCount) return keyState[code] != 0;
  const int button = code - kFirstMouseButtonCode;
  if (button >= 0 && button < kMouseButtonCount) return mouseButtonState[button] != 0;
  return false;
}

void RegisterHandlers() {
  glutKeyboardFunc(OnKeyDown);
  glutSpecialFunc(OnSpecialKeyDown);
  glutKeyboardUpFunc(OnKeyUp);
  glutSpecialUpFunc(OnSpecialKeyUp);
  glutMouseFunc(OnMouseButton);
  glutMotionFunc(OnMouseMove);
  glutPassiveMotionFunc(OnMouseMove);
}

}  // namespace Input
}  // namespace Qel
