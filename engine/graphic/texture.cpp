#include "engine/graphic/texture.h"

#include <GL/glu.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/texture_format.h"

namespace Qel::Graphic::Material {
namespace {

// Target by TextureDesc::dimension.
constexpr GLenum kTargets[] = {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};

int HalveExtent(int extent) { return std::max(1, extent >> 1); }

// OpenGL keeps at most one pending flag per kind of error; the bound also
// ends the loop on a lost context, which reports an error on every call.
constexpr int kMaxPendingErrors = 16;

void DiscardPendingErrors() {
  for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

TextureDesc::~TextureDesc() {
  for (int level = 0; level < std::min(levels, kMaxTextureLevels); ++level) std::free(data[level]);
}

bool Texture::Load(const TextureDesc& desc, const char* name) {
  if (desc.dimension < 0 || desc.dimension > 3) {
    LogError("[Texture::Load] Dimension %d is out of range (0 to 3): %s", desc.dimension, name);
    return false;
  }
  assert(desc.levels <= kMaxTextureLevels && "a texture has at most 14 levels");
  width = desc.width;
  height = desc.height;
  depth = desc.depth;
  format = desc.format;
  componentSize = desc.componentSize;
  target = kTargets[desc.dimension];

  // Errors left pending by earlier, unrelated calls are not this load's:
  // clear them so that the check below sees only what the load raised.
  DiscardPendingErrors();
  texture = GenerateName<TextureName>(glGenTextures);
  RenderState::BindTexture(0, this);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

  const TextureFormat pixels = LookUpTextureFormat(format, componentSize);
  const int levelCount = desc.generateMipmaps ? 1 : std::min(desc.levels, kMaxTextureLevels);
  int w = width;
  int h = height;
  int d = depth;
  for (int level = 0; level < levelCount; ++level) {
    const void* levelData = desc.data[level];
    switch (target) {
      case GL_TEXTURE_1D:
        glTexImage1D(GL_TEXTURE_1D, level, pixels.internalFormat, w, 0, pixels.pixelFormat, pixels.pixelType,
                     levelData);
        break;
      case GL_TEXTURE_2D:
        glTexImage2D(GL_TEXTURE_2D, level, pixels.internalFormat, w, h, 0, pixels.pixelFormat, pixels.pixelType,
                     levelData);
        break;
      case GL_TEXTURE_3D:
        glTexImage3D(GL_TEXTURE_3D, level, pixels.internalFormat, w, h, d, 0, pixels.pixelFormat, pixels.pixelType,
                     levelData);
        break;
      default:  // cube maps get no image
        break;
    }
    w = HalveExtent(w);
    h = HalveExtent(h);
    d = HalveExtent(d);
  }
  if (desc.generateMipmaps) glGenerateMipmap(target);
  RenderState::UnbindTexture(0, target);

  const GLenum error = glGetError();
  // Only the first error is reported; the rest came from the same load.
  DiscardPendingErrors();
  if (error != GL_NO_ERROR) {
    LogError("[Texture::Load] %s: Could not create raw texture: %s",
             reinterpret_cast<const char*>(gluErrorString(error)), name);
    return false;
  }
  LogInfo("[Texture::Load] Successfully loaded raw texture: %s", name);
  return true;
}

}  // namespace Qel::Graphic::Material
