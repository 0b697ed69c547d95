/*
 * Binds Esc to closing the window through the shared input state's key press listener, and prints
 * the start-up line that lists the controls.
 */
#include "app/controls.h"

#include "engine/core/log.h"
#include "engine/window/input.h"
#include "engine/window/window.h"

namespace Qel::Controls {
namespace {

constexpr int kEscapeCode = 27;  // the character byte freeglut delivers for Esc

void CloseOnEscape(int code) {
  if (code == kEscapeCode) Window::Close();
}

}  // namespace

// Overwrites any key press listener set before.
void BindEscapeToClose() { inputState.keyPressListener = CloseOnEscape; }

void LogControls() {
  LogInfo("Controls: w s fly forward and back, a d left and right, arrow keys turn and pitch, "
          "+ - time of day, hold f wireframe, Esc quit");
}

}  // namespace Qel::Controls
