#pragma once
#include "engine/window/engine_context.h"

namespace Qel::Window {

// Brings up freeglut, opens the "Vaporvale" window with an OpenGL 3.3
// forward-compatible context, loads the entry points through GLEW, sets the
// fixed depth and culling state and registers the display callback and
// Engine::Shutdown as the close callback. `cleanup` becomes the engine's
// cleanupCallback. Failures are logged and start-up carries on.
void Init(Engine::Callback cleanup, Engine::Callback display);

}  // namespace Qel::Window
