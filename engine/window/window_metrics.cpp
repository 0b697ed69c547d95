#include "engine/window/window_metrics.h"

#include <GL/glew.h>

namespace Qel {

int windowWidth = 800;
int windowHeight = 600;
float windowAspect = 4.0f / 3.0f;
int windowId = 0;

void OnReshape(int width, int height) {
  windowWidth = width;
  windowHeight = height;
  glViewport(0, 0, width, height);
  if (height != 0) windowAspect = static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace Qel
