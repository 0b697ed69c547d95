/*
 * Turns a format code and a component size index into the internal format, pixel format and pixel
 * type that glTexImage* takes, using constant tables indexed by layout, kind and size. Integer
 * kinds take the *_INTEGER pixel formats, and the depth layouts use the same pixel format in both
 * tables.
 */
#include "engine/graphic/texture_format.h"

namespace Qel::Graphic::Material {
namespace {

// Pixel format by layout; integer kinds use the *_INTEGER variants for colours.
constexpr GLenum kPixelFormat[kLayoutCount] = {GL_RED, GL_RG, GL_RGB, GL_RGBA, GL_DEPTH_COMPONENT, GL_DEPTH_STENCIL};
// The depth entries match the plain table, so for those layouts the integer kinds differ only by
// their zero internal format.
constexpr GLenum kIntegerPixelFormat[kLayoutCount] = {GL_RED_INTEGER,  GL_RG_INTEGER,      GL_RGB_INTEGER,
                                                      GL_RGBA_INTEGER, GL_DEPTH_COMPONENT, GL_DEPTH_STENCIL};

// Pixel type by kind and size; the layout does not enter.
constexpr GLenum kPixelType[kComponentKindCount][kComponentSizeCount] = {
    {GL_BYTE, GL_SHORT, 0, GL_INT},
    {GL_BYTE, GL_SHORT, 0, GL_INT},
    {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, 0, GL_UNSIGNED_INT},
    {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, 0, GL_UNSIGNED_INT},
    {0, GL_FLOAT, 0, GL_FLOAT},
};

// Internal format by layout, kind and size.
constexpr GLenum kInternalFormat[kLayoutCount][kComponentKindCount][kComponentSizeCount] = {
    {
        {GL_R8I, GL_R16I, 0, GL_R32I},
        {GL_R8_SNORM, GL_R16_SNORM, 0, 0},
        {GL_R8UI, GL_R16UI, 0, GL_R32UI},
        {GL_R8, GL_R16, 0, 0},
        {0, GL_R16F, 0, GL_R32F},
    },
    {
        {GL_RG8I, GL_RG16I, 0, GL_RG32I},
        {GL_RG8_SNORM, GL_RG16_SNORM, 0, 0},
        {GL_RG8UI, GL_RG16UI, 0, GL_RG32UI},
        {GL_RG8, GL_RG16, 0, 0},
        {0, GL_RG16F, 0, GL_RG32F},
    },
    {
        {GL_RGB8I, GL_RGB16I, 0, GL_RGB32I},
        {GL_RGB8_SNORM, GL_RGB16_SNORM, 0, 0},
        {GL_RGB8UI, GL_RGB16UI, 0, GL_RGB32UI},
        {GL_RGB8, GL_RGB16, 0, 0},
        {0, GL_RGB16F, 0, GL_RGB32F},
    },
    {
        {GL_RGBA8I, GL_RGBA16I, 0, GL_RGBA32I},
        {GL_RGBA8_SNORM, GL_RGBA16_SNORM, 0, 0},
        {GL_RGBA8UI, GL_RGBA16UI, 0, GL_RGBA32UI},
        {GL_RGBA8, GL_RGBA16, 0, 0},
        {0, GL_RGBA16F, 0, GL_RGBA32F},
    },
    {
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32},
        {0, 0, 0, GL_DEPTH_COMPONENT32F},
    },
    {
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, GL_DEPTH24_STENCIL8, 0},
        {0, 0, 0, GL_DEPTH32F_STENCIL8},
    },
};

}  // namespace

TextureFormat LookUpTextureFormat(int format, int componentSize) {
  // For example, 772 gives layout 3 (RGBA) and kind 4 (float); with size index 3 the lookup yields
  // GL_RGBA32F, GL_RGBA and GL_FLOAT.
  const int layout = format >> 8;
  const int kind = format & 0xFF;
  // A negative format needs its own check because the shift would give a negative layout, while
  // the mask never gives a negative kind.
  if (format < 0 || layout >= kLayoutCount || kind >= kComponentKindCount || componentSize < 0 || componentSize >= kComponentSizeCount) {
    // All three values are zero, so the upload fails instead of reading past a table.
    return TextureFormat{};
  }
  // Only the integer kinds switch to the integer pixel format; normalised and float kinds keep the
  // plain one.
  const bool integer = kind == kSignedInteger || kind == kUnsignedInteger;
  return TextureFormat{kInternalFormat[layout][kind][componentSize],
                       integer ? kIntegerPixelFormat[layout] : kPixelFormat[layout], kPixelType[kind][componentSize]};
}

}  // namespace Qel::Graphic::Material
