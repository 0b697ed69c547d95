#pragma once
// Process-wide engine context shared by the frame loop, the window, the
// camera and the scene. Zero at load and touched only by the main thread.
// The update thread keeps its own state in app/update_thread.cpp.

namespace Qel {

class FreeCamera;

namespace Engine {

using Callback = void (*)();

struct Context {
  Callback cleanupCallback = nullptr;  // set by Window::Init; called by Engine::Shutdown
  FreeCamera* activeCamera = nullptr;  // non-owning; the most recently constructed camera
};

extern Context context;

}  // namespace Engine
}  // namespace Qel
