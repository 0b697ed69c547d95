/*
 * Opens one freeglut window with an OpenGL 3.3 context, loads GLEW, sets the depth and culling
 * state the engine expects, and then installs the call hooks. contextReady makes later calls
 * return at once.
 */
#include "tests/support/gl_test_context.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdlib>

#include "tests/support/gl_call_log.h"

namespace Qel::Test {
namespace {

bool contextReady = false;

}  // namespace

bool HasGLContext() { return contextReady; }

bool OpenGLTestContext() {
  if (contextReady) return true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;

  int argumentCount = 0;
  glutInit(&argumentCount, nullptr);
  glutInitContextVersion(3, 3);
  glutInitContextFlags(GLUT_FORWARD_COMPATIBLE);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(320, 240);
  if (glutCreateWindow("Vaporvale GL test") < 1) return false;
  // A forward-compatible core context needs this for GLEW to load its entry points.
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) return false;
  // Discards any error left by GLEW's loading, so tests start with none.
  glGetError();

  // The state the engine's window leaves behind, which the state cache assumes.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);

  // This must follow glewInit, whose function pointers the hooks replace.
  InstallGLCallHooks();
  contextReady = true;
  return true;
}

}  // namespace Qel::Test
