#include "engine/core/log.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Qel {
namespace {

// Formats prefix + message into `line` (kLogLineBufferSize bytes), cutting the
// message when it does not fit. vsnprintf never writes past the given size.
void FormatLine(char* line, const char* prefix, const char* format, va_list args) {
  const int prefixLength = std::snprintf(line, kLogLineBufferSize, "%s", prefix);
  std::vsnprintf(line + prefixLength, kLogLineBufferSize - prefixLength, format, args);
}

// Writes one whole line with a single fprintf.
void PrintLine(std::FILE* stream, const char* prefix, const char* format, va_list args) {
  char line[kLogLineBufferSize];
  FormatLine(line, prefix, format, args);
  std::fprintf(stream, "%s\n", line);
}

}  // namespace

void LogInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(stdout, "Info: ", format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(stderr, "Error: ", format, args);
  va_end(args);
}

void LogGLError(const char* format, ...) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  char line[kLogLineBufferSize];
  va_list args;
  va_start(args, format);
  FormatLine(line, "Error: ", format, args);
  va_end(args);
  std::fprintf(stderr, "%s: %s\n", line, reinterpret_cast<const char*>(gluErrorString(error)));
}

void LogFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(stderr, "Fatal Error: ", format, args);
  va_end(args);
  // freeglut terminates the process when asked to leave before glutInit;
  // before that there is no loop to leave anyway.
  if (glutGet(GLUT_INIT_STATE)) glutLeaveMainLoop();
}

void LogOutOfMemory(long long byteCount) {
  std::fprintf(stderr, "Error: Out of Memory. Could not allocate %lld byte.\n", byteCount);
}

void* CheckedAlloc(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) LogOutOfMemory(static_cast<long long>(size));
  return block;
}

}  // namespace Qel
