#include "app/frame_loop.h"

#include <GL/freeglut.h>

#include <chrono>
#include <thread>

#include "app/frame_timing.h"
#include "engine/core/stopwatch.h"
#include "engine/window/engine_context.h"

namespace Qel {

void RedrawTimer(int /*value*/) {
  Stopwatch stopwatch;
  stopwatch.Lap();
  glutPostRedisplay();
  glutSwapBuffers();  // presents the image drawn after the previous redisplay request
  glutTimerFunc(static_cast<unsigned>(RedrawDelayMs(stopwatch.Lap())), RedrawTimer, 0);
}

void UpdateThreadMain() {
  Stopwatch stopwatch;
  for (;;) {
    // Call exactly the function that was tested, even if it is cleared meanwhile.
    const Engine::Callback tick = Engine::tickFunction;
    if (tick == nullptr) return;
    stopwatch.Lap();
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(UpdatePauseMs(stopwatch.Lap())));
  }
}

}  // namespace Qel
