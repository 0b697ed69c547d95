#include "tests/support/gl_call_log.h"

#include <GL/glew.h>

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace Qel::Test {
namespace {

std::vector<GLCall> calls;
bool recording = false;

template <typename T>
double ToArg(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
  } else {
    return static_cast<double>(value);
  }
}

template <typename... A>
void RecordCall(const char* name, A... args) {
  if (recording) calls.push_back(GLCall{name, {ToArg(args)...}});
}

// Replaces one GLEW function pointer with a forwarder that records the call.
template <typename Fn>
struct GlewHook;

template <typename R, typename... A>
struct GlewHook<R(GLAPIENTRY*)(A...)> {
  using Fn = R(GLAPIENTRY*)(A...);

  template <Fn* Slot>
  static Fn& Original() {
    static Fn original = nullptr;
    return original;
  }

  template <Fn* Slot, const char* Name>
  static R GLAPIENTRY Forward(A... args) {
    RecordCall(Name, args...);
    return Original<Slot>()(args...);
  }

  template <Fn* Slot, const char* Name>
  static void Install() {
    Original<Slot>() = *Slot;
    *Slot = &Forward<Slot, Name>;
  }
};

#define QEL_HOOK_GLEW(function)                                      \
  do {                                                               \
    static constexpr char kName[] = "gl" #function;                   \
    GlewHook<decltype(__glew##function)>::Install<&__glew##function, \
                                                  kName>();          \
  } while (false)

}  // namespace

// OpenGL 1.1 entry points: the test binary links with --wrap=<name>, so the
// engine's calls land in __wrap_<name>, which records and forwards.
#define QEL_WRAP_GL(R, function, params, ...)               \
  extern "C" R __real_##function params;                   \
  extern "C" R __wrap_##function params {                  \
    RecordCall(#function __VA_OPT__(, ) __VA_ARGS__);      \
    return __real_##function(__VA_ARGS__);                 \
  }

QEL_WRAP_GL(void, glEnable, (GLenum cap), cap)
QEL_WRAP_GL(void, glDisable, (GLenum cap), cap)
QEL_WRAP_GL(void, glDepthMask, (GLboolean flag), flag)
QEL_WRAP_GL(void, glBlendFunc, (GLenum source, GLenum destination), source, destination)
QEL_WRAP_GL(void, glPolygonMode, (GLenum face, GLenum mode), face, mode)
QEL_WRAP_GL(void, glBindTexture, (GLenum target, GLuint texture), target, texture)
QEL_WRAP_GL(void, glGenTextures, (GLsizei n, GLuint* textures), n, textures)
QEL_WRAP_GL(void, glDeleteTextures, (GLsizei n, const GLuint* textures), n, textures)
QEL_WRAP_GL(void, glTexParameteri, (GLenum target, GLenum name, GLint value), target, name, value)
QEL_WRAP_GL(void, glTexImage1D,
            (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format,
             GLenum type, const void* pixels),
            target, level, internalFormat, width, border, format, type, pixels)
QEL_WRAP_GL(void, glTexImage2D,
            (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
             GLenum format, GLenum type, const void* pixels),
            target, level, internalFormat, width, height, border, format, type, pixels)
QEL_WRAP_GL(void, glClear, (GLbitfield mask), mask)
QEL_WRAP_GL(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), x, y, width, height)
QEL_WRAP_GL(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), mode, first, count)
QEL_WRAP_GL(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), mode, count,
            type, indices)
QEL_WRAP_GL(void, glFlush, ())

void InstallGLCallHooks() {
  QEL_HOOK_GLEW(ActiveTexture);
  QEL_HOOK_GLEW(UseProgram);
  QEL_HOOK_GLEW(GenSamplers);
  QEL_HOOK_GLEW(DeleteSamplers);
  QEL_HOOK_GLEW(BindSampler);
  QEL_HOOK_GLEW(SamplerParameteri);
  QEL_HOOK_GLEW(GenBuffers);
  QEL_HOOK_GLEW(DeleteBuffers);
  QEL_HOOK_GLEW(BindBuffer);
  QEL_HOOK_GLEW(BindBufferBase);
  QEL_HOOK_GLEW(BufferData);
  QEL_HOOK_GLEW(BufferSubData);
  QEL_HOOK_GLEW(GenVertexArrays);
  QEL_HOOK_GLEW(DeleteVertexArrays);
  QEL_HOOK_GLEW(BindVertexArray);
  QEL_HOOK_GLEW(VertexAttribPointer);
  QEL_HOOK_GLEW(EnableVertexAttribArray);
  QEL_HOOK_GLEW(DisableVertexAttribArray);
  QEL_HOOK_GLEW(GenFramebuffers);
  QEL_HOOK_GLEW(DeleteFramebuffers);
  QEL_HOOK_GLEW(BindFramebuffer);
  QEL_HOOK_GLEW(FramebufferTexture1D);
  QEL_HOOK_GLEW(FramebufferTexture2D);
  QEL_HOOK_GLEW(FramebufferTexture3D);
  QEL_HOOK_GLEW(DrawBuffers);
  QEL_HOOK_GLEW(TexImage3D);
  QEL_HOOK_GLEW(GenerateMipmap);
  QEL_HOOK_GLEW(CreateShader);
  QEL_HOOK_GLEW(ShaderSource);
  QEL_HOOK_GLEW(CompileShader);
  QEL_HOOK_GLEW(DeleteShader);
  QEL_HOOK_GLEW(CreateProgram);
  QEL_HOOK_GLEW(AttachShader);
  QEL_HOOK_GLEW(LinkProgram);
  QEL_HOOK_GLEW(DeleteProgram);
  QEL_HOOK_GLEW(GetUniformBlockIndex);
  QEL_HOOK_GLEW(UniformBlockBinding);
  QEL_HOOK_GLEW(GetUniformLocation);
  QEL_HOOK_GLEW(Uniform1i);
  QEL_HOOK_GLEW(Uniform2f);
  QEL_HOOK_GLEW(Uniform3f);
  QEL_HOOK_GLEW(Uniform2fv);
  QEL_HOOK_GLEW(Uniform3fv);
  QEL_HOOK_GLEW(Uniform4fv);
}

GLCallLog::GLCallLog() {
  assert(!recording && "only one GLCallLog may record at a time");
  calls.clear();
  recording = true;
}

GLCallLog::~GLCallLog() {
  recording = false;
  calls.clear();
}

const std::vector<GLCall>& GLCallLog::Calls() const { return calls; }

int GLCallLog::Count(std::string_view name) const {
  int count = 0;
  for (const GLCall& call : calls) count += call.name == name ? 1 : 0;
  return count;
}

std::vector<GLCall> GLCallLog::Named(std::string_view name) const {
  std::vector<GLCall> named;
  for (const GLCall& call : calls) {
    if (call.name == name) named.push_back(call);
  }
  return named;
}

std::vector<std::string> GLCallLog::Names() const {
  std::vector<std::string> names;
  for (const GLCall& call : calls) names.push_back(call.name);
  return names;
}

void GLCallLog::Clear() { calls.clear(); }

}  // namespace Qel::Test
