/*
 * Keeps the one WindowMetrics instance in step with the size freeglut reports, updating the
 * viewport and the aspect alongside.
 */
#include "engine/window/window_metrics.h"

#include <GL/glew.h>

namespace Qel {

WindowMetrics windowMetrics;

void OnReshape(int width, int height) {
  windowMetrics.windowWidth = width;
  windowMetrics.windowHeight = height;
  glViewport(0, 0, width, height);
  if (height != 0) windowMetrics.windowAspect = static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace Qel
