#include "engine/window/window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include "engine/core/gl_error_log.h"
#include "engine/core/log.h"
#include "engine/window/window_loss.h"
#include "engine/window/window_metrics.h"

namespace Qel::Window {
namespace {

// The size asked of freeglut. Until the first reshape reports the real client
// area, the metrics hold twice (half the requested size minus the border).
constexpr int kRequestedWidth = 1920;
constexpr int kRequestedHeight = 1080;
static_assert(kRequestedWidth / 2 == 960 && kRequestedHeight / 2 == 540);

// A fatal error stops the main loop; the program carries on to its end.
void LeaveMainLoop() {
  // freeglut terminates the process when asked to leave before glutInit or
  // after it has shut down; then there is no loop to leave anyway.
  if (glutGet(GLUT_INIT_STATE)) glutLeaveMainLoop();
}

}  // namespace

void Init(Engine::Callback cleanup, Engine::Callback display, Engine::Callback close) {
  SetFatalErrorHandler(LeaveMainLoop);
  // Command-line arguments are deliberately not passed on: the program has no options.
  int argumentCount = 0;
  glutInit(&argumentCount, nullptr);
  EndOnWindowLoss();
  glutInitContextVersion(3, 3);
  glutInitContextFlags(GLUT_FORWARD_COMPATIBLE);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_MULTISAMPLE);
  glutInitWindowSize(kRequestedWidth, kRequestedHeight);
  windowMetrics.windowId = glutCreateWindow("Vaporvale");
  windowMetrics.windowWidth = (kRequestedWidth / 2 - glutGet(GLUT_WINDOW_BORDER_WIDTH)) * 2;
  windowMetrics.windowHeight = (kRequestedHeight / 2 - glutGet(GLUT_WINDOW_BORDER_WIDTH)) * 2;
  if (windowMetrics.windowId < 1) LogFatal("[Window::Init] Could not create a new rendering window.");
  glutSetCursor(GLUT_CURSOR_LEFT_ARROW);

  glewExperimental = GL_TRUE;
  const GLenum glewResult = glewInit();
  if (glewResult != GLEW_OK) {
    LogFatal("%s", reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
  } else {
    glGetError();  // the loader can leave an error flag behind
  }
  LogInfo("OpenGL Max Version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  LogGLError("[Window::Init] Could not set OpenGL depth testing options");
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  LogGLError("[Window::Init] Could not set OpenGL culling options");

  glutDisplayFunc(display);
  glutCloseFunc(close);
  Engine::context.cleanupCallback = cleanup;
}

void Close() {
  // freeglut terminates the process when called before glutInit or after
  // its main loop has shut it down; a window already destroyed is ignored.
  if (windowMetrics.windowId > 0 && glutGet(GLUT_INIT_STATE)) glutDestroyWindow(windowMetrics.windowId);
}

}  // namespace Qel::Window
