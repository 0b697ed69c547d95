#pragma once
// The engine's cache of the OpenGL state that changes during a frame. Every
// setter compares with the cached value and calls OpenGL only on a change.
// There is one cache per process (one context); its values start equal to the
// context's state after Window::Init, so establishing them costs no call.
#include <GL/glew.h>

#include "engine/graphic/gl_name.h"

namespace Qel {

class Shader;
namespace Graphic::Material {
class Texture;
}

// The nine shared sampler objects, addressed by number (0 = no sampler).
enum SamplerState : unsigned {
  NoSampler = 0,
  PointRepeat = 1,
  PointMirror = 2,
  PointClamp = 3,
  BilinearRepeat = 4,
  BilinearMirror = 5,
  BilinearClamp = 6,
  TrilinearRepeat = 7,
  TrilinearMirror = 8,
  TrilinearClamp = 9,
};

namespace RenderState {

inline constexpr unsigned kMaxTextureUnits = 32;
inline constexpr unsigned kManagedUnitLimit = 31;
inline constexpr unsigned kSamplerCount = 9;

// The cached values, readable by tests and diagnostics.
struct Cache {
  bool depthMask = true;
  bool blending = false;
  bool depthTest = true;  // Window::Init enables depth testing directly
  GLenum blendSource = GL_ONE;
  GLenum blendDestination = GL_ZERO;
  bool wireframe = false;
  Shader* shader = nullptr;
  unsigned activeUnit = 0;
  GLuint texture[kMaxTextureUnits] = {};
  unsigned sampler[kMaxTextureUnits] = {};
  GLuint uniformBuffer = 0;
  unsigned usableUnitCount = 0;
  SamplerName samplers[kSamplerCount];  // the sampler objects; name 0 where none
};

const Cache& Current();

void SetDepthMask(bool write);
void SetBlending(bool enable);
void SetDepthTest(bool enable);
void SetBlendFunc(GLenum source, GLenum destination);
void SetWireframe(bool on);
void UseShader(Shader* shader);
// Makes no program current, whatever the cache holds: the cached shader
// becomes null and glUseProgram(0) is called. Deleting a program does this.
void UnbindShader();
void SetActiveUnit(unsigned unit);
// Binds the texture's name on `unit` (name 0 for a null texture).
void BindTexture(unsigned unit, const Graphic::Material::Texture* texture);
void UnbindTexture(unsigned unit, GLenum target);
// Drops a deleted texture name from every unit without calling OpenGL, which
// unbinds deleted textures itself; a recycled name is then bound again.
void ForgetTexture(GLuint name);
void BindSampler(unsigned unit, unsigned samplerNumber);
// Drops a deleted sampler object from every unit it was bound to (OpenGL
// unbinds it itself).
void ForgetSampler(GLuint name);
// Binds `buffer` to GL_UNIFORM_BUFFER unless it is already bound.
void BindUniformBuffer(GLuint buffer);
// Drops a deleted buffer from the cached uniform-buffer binding.
void ForgetBuffer(GLuint name);

// Units managed by ResetBindings: GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS - 1, at most 31.
unsigned ManagedUnitCount(GLint combinedTextureImageUnits);
// Start-up: the managed unit count and the nine sampler objects.
void InitTextureUnits();
// After each frame and at shutdown: unbinds textures, vertex array, buffers and program.
void ResetBindings();
// Shutdown: deletes the sampler objects.
void DeleteSamplers();

}  // namespace RenderState
}  // namespace Qel
