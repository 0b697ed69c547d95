/*
 * Keeps the one process-wide Cache in step with the context: each setter returns early when the
 * cache already holds the value, otherwise updates the cache and makes the single GL call.
 * Per-unit texture and sampler tables are indexed by unit number and guarded by UnitInRange. Until
 * InitTextureUnits runs, every sampler name in the cache is 0, so binding a sampler number binds
 * no sampler object. The Forget functions let deleting code clear stale names without GL calls,
 * and ResetBindings returns textures, buffers and program to zero.
 */
#include "engine/graphic/render_state.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/graphic/shader.h"
#include "engine/graphic/texture.h"

namespace Qel::RenderState {
namespace {

Cache cache;

struct SamplerFilter {
  GLint minification;
  GLint magnification;
};

// Sampler k uses filter pair k / 3 and wrap mode k % 3.
constexpr GLint kSamplerWraps[3] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
// Row k / 3 gives the filters: numbers 1 to 3 are point, 4 to 6 bilinear, 7 to 9 trilinear.
// Sampler number 5 is index 4: filters row 1, wrap 4 % 3 = 1, mirrored repeat.
constexpr SamplerFilter kSamplerFilters[3] = {
    {GL_NEAREST, GL_NEAREST},
    {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

// The per-unit tables have kMaxTextureUnits entries: a unit beyond them is
// reported and the call does nothing, in every build.
bool UnitInRange(unsigned unit, const char* caller) {
  // The unit is unsigned, so a negative int passed in arrives as a huge value and fails this test
  // too.
  if (unit < kMaxTextureUnits) return true;
  LogError("[RenderState::%s] Texture unit %u is out of range (0 to %u).", caller, unit, kMaxTextureUnits - 1);
  return false;
}

}  // namespace

const Cache& Current() { return cache; }

unsigned ManagedUnitCount(GLint combinedTextureImageUnits) {
  // Subtracts one and clamps both ways: 48 combined units give min(47, 31) = 31; 16 give 15; 0 or
  // a negative value gives max(-1, 0) = 0.
  return std::min(static_cast<unsigned>(std::max(combinedTextureImageUnits - 1, 0)), kManagedUnitLimit);
}

void SetDepthMask(bool write) {
  if (cache.depthMask == write) return;
  cache.depthMask = write;
  glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void SetBlending(bool enable) {
  if (cache.blending == enable) return;
  cache.blending = enable;
  if (enable) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
}

void SetDepthTest(bool enable) {
  if (cache.depthTest == enable) return;
  cache.depthTest = enable;
  if (enable) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void SetBlendFunc(GLenum source, GLenum destination) {
  if (cache.blendSource == source && cache.blendDestination == destination) return;
  cache.blendSource = source;
  cache.blendDestination = destination;
  glBlendFunc(source, destination);
}

void SetWireframe(bool on) {
  if (cache.wireframe == on) return;
  cache.wireframe = on;
  glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void UseShader(Shader* shader) {
  if (cache.shader == shader) return;
  cache.shader = shader;
  // A null shader makes program 0 current; two nulls compare equal, so repeated nulls cost no
  // call.
  glUseProgram(shader != nullptr ? shader->ProgramId() : 0);
}

void UnbindShader() {
  // Unconditional, unlike UseShader, so the cache is set to null even when it already held a
  // different, now deleted, shader.
  cache.shader = nullptr;
  glUseProgram(0);
}

void SetActiveUnit(unsigned unit) {
  if (!UnitInRange(unit, "SetActiveUnit")) return;
  // Checked after the range test, so an out-of-range unit never reaches activeUnit.
  if (cache.activeUnit == unit) return;
  cache.activeUnit = unit;
  glActiveTexture(GL_TEXTURE0 + unit);
}

void BindTexture(unsigned unit, const Graphic::Material::Texture* texture) {
  if (!UnitInRange(unit, "BindTexture")) return;
  const GLuint name = texture != nullptr ? texture->TextureId() : 0;
  // Only names are compared, so the same name on another target counts as already bound.
  if (cache.texture[unit] == name) return;
  // glBindTexture acts on the active unit, so the unit is selected first; SetActiveUnit skips the
  // call when it is already active.
  SetActiveUnit(unit);
  // A null texture binds name 0 to the 2D target.
  glBindTexture(texture != nullptr ? texture->target : GL_TEXTURE_2D, name);
  cache.texture[unit] = name;
}

void UnbindTexture(unsigned unit, GLenum target) {
  if (!UnitInRange(unit, "UnbindTexture")) return;
  if (cache.texture[unit] == 0) return;
  SetActiveUnit(unit);
  glBindTexture(target, 0);
  cache.texture[unit] = 0;
}

void ForgetTexture(GLuint name) {
  if (name == 0) return;
  for (GLuint& bound : cache.texture) {
    if (bound == name) bound = 0;
  }
}

void BindSampler(unsigned unit, unsigned samplerNumber) {
  if (!UnitInRange(unit, "BindSampler")) return;
  // Zero (NoSampler) up to kSamplerCount is accepted; number n uses samplers[n - 1], so
  // BilinearClamp (6) binds samplers[5].
  if (samplerNumber > kSamplerCount) {
    LogError("[RenderState::BindSampler] Sampler number %u is out of range (0 to %u).", samplerNumber, kSamplerCount);
    return;
  }
  if (cache.sampler[unit] == samplerNumber) return;
  cache.sampler[unit] = samplerNumber;
  glBindSampler(unit, samplerNumber == NoSampler ? 0 : cache.samplers[samplerNumber - 1].Id());
}

void ForgetSampler(GLuint name) {
  // Name 0 matches every slot not yet created, so units holding those numbers are reset too.
  for (unsigned number = 1; number <= kSamplerCount; ++number) {
    if (cache.samplers[number - 1].Id() != name) continue;
    for (unsigned& bound : cache.sampler) {
      if (bound == number) bound = NoSampler;
    }
  }
}

void BindUniformBuffer(GLuint buffer) {
  if (cache.uniformBuffer == buffer) return;
  cache.uniformBuffer = buffer;
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
}

void ForgetBuffer(GLuint name) {
  // Name 0 is ignored because 0 already means no buffer bound.
  if (name != 0 && cache.uniformBuffer == name) cache.uniformBuffer = 0;
}

void InitTextureUnits() {
  GLint combinedUnits = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combinedUnits);
  cache.usableUnitCount = ManagedUnitCount(combinedUnits);

  // One at a time in table order, so that on a fresh context they are named 1 to 9.
  for (SamplerName& sampler : cache.samplers) sampler = GenerateName<SamplerName>(glGenSamplers);

  for (unsigned wrap = 0; wrap < 3; ++wrap) {
    // k steps by three from the wrap index: wrap 1 sets indices 1, 4 and 7, the numbers 2, 5 and
    // 8.
    for (unsigned k = wrap; k < kSamplerCount; k += 3) {
      const GLuint sampler = cache.samplers[k].Id();
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, kSamplerWraps[wrap]);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, kSamplerWraps[wrap]);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, kSamplerWraps[wrap]);
    }
  }
  for (unsigned k = 0; k < kSamplerCount; ++k) {
    // Index 7 takes row 7 / 3 = 2, trilinear minification with linear magnification.
    const SamplerFilter& filter = kSamplerFilters[k / 3];
    glSamplerParameteri(cache.samplers[k].Id(), GL_TEXTURE_MIN_FILTER, filter.minification);
    glSamplerParameteri(cache.samplers[k].Id(), GL_TEXTURE_MAG_FILTER, filter.magnification);
  }
}

void ResetBindings() {
  // Always the 2D target, whatever the texture was: the cached name is all that is known.
  for (unsigned unit = 0; unit < cache.usableUnitCount; ++unit) {
    if (cache.texture[unit] == 0) continue;
    SetActiveUnit(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    cache.texture[unit] = 0;
  }
  // The vertex array and the array and element buffers are not cached, so they are reset without a
  // comparison.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  // The uniform buffer is cached, so the cache is cleared here to match the zero binding just
  // made.
  cache.uniformBuffer = 0;
  cache.shader = nullptr;
  glUseProgram(0);
}

void DeleteSamplers() {
  // In slot order; empty slots are skipped.
  for (SamplerName& sampler : cache.samplers) sampler.Reset();
}

}  // namespace Qel::RenderState
