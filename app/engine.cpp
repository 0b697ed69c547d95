#include "app/engine.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdint>
#include <ctime>

#include "app/controls.h"
#include "app/update_thread.h"
#include "demo/procedural/random_generator.h"
#include "demo/scene/plane_triangle.h"
#include "demo/scene/scene.h"
#include "engine/graphic/draw_2d.h"
#include "engine/graphic/render_buffer.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_metrics.h"

namespace Qel::Engine {
namespace {

bool hasShutDown = false;

}  // namespace

void Init() {
  Window::Init(SceneTearDown, SceneFrame, Shutdown);
  RegisterShaderDirectives();
  UniformManager::Init();
  RandomGenerator::Seed(static_cast<std::uint32_t>(std::time(nullptr)));
  glutReshapeFunc(OnReshape);
  RenderState::InitTextureUnits();
  Init2DHelpers();
  Input::RegisterHandlers();
  Controls::BindEscapeToClose();
  StartUpdateThread(nullptr);
}

void Shutdown() {
  if (hasShutDown) return;
  hasShutDown = true;

  // The update thread is stopped before anything a tick could use is
  // released. Nothing sets a tick function, so it has long ended and the
  // join only reclaims the thread object.
  StopUpdateThread();

  // No redraw tick may reach the camera the scene is about to delete.
  context.activeCamera = nullptr;
  RenderState::ResetBindings();
  context.cleanupCallback();
  ReleasePlaneTriangle();
  Destroy2DHelpers();
  RenderBuffer::DeleteSharedFramebuffer();
  RenderState::DeleteSamplers();
  UniformManager::Destroy();
  ReleaseShaderDirectives();
}

}  // namespace Qel::Engine
