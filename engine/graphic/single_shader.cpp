#include "engine/graphic/single_shader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/gl_error_log.h"
#include "engine/core/log.h"
#include "engine/graphic/shader_directives.h"

namespace Qel::Graphic::Effect {
namespace {

// Closes a file descriptor when the reading ends, whichever way it ends.
struct OpenFile {
  int descriptor;
  ~OpenFile() { close(descriptor); }
};

std::size_t ReadFully(int descriptor, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(descriptor, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void ReportCompileError(GLuint shaderId, const char* shownName) {
  GLint logLength = 0;
  glGetShaderiv(shaderId, GL_INFO_LOG_LENGTH, &logLength);
  const std::size_t logSize = static_cast<std::size_t>(std::max(logLength, 1));
  auto* log = static_cast<char*>(CheckedAlloc(logSize));
  if (log != nullptr) {
    log[0] = '\0';
    glGetShaderInfoLog(shaderId, static_cast<GLsizei>(logSize), nullptr, log);
  }
  LogError("[SingleShader::LoadShaderDirect] Error in compiling the shader %s\n%s", shownName,
           log != nullptr ? log : "");
  std::free(log);
}

}  // namespace

char* ReadShaderFile(const char* path) {
  // Opened without blocking, so that a FIFO without a writer is refused below
  // instead of stalling the load; regular files are unaffected.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    LogError("[SingleShader::SingleShader] Could not open shader file: %s", path);
    return nullptr;
  }
  const OpenFile file{descriptor};
  struct stat info {};
  if (fstat(file.descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::size_t>(info.st_size) > kMaxShaderFileSize) {
    LogError("[SingleShader::SingleShader] Could not read file %s", path);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  auto* text = static_cast<char*>(std::malloc(size + 1));
  if (text == nullptr) {
    LogOutOfMemory(static_cast<long long>(size));  // the file size, not the block size
    return nullptr;
  }
  if (ReadFully(file.descriptor, text, size) != size) {
    LogError("[SingleShader::SingleShader] Could not read file %s", path);
    std::free(text);
    return nullptr;
  }
  text[size] = '\0';
  return text;
}

SingleShader::SingleShader(const char* sourceOrPath, GLenum type) {
  if (sourceOrPath == nullptr) return;
  if (std::strstr(sourceOrPath, "#version") != nullptr) {
    LoadShaderDirect(sourceOrPath, type, "<Unknown> - direct loaded");
    return;
  }
  char* text = ReadShaderFile(sourceOrPath);
  if (text == nullptr) return;
  LoadShaderDirect(text, type, sourceOrPath);
  std::free(text);
}

void SingleShader::LoadShaderDirect(const char* source, GLenum type, const char* displayName) {
  assert(shader.Id() == 0 && "a SingleShader loads one shader object");
  char* expanded = ExpandDirectives(source);
  // Out of memory, or a shared file that could not be read; reported then:
  // the stage stays empty.
  if (expanded == nullptr) return;
  shader = ShaderName(glCreateShader(type));
  const GLuint shaderId = shader.Id();
  if (shaderId == 0) {
    std::free(expanded);
    LogError("[SingleShader::LoadShaderDirect] Could not create a shader!");
    return;
  }
  glShaderSource(shaderId, 1, &expanded, nullptr);
  glCompileShader(shaderId);
  std::free(expanded);

  GLint status = GL_FALSE;
  glGetShaderiv(shaderId, GL_COMPILE_STATUS, &status);
  // The name comes from the source as given; its "#name" line is a comment
  // in the expanded text.
  char* name = ExtractName(source);
  const char* shownName = name != nullptr ? name : displayName;
  if (status == GL_TRUE) {
    LogInfo("[SingleShader::LoadShaderDirect] Successfully loaded shader: %s", shownName);
  } else {
    // The failed object is kept, so the program using it reports the failure again at link time.
    ReportCompileError(shaderId, shownName);
  }
  std::free(name);
  LogGLError("[SingleShader::LoadShaderDirect] Could not compile a shader");
}

}  // namespace Qel::Graphic::Effect
