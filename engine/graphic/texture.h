#pragma once
// Textures created from raw pixel data. A TextureDesc describes the levels
// and the pixel format (codes decoded by LookUpTextureFormat); Texture::Load
// creates the GL texture from it.
#include <GL/glew.h>

#include "engine/graphic/gl_name.h"
#include "engine/graphic/resource.h"

namespace Qel::Graphic::Material {

inline constexpr int kMaxTextureLevels = 14;

// Filled by the caller and handed to Texture::Load. It owns the level blocks
// (allocated with malloc, e.g. CheckedAlloc) and frees the first `levels`
// of them when it is destroyed.
struct TextureDesc {
  TextureDesc() = default;
  ~TextureDesc();
  TextureDesc(const TextureDesc&) = delete;
  TextureDesc& operator=(const TextureDesc&) = delete;

  int levels = 0;                      // levels held in `data` (uploaded unless generateMipmaps)
  void* data[kMaxTextureLevels] = {};  // pixels of levels 0, 1, ...; null allocates without contents
  bool generateMipmaps = false;        // upload level 0 only and let OpenGL build the rest
  int componentSize = 0;               // 0: 8-bit, 1: 16, 2: 24, 3: 32
  int format = 0;                      // layout * 256 + kind (see texture_format.h)
  int dimension = 2;                   // 0 cube map, 1 1D, 2 2D, 3 3D
  int width = 1;
  int height = 1;
  int depth = 1;
};

class Texture : public ResourceManager::Resource {
 public:
  static constexpr int kResourceType = 2;

  Texture() = default;

  int GetResourceType() const override { return kResourceType; }

  // Creates the GL texture and uploads the descriptor's levels. Reports and
  // returns false on an OpenGL error; the texture then keeps its GL name.
  bool Load(const TextureDesc& desc, const char* name);

  GLuint TextureId() const { return texture.Id(); }  // 0 before Load

  int componentSize = 0;
  int format = 0;
  GLenum target = GL_TEXTURE_2D;
  int width = 0;
  int height = 0;
  int depth = 0;

 private:
  TextureName texture;
};

}  // namespace Qel::Graphic::Material
