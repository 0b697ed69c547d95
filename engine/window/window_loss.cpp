#include "engine/window/window_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "engine/core/log.h"

namespace Qel::Window {
namespace {

// The status of an end forced by the X server: the program did not finish
// on its own terms.
constexpr int kLostWindowStatus = 1;

// The window or the whole connection is gone, and with it the drawable the
// OpenGL context draws to; nothing is left to save. _exit skips the static
// destructors and freeglut's exit handler, which would release the shader
// stages twice and make OpenGL calls for a window that no longer exists.
[[noreturn]] void EndNow() {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(kLostWindowStatus);
}

// Xlib's default ends the process on any protocol error as well; the one
// the program meets in practice is its window destroyed by another client.
int OnProtocolError(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    LogError("[Window::OnProtocolError] The window was destroyed by another program (%s); ending.", text);
  } else {
    LogError("[Window::OnProtocolError] The X server refused request %d (%s); ending.",
             error->request_code, text);
  }
  EndNow();
}

// Called once the connection to the X server is broken (the server ended or
// the network failed); Xlib does not let the program go on after it.
int OnDisplayLost(Display* /*display*/) {
  LogError("[Window::OnDisplayLost] The connection to the X display was lost; ending.");
  EndNow();
}

}  // namespace

void EndOnWindowLoss() {
  XSetErrorHandler(OnProtocolError);
  XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace Qel::Window
