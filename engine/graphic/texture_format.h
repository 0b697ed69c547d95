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

enum TextureLayout { kLayoutR, kLayoutRG, kLayoutRGB, kLayoutRGBA, kLayoutDepth, kLayoutDepthStencil, kLayoutCount };
enum ComponentKind {
  kSignedInteger,
  kSignedNormalised,
  kUnsignedInteger,
  kUnsignedNormalised,
  kFloat,
  kComponentKindCount
};
enum ComponentSize { kComponent8Bit, kComponent16Bit, kComponent24Bit, kComponent32Bit, kComponentSizeCount };

constexpr int TextureFormatCode(TextureLayout layout, ComponentKind kind) { return layout * 256 + kind; }

// The formats the system uses.
inline constexpr int kFormatRedUnsignedNormalised = TextureFormatCode(kLayoutR, kUnsignedNormalised);
inline constexpr int kFormatRgbUnsignedNormalised = TextureFormatCode(kLayoutRGB, kUnsignedNormalised);
inline constexpr int kFormatRgbaUnsignedNormalised = TextureFormatCode(kLayoutRGBA, kUnsignedNormalised);
inline constexpr int kFormatRgbaFloat = TextureFormatCode(kLayoutRGBA, kFloat);
inline constexpr int kFormatDepthFloat = TextureFormatCode(kLayoutDepth, kFloat);
static_assert(kFormatRedUnsignedNormalised == 3, "GL_R8 with 8-bit components: the cloud noise volume");
static_assert(kFormatRgbUnsignedNormalised == 515, "GL_RGB8 with 8-bit components: colour render buffers");
static_assert(kFormatRgbaUnsignedNormalised == 771, "GL_RGBA8 with 8-bit components: the scene's colour target");
static_assert(kFormatRgbaFloat == 772, "GL_RGBA32F with 32-bit components: the cloud march's buffer");
static_assert(kFormatDepthFloat == 1028, "GL_DEPTH_COMPONENT32F with 32-bit components: depth render buffers");
static_assert(kComponent8Bit == 0 && kComponent32Bit == 3, "component size indices");

struct TextureFormat {
  GLenum internalFormat = 0;
  GLenum pixelFormat = 0;
  GLenum pixelType = 0;
};

// Codes outside the tables give 0 for all three values.
TextureFormat LookUpTextureFormat(int format, int componentSize);

}  // namespace Qel::Graphic::Material
