#pragma once
// Size of the window's client area, kept current by OnReshape. Everything
// built before the main loop sees the provisional values Window::Init sets.

namespace Qel {

extern int windowWidth;     // 800 at load
extern int windowHeight;    // 600 at load
extern float windowAspect;  // windowWidth / windowHeight as of the last reshape
extern int windowId;        // identifier from glutCreateWindow; 0 until then

// freeglut reshape callback: stores the size, sets the viewport and the aspect.
// A height of 0 (a minimised window) keeps the previous aspect.
void OnReshape(int width, int height);

}  // namespace Qel
