#pragma once
// Input state tables. freeglut's callbacks write pressed flags that the camera
// and the scene poll once per frame. Keys, special keys and mouse buttons
// share one code space:
//   0-255    the character byte as typed ('w' 119, 'W' 87, '+' 43)
//   256-372  a freeglut special key: GLUT_KEY_* + 255 (Left 355, Up 356)
//   512-514  mouse button 0 (left), 1 (middle), 2 (right)

namespace Qel {

inline constexpr int kKeyCodeCount = 373;
inline constexpr int kSpecialKeyCodeOffset = 255;
inline constexpr int kFirstSpecialKeyCode = 256;
inline constexpr int kMouseButtonCount = 3;
inline constexpr int kFirstMouseButtonCode = 512;

// The arrow keys' codes: GLUT_KEY_LEFT, _UP, _RIGHT, _DOWN (100-103) + 255.
inline constexpr int kLeftArrowCode = 355;
inline constexpr int kUpArrowCode = 356;
inline constexpr int kRightArrowCode = 357;
inline constexpr int kDownArrowCode = 358;

struct MousePosition {
  float x = 0.0f;  // -1 at the left edge, +1 at the right edge
  float y = 0.0f;  // +1 at the top edge, -1 at the bottom edge
};

struct InputState {
  unsigned char keyState[kKeyCodeCount] = {};              // 1 while down
  unsigned char mouseButtonState[kMouseButtonCount] = {};  // 1 while down
  MousePosition mousePosition;
  // Optional hooks that receive the events as they happen; null by default.
  void (*keyPressListener)(int code) = nullptr;
  void (*keyReleaseListener)(int code) = nullptr;
  void (*mouseMoveListener)(float dx, float dy) = nullptr;
};

extern InputState inputState;

void OnKeyDown(unsigned char key, int x, int y);
void OnKeyUp(unsigned char key, int x, int y);
void OnSpecialKeyDown(int key, int x, int y);
void OnSpecialKeyUp(int key, int x, int y);
// Buttons above 2 (wheel steps) and below 0 are ignored.
void OnMouseButton(int button, int state, int x, int y);
void OnMouseMove(int x, int y);

namespace Input {

// True while the key or button with that code is down; false for any code
// outside the tables.
bool IsPressed(int code);

// Registers the handlers with freeglut: keyboard, special, keyboard up,
// special up, mouse, motion and passive motion, in that order.
void RegisterHandlers();

}  // namespace Input
}  // namespace Qel
