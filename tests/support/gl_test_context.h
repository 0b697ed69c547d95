#pragma once
// One OpenGL 3.3 forward-compatible context per test binary, opened in the
// X display named by DISPLAY (Xvfb on machines without a GPU). Link
// gl_test_main instead of gtest_main: it opens the context before the tests
// and skips them all when there is no display.

namespace Qel::Test {

// True once the context is current and GLEW is loaded.
bool HasGLContext();

// Opens the window and context with the engine's own depth and culling state,
// loads GLEW and installs the call hooks. Returns false without a display.
bool OpenGLTestContext();

}  // namespace Qel::Test
