#pragma once
// One compiled OpenGL shader stage, shared by name through the resource
// registry. It is made from GLSL text (any string containing "#version") or
// from the path of a file holding it; the text passes through the directive
// expansion before compiling.
#include <GL/glew.h>

#include <cstddef>

#include "engine/graphic/gl_name.h"
#include "engine/graphic/resource.h"

namespace Qel::Graphic::Effect {

class SingleShader : public ResourceManager::Resource {
 public:
  // Never fails outright: on failure the stage exists without a shader object, or,
  // after a compile failure, with the shader object that failed.
  SingleShader(const char* sourceOrPath, GLenum type);

  int GetResourceType() const override { return 1; }

  // Expands, creates, compiles and reports under the source's "#name" line,
  // or under displayName when it has none.
  void LoadShaderDirect(const char* source, GLenum type, const char* displayName);

  GLuint ShaderId() const { return shader.Id(); }  // 0 when there is no shader object

 private:
  ShaderName shader;
};

// Shader files larger than this are refused rather than read into memory.
inline constexpr std::size_t kMaxShaderFileSize = std::size_t{16} << 20;

// Reads a whole shader file as bytes into a new NUL-terminated malloc'ed
// block. Reports and returns null when the path cannot be opened, is no
// regular file (a directory, a device, a FIFO), is larger than
// kMaxShaderFileSize, cannot be read fully, or the block cannot be allocated.
char* ReadShaderFile(const char* path);

}  // namespace Qel::Graphic::Effect
