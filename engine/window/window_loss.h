#pragma once
// What happens when the window or the X display goes away under the program:
// another program destroys the window (as `xdotool windowclose` does) or the
// X server ends. Xlib's own handlers would call exit, which runs the static
// destructors and then freeglut's exit handler, whose close callback
// releases the same objects a second time. These handlers print one line
// that says what happened and end the process at once instead.

namespace Qel::Window {

// Replaces Xlib's protocol and connection error handlers for the whole
// process. Called by Window::Init once freeglut has opened the display.
void EndOnWindowLoss();

}  // namespace Qel::Window
