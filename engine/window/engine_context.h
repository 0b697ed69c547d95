#pragma once
// Process-wide engine context shared by the frame loop, the window, the
// camera and the scene. Plain variables, zero at load, touched only by the
// main thread (the update thread reads tickFunction).
#include <thread>

namespace Qel {

class FreeCamera;

namespace Engine {

using Callback = void (*)();

extern Callback cleanupCallback;   // set by Window::Init; called by Engine::Shutdown
extern FreeCamera* activeCamera;   // non-owning; the most recently constructed camera
extern Callback tickFunction;      // per-tick work of the update thread; never set here
extern std::thread* updateThread;  // started by Engine::Init

}  // namespace Engine
}  // namespace Qel
