#pragma once
// Size of the window's client area, kept current by OnReshape. Everything
// built before the main loop sees the provisional values Window::Init sets.

namespace Qel {

struct WindowMetrics {
  int windowWidth = 800;
  int windowHeight = 600;
  float windowAspect = 4.0f / 3.0f;  // windowWidth / windowHeight as of the last reshape
  int windowId = 0;                  // identifier from glutCreateWindow; 0 until then
};

extern WindowMetrics windowMetrics;

// freeglut reshape callback: stores the size, sets the viewport and the aspect.
// A height of 0 (a minimised window) keeps the previous aspect.
void OnReshape(int width, int height);

}  // namespace Qel
