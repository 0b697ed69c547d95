#pragma once
// Decodes a texture's two format codes into the three values glTexImage*
// needs. The format code is layout * 256 + kind:
//   layout: 0 R, 1 RG, 2 RGB, 3 RGBA, 4 depth, 5 depth-stencil
//   kind:   0 signed integer, 1 signed normalised, 2 unsigned integer,
//           3 unsigned normalised, 4 float
// and the component size index is 0: 8 bits, 1: 16, 2: 24, 3: 32.
// Combinations without a GL value give 0 ("none"), which makes the upload fail.
#include <GL/glew.h>

namespace Qel::Graphic::Material {

struct TextureFormat {
  GLenum internalFormat = 0;
  GLenum pixelFormat = 0;
  GLenum pixelType = 0;
};

// Codes outside the tables give 0 for all three values.
TextureFormat LookUpTextureFormat(int format, int componentSize);

}  // namespace Qel::Graphic::Material
