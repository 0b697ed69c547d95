#include <GL/freeglut.h>

#include <cstdio>

#include "app/controls.h"
#include "app/engine.h"
#include "app/frame_loop.h"
#include "demo/scene/scene.h"

int main() {
  // Diagnostics are read while the program runs, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  Qel::SceneSetUp(Qel::Engine::Init);
  Qel::Controls::LogControls();
  glutTimerFunc(1, Qel::RedrawTimer, 0);
  glutMainLoop();  // returns once the window has been closed
  return 0;
}
