#pragma once
#include "engine/window/engine_context.h"

namespace Qel::Window {

// Brings up freeglut, makes a lost window or display end the process at once
// (window_loss.h), opens the "Vaporvale" window with an OpenGL 3.3
// forward-compatible context, loads the entry points through GLEW, sets the
// fixed depth and culling state and registers the display and close
// callbacks (the close callback is the engine's shutdown, which lives above
// the window). `cleanup` becomes the engine's cleanupCallback. A fatal error
// from now on leaves the main loop. Failures are logged and start-up carries on.
void Init(Engine::Callback cleanup, Engine::Callback display, Engine::Callback close);

// Closes the window the way its close button does: freeglut calls the close
// callback with the context current, destroys the window, and the main loop
// returns once it has no window left. Does nothing without a window.
void Close();

}  // namespace Qel::Window
