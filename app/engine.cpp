#include "app/engine.h"

#include <GL/freeglut.h>

#include <cstdint>
#include <ctime>
#include <thread>

#include "app/frame_loop.h"
#include "demo/procedural/random_generator.h"
#include "demo/scene/scene.h"
#include "engine/window/engine_context.h"
#include "engine/window/window.h"
#include "engine/window/window_metrics.h"

namespace Qel::Engine {
namespace {

bool hasShutDown = false;

}  // namespace

void Init() {
  Window::Init(SceneTearDown, SceneFrame);
  RandomGenerator::Seed(static_cast<std::uint32_t>(std::time(nullptr)));
  glutReshapeFunc(OnReshape);
  tickFunction = nullptr;
  updateThread = new std::thread(UpdateThreadMain);
}

void Shutdown() {
  if (hasShutDown) return;
  hasShutDown = true;

  activeCamera = nullptr;
  cleanupCallback();

  // Nothing sets a tick function, so the update thread ended right after it
  // started; joining it here only reclaims the thread object.
  tickFunction = nullptr;
  updateThread->join();
  delete updateThread;
  updateThread = nullptr;
}

}  // namespace Qel::Engine
