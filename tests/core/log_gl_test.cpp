/*
 * Checks that LogGLError writes to stderr only while an OpenGL error is pending, appends the GLU
 * text for that error after a colon, and consumes the error it reports.
 */
#include "engine/core/gl_error_log.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace Qel {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(LogGL, NothingIsPrintedWithoutAPendingError) {
  // Drains any error left by earlier calls, so that only this test's calls decide the output.
  glGetError();
  CaptureStderr();
  LogGLError("[UniformManager::CommitChanges]");
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(LogGL, ErrorLineCarriesTheGluTextAndConsumesTheError) {
  glGetError();
  glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM
  CaptureStderr();
  LogGLError("[Window::Init] Could not set OpenGL %s options", "culling");
  // The first call consumed the pending error, so this one must print nothing.
  LogGLError("printed only while an error is pending");
  EXPECT_EQ(GetCapturedStderr(), "Error: [Window::Init] Could not set OpenGL culling options: invalid enumerant\n");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace Qel
