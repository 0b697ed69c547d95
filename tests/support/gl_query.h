#pragma once
// One-value OpenGL state queries for test expectations.
#include <GL/glew.h>

namespace Qel::Test {

inline GLint GetInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace Qel::Test
