/*
 * Runs Texture::Load against a live OpenGL context and checks the result three ways: the exact GL
 * calls it makes, as recorded by GLCallLog; the log lines it prints to stdout or stderr; and what
 * the driver then reports about the texture's levels and pixels. The fixture selects unit 0 of the
 * RenderState cache and clears its bindings after each test. Its Load wrapper captures the console
 * output of that one call. The cases cover a generated 3D mip chain, supplied 2D levels, null
 * level data, a format with no internal format, pending GL errors, an out-of-range dimension, and
 * deleting a texture that is still bound.
 */
#include "engine/graphic/texture.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/texture_format.h"
#include "tests/graphic/gl_call_text.h"
#include "tests/support/gl_call_log.h"

namespace Qel::Graphic::Material {
namespace {

using Test::Address;
using Test::Call;
using Test::CallTexts;
using Test::CallTextsWithoutNameArrays;
using Test::GLCallLog;

// A level block filled with a byte pattern, owned by the descriptor once handed over.
void* MakeLevel(std::size_t size) {
  auto* block = static_cast<unsigned char*>(CheckedAlloc(size));
  // Multiplying by 7 and truncating to a byte wraps the pattern, so no level is all zeros: byte 37
  // holds 259 mod 256 = 3. A readback that matches this pattern proves the data was really
  // uploaded.
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i * 7u);
  return block;
}

// Sets only the shape and format fields; each test then sets levels, generateMipmaps and data
// itself.
void FillDesc(TextureDesc& desc, int dimension, int format, int componentSize, int width, int height, int depth) {
  desc.dimension = dimension;
  desc.format = format;
  desc.componentSize = componentSize;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
}

// Reads a level parameter of a texture, binding it through the cache.
GLint LevelParameter(const Texture& texture, GLint level, GLenum name) {
  // Binding and unbinding go through the cache rather than raw glBindTexture, so the cache and the
  // GL state stay in step and unit 0 is empty again between queries.
  RenderState::BindTexture(0, &texture);
  GLint value = 0;
  glGetTexLevelParameteriv(texture.target, level, name, &value);
  RenderState::UnbindTexture(0, texture.target);
  return value;
}

class TextureTest : public testing::Test {
 protected:
  // LevelParameter and the expectations on RenderState::Current().texture[0] both assume unit 0 is
  // active.
  void SetUp() override { RenderState::SetActiveUnit(0); }
  void TearDown() override { RenderState::ResetBindings(); }

  // Loads and returns whether it succeeded, keeping the console output.
  bool Load(Texture& texture, const TextureDesc& desc, const char* name) {
    // Only the Load call is captured, so out and err hold exactly its log lines and can be
    // compared verbatim.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loaded = texture.Load(desc, name);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return loaded;
  }

  std::string out;
  std::string err;
};

TEST_F(TextureTest, VolumeWithGeneratedMipmapsUploadsLevelZeroOnly) {
  constexpr int kWidth = 128, kHeight = 128, kDepth = 64;
  TextureDesc desc;
  FillDesc(desc, 3, 3, 0, kWidth, kHeight, kDepth);
  desc.levels = 1;
  desc.generateMipmaps = true;
  // One byte per texel, matching GL_R8 with GL_RED/GL_UNSIGNED_BYTE below: 128 * 128 * 64 =
  // 1,048,576 bytes.
  desc.data[0] = MakeLevel(kWidth * kHeight * kDepth);

  Texture texture;
  // The log is created just before Load, so the expected list begins with glGenTextures.
  GLCallLog log;
  ASSERT_TRUE(Load(texture, desc, "Cloud Noise"));
  // Both filters are set before the single level-0 upload, mipmaps are generated after it, and the
  // final bind to 0 leaves the unit empty.
  EXPECT_EQ(CallTextsWithoutNameArrays(log.Calls()),
            (std::vector<std::string>{
                 Call("glGenTextures", 1),
                 Call("glBindTexture", GL_TEXTURE_3D, static_cast<double>(texture.TextureId())),
                 Call("glTexParameteri", GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                 Call("glTexParameteri", GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST),
                 Call("glTexImage3D", GL_TEXTURE_3D, 0, GL_R8, kWidth, kHeight, kDepth, 0,
                      GL_RED, GL_UNSIGNED_BYTE, Address(desc.data[0])),
                 Call("glGenerateMipmap", GL_TEXTURE_3D),
                 Call("glBindTexture", GL_TEXTURE_3D, 0),
             }));
  EXPECT_EQ(out, "Info: [Texture::Load] Successfully loaded raw texture: Cloud Noise\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(RenderState::Current().texture[0], 0u) << "left unbound";

  EXPECT_EQ(texture.target, static_cast<GLenum>(GL_TEXTURE_3D));
  EXPECT_EQ(texture.width, kWidth);
  EXPECT_EQ(texture.height, kHeight);
  EXPECT_EQ(texture.depth, kDepth);
  EXPECT_EQ(texture.format, 3);
  EXPECT_EQ(texture.componentSize, 0);
  EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_R8);
  // Halving 128 seven times gives 1, and halving the depth of 64 six times gives 1. Neither level
  // exists unless the chain was generated.
  EXPECT_EQ(LevelParameter(texture, 7, GL_TEXTURE_WIDTH), 1) << "the mip chain was generated";
  EXPECT_EQ(LevelParameter(texture, 6, GL_TEXTURE_DEPTH), 1);

  std::vector<unsigned char> pixels(kWidth * kHeight * kDepth);
  RenderState::BindTexture(0, &texture);
  // Alignment 1 packs the single-byte rows tightly; resetting to 4, the GL default, keeps the
  // change from reaching later readbacks.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  EXPECT_EQ(std::memcmp(pixels.data(), desc.data[0], pixels.size()), 0);
}

TEST_F(TextureTest, ExplicitLevelsHalveEachSideDownToOne) {
  TextureDesc desc;
  // Level sizes halve each side but stop at 1: 8x2, 4x1, 2x1, 1x1. The height never goes to 0.
  FillDesc(desc, 2, 515, 0, 8, 2, 1);
  desc.levels = 4;
  const int sizes[4][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
  // Three bytes per texel, matching GL_RGB/GL_UNSIGNED_BYTE: level 0 is 3 * 8 * 2 = 48 bytes.
  for (int level = 0; level < 4; ++level) desc.data[level] = MakeLevel(3 * sizes[level][0] * sizes[level][1]);

  Texture texture;
  GLCallLog log;
  ASSERT_TRUE(Load(texture, desc, "Levels"));
  std::vector<std::string> expected;
  for (int level = 0; level < 4; ++level) {
    expected.push_back(Call("glTexImage2D", GL_TEXTURE_2D, static_cast<double>(level), GL_RGB8,
                            static_cast<double>(sizes[level][0]), static_cast<double>(sizes[level][1]), 0, GL_RGB,
                            GL_UNSIGNED_BYTE, Address(desc.data[level])));
  }
  // Named keeps only the uploads, so the filter and bind calls are left out of the comparison.
  EXPECT_EQ(CallTexts(log.Named("glTexImage2D")), expected);
  EXPECT_EQ(log.Count("glGenerateMipmap"), 0);
  for (int level = 0; level < 4; ++level) {
    EXPECT_EQ(LevelParameter(texture, level, GL_TEXTURE_WIDTH), sizes[level][0]) << level;
    EXPECT_EQ(LevelParameter(texture, level, GL_TEXTURE_HEIGHT), sizes[level][1]) << level;
  }
}

// A format and component size, with the internal format the driver must report for them.
struct EmptyTextureCase {
  int format;
  int componentSize;
  GLint internalFormat;
};

TEST_F(TextureTest, NullDataAllocatesTheLevelInTheDecodedFormat) {
  const EmptyTextureCase cases[] = {
      {515, 0, GL_RGB8},
      {1028, 3, GL_DEPTH_COMPONENT32F},
      {3, 0, GL_R8},
  };
  for (const EmptyTextureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " size " << c.componentSize);
    TextureDesc desc;
    FillDesc(desc, 2, c.format, c.componentSize, 16, 8, 1);
    desc.levels = 1;
    Texture texture;
    GLCallLog log;
    // ASSERT stops the whole test at the first failing case; SCOPED_TRACE names which case it was.
    ASSERT_TRUE(Load(texture, desc, "Empty"));
    ASSERT_EQ(log.Count("glTexImage2D"), 1);
    // The data pointer is the last argument of glTexImage2D and is recorded as 0 when null.
    EXPECT_EQ(log.Named("glTexImage2D")[0].args.back(), 0.0) << "no pixel data";
    EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
    EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_HEIGHT), 8);
  }
}

TEST_F(TextureTest, FormatWithoutInternalFormatFailsWithTheErrorLine) {
  TextureDesc desc;
  FillDesc(desc, 2, 772, 0, 4, 4, 1);  // 8-bit float RGBA does not exist
  desc.levels = 1;
  Texture texture;
  EXPECT_FALSE(Load(texture, desc, "Broken"));

  // The test accepts whichever of the three errors the driver raises for this combination. Each
  // one gives a distinct expected line.
  std::set<std::string> possibleLines;
  for (GLenum error : {GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_OPERATION}) {
    possibleLines.insert(std::string("Error: [Texture::Load] ") + reinterpret_cast<const char*>(gluErrorString(error)) +
                         ": Could not create raw texture: Broken\n");
  }
  // A count of 1 means err equals one of the accepted lines exactly, newline included.
  EXPECT_EQ(possibleLines.count(err), 1u) << err;
  EXPECT_EQ(out, "");
  EXPECT_NE(texture.TextureId(), 0u) << "the GL name stays with the texture";
  EXPECT_EQ(RenderState::Current().texture[0], 0u);
  // Load must consume the error it reported, so none is left pending for the next test.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, ErrorsPendingBeforeTheLoadDoNotFailIt) {
  TextureDesc desc;
  // Each call below raises a GL error before Load runs. Load must still succeed and must not print
  // them as its own failure.
  FillDesc(desc, 2, kFormatRgbUnsignedNormalised, kComponent8Bit, 4, 4, 1);
  desc.levels = 1;
  glEnable(0xDEAD);            // GL_INVALID_ENUM
  glClear(0xFFFFFFFFu);        // GL_INVALID_VALUE
  Texture texture;
  EXPECT_TRUE(Load(texture, desc, "Good"));
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "Info: [Texture::Load] Successfully loaded raw texture: Good\n");
}

TEST_F(TextureTest, DimensionOutsideTheTargetTableFailsBeforeAnyOpenGLCall) {
  // Values on each side of the 0 to 3 range. Either must be rejected before glGenTextures, so no
  // call is logged and no name is assigned.
  for (const int dimension : {4, -1}) {
    TextureDesc desc;
    FillDesc(desc, dimension, kFormatRgbUnsignedNormalised, kComponent8Bit, 4, 4, 1);
    desc.levels = 1;
    Texture texture;
    GLCallLog log;
    EXPECT_FALSE(Load(texture, desc, "Odd"));
    EXPECT_EQ(err, "Error: [Texture::Load] Dimension " + std::to_string(dimension) + " is out of range (0 to 3): Odd\n");
    EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
    EXPECT_EQ(texture.TextureId(), 0u);
  }
}

TEST_F(TextureTest, DestroyingDeletesTheGLTextureAndForgetsItsBindings) {
  TextureDesc desc;
  FillDesc(desc, 2, 515, 0, 4, 4, 1);
  desc.levels = 1;
  // Allocated on the heap so the destructor runs at a chosen point, while the texture is still
  // bound on unit 2 rather than unit 0.
  auto* texture = new Texture();
  ASSERT_TRUE(Load(*texture, desc, "Short-lived"));
  const GLuint name = texture->TextureId();
  RenderState::BindTexture(2, texture);
  ASSERT_EQ(RenderState::Current().texture[2], name);

  delete texture;
  // The destructor must delete the GL name and also clear the cache slot that still holds it.
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(RenderState::Current().texture[2], 0u) << "a recycled name must be bound again";
}

}  // namespace
}  // namespace Qel::Graphic::Material
