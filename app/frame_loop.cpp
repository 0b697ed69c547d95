#include "app/frame_loop.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include "app/frame_timing.h"
#include "engine/core/stopwatch.h"
#include "engine/graphic/camera_transformation.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"

namespace Qel {

void RedrawTimer(int /*value*/) {
  // A tick that fires after the window was closed, before the main loop
  // returns, has nothing to draw to (freeglut would exit on the redisplay).
  if (glutGetWindow() == 0) return;
  Stopwatch stopwatch;
  stopwatch.Lap();
  if (Engine::context.activeCamera != nullptr) {
    UpdateTransformation();
    UniformManager::CommitChanges();
  }
  glutPostRedisplay();
  RenderState::ResetBindings();
  glutSwapBuffers();  // presents the image drawn after the previous redisplay request
  glutTimerFunc(static_cast<unsigned>(RedrawDelayMs(stopwatch.Lap())), RedrawTimer, 0);
}

}  // namespace Qel
