#pragma once
// Engine start-up and shutdown. Both live in the application, the only
// layer that sees every engine library and the scene: Init hands Shutdown to
// Window::Init as the window's close callback, and main hands Init to
// SceneSetUp, which runs it as its first step.

namespace Qel::Engine {

// Brings up the window and context and every engine subsystem in a fixed
// order; called once, before any other code touches OpenGL.
void Init();

// Close callback: releases the scene and the engine's OpenGL objects in a
// fixed order while the context is still current. Runs at most once.
void Shutdown();

}  // namespace Qel::Engine
