/*
 * Prints a formatted message and the GLU text of one pending OpenGL error to stderr, or nothing
 * when none is pending.
 */
#include "engine/core/gl_error_log.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdarg>
#include <cstdio>

#include "engine/core/log.h"

namespace Qel {

void LogGLError(const char* format, ...) {
  // Reading the code clears that one flag, so any further pending error waits for the next call.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  char line[kLogLineBufferSize];
  va_list args;
  va_start(args, format);
  FormatLogLine(line, "Error: ", format, args);
  va_end(args);
  std::fprintf(stderr, "%s: %s\n", line, reinterpret_cast<const char*>(gluErrorString(error)));
}

}  // namespace Qel
