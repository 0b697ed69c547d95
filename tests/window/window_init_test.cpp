// Window::Init on a real display: the context and the fixed state it leaves,
// and a fatal error leaving a running main loop.
#include "engine/window/window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/window/engine_context.h"
#include "engine/window/window_metrics.h"
#include "tests/support/gl_query.h"

namespace Qel {
namespace {

void DoNothing() {}
void Cleanup() {}

using Test::GetInteger;

// Opens the window unless freeglut is already running one; leaving the main
// loop shuts freeglut down, so a later test opens a new window.
class WindowInitTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
    if (glutGet(GLUT_INIT_STATE) != 0) return;
    testing::internal::CaptureStdout();
    Window::Init(Cleanup, DoNothing, DoNothing);
    initOutput = testing::internal::GetCapturedStdout();
  }

  std::string initOutput;
};

TEST_F(WindowInitTest, OpensAForwardCompatible33ContextWithDepthTestAndBackFaceCulling) {
  EXPECT_GE(windowMetrics.windowId, 1);
  EXPECT_EQ(Engine::context.cleanupCallback, &Cleanup);
  EXPECT_GE(GetInteger(GL_MAJOR_VERSION) * 10 + GetInteger(GL_MINOR_VERSION), 33);
  EXPECT_NE(GetInteger(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT, 0);
  EXPECT_EQ(initOutput.rfind("Info: OpenGL Max Version: ", 0), 0u) << initOutput;

  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(GetInteger(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(GetInteger(GL_FRONT_FACE), GL_CCW);
  GLfloat clearColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  for (const GLfloat component : clearColour) EXPECT_EQ(component, 0.0f);

  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_TRUE(doubleBuffered);
  GLint depthBits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
  EXPECT_GT(depthBits, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

bool stoppedByTheBackstop = false;

TEST_F(WindowInitTest, LogFatalLeavesARunningMainLoop) {
  glutTimerFunc(10, [](int) { LogFatal("[WindowInitTest] stop"); }, 0);
  // Should the fatal error not stop the loop, this does, and the test fails.
  glutTimerFunc(10000, [](int) {
    stoppedByTheBackstop = true;
    glutLeaveMainLoop();
  }, 0);
  testing::internal::CaptureStderr();
  glutMainLoop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Error: [WindowInitTest] stop\n");
  EXPECT_FALSE(stoppedByTheBackstop);
}

}  // namespace
}  // namespace Qel
