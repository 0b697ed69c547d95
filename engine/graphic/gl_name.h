#pragma once
// The one way to own an OpenGL name. A GLName holds one name of one kind,
// cannot be copied, hands the name on when moved, and deletes it exactly
// once: when it goes or on Reset. Each kind's deleter also tells the state
// cache that the name is gone, so no cached binding outlives its object.
#include <GL/glew.h>

#include <utility>

namespace Qel {

template <void (*DeleteName)(GLuint)>
class GLName {
 public:
  GLName() = default;
  explicit GLName(GLuint name) : id(name) {}
  ~GLName() { Reset(); }
  GLName(const GLName&) = delete;
  GLName& operator=(const GLName&) = delete;
  GLName(GLName&& other) noexcept : id(std::exchange(other.id, 0)) {}
  GLName& operator=(GLName&& other) noexcept {
    if (this != &other) {
      Reset();
      id = std::exchange(other.id, 0);
    }
    return *this;
  }

  GLuint Id() const { return id; }

  // Deletes the name now; does nothing when there is none. The deleter still
  // finds the name here, so the cache can tell which entry it was.
  void Reset() {
    if (id == 0) return;
    DeleteName(id);
    id = 0;
  }

 private:
  GLuint id = 0;
};

// Deleters, one per kind of name.
void DeleteProgramName(GLuint name);
void DeleteShaderName(GLuint name);
void DeleteTextureName(GLuint name);
void DeleteBufferName(GLuint name);
void DeleteVertexArrayName(GLuint name);
void DeleteFramebufferName(GLuint name);
void DeleteSamplerName(GLuint name);

using ProgramName = GLName<DeleteProgramName>;
using ShaderName = GLName<DeleteShaderName>;
using TextureName = GLName<DeleteTextureName>;
using BufferName = GLName<DeleteBufferName>;
using VertexArrayName = GLName<DeleteVertexArrayName>;
using FramebufferName = GLName<DeleteFramebufferName>;
using SamplerName = GLName<DeleteSamplerName>;

// Generates one name of a kind whose glGen* function takes a count and an
// array, for example GenerateName<TextureName>(glGenTextures).
template <typename Name, typename Generate>
Name GenerateName(Generate generate) {
  GLuint name = 0;
  generate(1, &name);
  return Name(name);
}

}  // namespace Qel
