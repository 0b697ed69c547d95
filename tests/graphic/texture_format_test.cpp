/*
 * Checks LookUpTextureFormat, which turns a packed format code and a component size index into a
 * GL internal format, pixel format and pixel type. The table of cases covers the codes the engine
 * uses, other valid combinations, combinations with no sized internal format, and codes outside
 * the tables. Each instantiated test is named after its case's label.
 */
#include "engine/graphic/texture_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace Qel::Graphic::Material {
namespace {

struct FormatCase {
  // Becomes the test name suffix, so it must be unique and hold only letters, digits and
  // underscores, as gtest requires of parameter names.
  const char* label;
  int format;
  int componentSize;
  // In this and the next two fields, 0 means no matching GL value is expected.
  GLenum internalFormat;
  GLenum pixelFormat;
  GLenum pixelType;
};

// gtest calls this to print a parameter in failure messages, so a failing case shows its label
// instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

class TextureFormatTest : public testing::TestWithParam<FormatCase> {};

// Example: 515 = 2 × 256 + 3 is layout 2 (RGB) with kind 3 (unorm), and size 0 gives GL_RGB8,
// GL_RGB and GL_UNSIGNED_BYTE. 770 = 3 × 256 + 2 is RGBA uint, so the pixel format is
// GL_RGBA_INTEGER. When a code decodes but no sized format exists, such as an 8-bit float, the
// internal format is 0 while the pixel format still comes back. The type is 0 where no GL type
// fits, as for 24 bits. Out-of-range codes or sizes give 0 for all three.
TEST_P(TextureFormatTest, LooksUpFormatAndType) {
  const FormatCase& c = GetParam();
  const TextureFormat result = LookUpTextureFormat(c.format, c.componentSize);
  EXPECT_EQ(result.internalFormat, c.internalFormat);
  EXPECT_EQ(result.pixelFormat, c.pixelFormat);
  EXPECT_EQ(result.pixelType, c.pixelType);
}

// format = layout * 256 + kind; layout 0 R .. 5 depth-stencil, kind 0 int,
// 1 snorm, 2 uint, 3 unorm, 4 float; size 0: 8 bits .. 3: 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextureFormatTest,
    testing::Values(
        // The codes the engine uses: cloud noise, colour and depth render buffers.
        FormatCase{"R8", 3, 0, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        FormatCase{"RGB8", 515, 0, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        FormatCase{"Depth32F", 1028, 3, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
        // Colour layouts and kinds.
        FormatCase{"RG16F", 260, 1, GL_RG16F, GL_RG, GL_FLOAT},
        FormatCase{"RGBA8UI", 770, 0, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
        FormatCase{"R8_SNORM", 1, 0, GL_R8_SNORM, GL_RED, GL_BYTE},
        FormatCase{"RGB32I", 512, 3, GL_RGB32I, GL_RGB_INTEGER, GL_INT},
        FormatCase{"RG16I", 256, 1, GL_RG16I, GL_RG_INTEGER, GL_SHORT},
        FormatCase{"R32UI", 2, 3, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
        FormatCase{"RGBA16", 771, 1, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
        FormatCase{"RGBA32F", 772, 3, GL_RGBA32F, GL_RGBA, GL_FLOAT},
        // Depth and depth-stencil.
        FormatCase{"Depth16", 1027, 1, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        FormatCase{"Depth24", 1027, 2, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, 0},
        FormatCase{"Depth32", 1027, 3, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        FormatCase{"Depth24Stencil8", 1283, 2, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, 0},
        FormatCase{"Depth32FStencil8", 1284, 3, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT},
        // Combinations without an internal format.
        FormatCase{"Float8", 772, 0, 0, GL_RGBA, 0},
        FormatCase{"Unorm32", 3, 3, 0, GL_RED, GL_UNSIGNED_INT},
        FormatCase{"Snorm32", 257, 3, 0, GL_RG, GL_INT},
        FormatCase{"Any24BitColour", 515, 2, 0, GL_RGB, 0},
        FormatCase{"DepthInteger", 1026, 3, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        FormatCase{"DepthFloat16", 1028, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT},
        FormatCase{"Unorm8DepthStencil", 1283, 0, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_BYTE},
        // Codes outside the tables give nothing at all.
        FormatCase{"LayoutTooLarge", 6 * 256 + 3, 0, 0, 0, 0},
        FormatCase{"KindTooLarge", 5, 0, 0, 0, 0},
        FormatCase{"NegativeFormat", -1, 0, 0, 0, 0},
        FormatCase{"SizeTooLarge", 3, 4, 0, 0, 0},
        FormatCase{"NegativeSize", 3, -1, 0, 0, 0}),
    [](const testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace Qel::Graphic::Material
