#pragma once
// Engine start-up and shutdown. Both are defined by the application, which
// links every engine library: Window::Init registers Shutdown as the
// window's close callback and the scene calls Init as its first step.

namespace Qel::Engine {

// Brings up the window and context and every engine subsystem in a fixed
// order; called once, before any other code touches OpenGL.
void Init();

// Close callback: releases the scene and the engine's OpenGL objects in a
// fixed order while the context is still current. Runs at most once.
void Shutdown();

}  // namespace Qel::Engine
