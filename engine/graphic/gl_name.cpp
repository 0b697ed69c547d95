#include "engine/graphic/gl_name.h"

#include "engine/graphic/render_state.h"

namespace Qel {

void DeleteProgramName(GLuint name) {
  // A program stays alive while it is current, so none is left current; the
  // cache is told, so its next UseShader binds again.
  RenderState::UnbindShader();
  glDeleteProgram(name);
}

void DeleteShaderName(GLuint name) { glDeleteShader(name); }

void DeleteTextureName(GLuint name) {
  glDeleteTextures(1, &name);
  RenderState::ForgetTexture(name);
}

void DeleteBufferName(GLuint name) {
  glDeleteBuffers(1, &name);
  RenderState::ForgetBuffer(name);
}

// The cache holds no vertex array or framebuffer binding.
void DeleteVertexArrayName(GLuint name) { glDeleteVertexArrays(1, &name); }

void DeleteFramebufferName(GLuint name) { glDeleteFramebuffers(1, &name); }

void DeleteSamplerName(GLuint name) {
  glDeleteSamplers(1, &name);
  RenderState::ForgetSampler(name);
}

}  // namespace Qel
