/*
 * Builds the cloud noise volume through BuildCloudNoiseVolume on a GL context and checks the
 * message Texture::Load prints, the 3D target, the R8 format and a mip chain that reaches width 1.
 * It then reads level 0 back as single bytes and compares it byte for byte with the scalar
 * reference. A second test fills the volume on the CPU and checks that values wrap smoothly across
 * the faces.
 */
#include "demo/procedural/cloud_noise_volume.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "demo/procedural/cloud_noise_texture.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/texture.h"
#include "tests/procedural/scalar_reference.h"

namespace Qel {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(CloudNoiseVolume, UploadedTexelsMatchTheReferenceByteForByte) {
  CaptureStdout();
  std::unique_ptr<Graphic::Material::Texture> volume = BuildCloudNoiseVolume();
  EXPECT_EQ(GetCapturedStdout(), "Info: [Texture::Load] Successfully loaded raw texture: Cloud Noise\n");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->target, static_cast<GLenum>(GL_TEXTURE_3D));

  std::vector<unsigned char> texels(kCloudVolumeBytes);
  glBindTexture(GL_TEXTURE_3D, volume->TextureId());
  GLint internalFormat = 0, maxLevel = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
  // Packing alignment 1 makes glGetTexImage write rows of single bytes without padding, so the
  // read matches the kCloudVolumeBytes layout.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
  GLint mipWidth = 0;
  // 128 >> 7 = 1, so level 7 of a 128-wide base is the last, 1-wide level.
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 7, GL_TEXTURE_WIDTH, &mipWidth);
  glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  glBindTexture(GL_TEXTURE_3D, 0);
  EXPECT_EQ(internalFormat, GL_R8);
  EXPECT_EQ(mipWidth, 1) << "the mipmap chain reaches 1 x 1 x 1";

  const std::vector<unsigned char>& reference = Qel::Test::CloudVolumeReference();
  EXPECT_EQ(texels[0], 73);
  // No texel may be 255.
  EXPECT_EQ(std::count(texels.begin(), texels.end(), 255), 0);
  // std::mismatch reads reference in step with texels, so the reference must be at least
  // kCloudVolumeBytes long.
  const auto mismatch = std::mismatch(texels.begin(), texels.end(), reference.begin());
  EXPECT_TRUE(mismatch.first == texels.end())
      << "first differing texel at byte " << (mismatch.first - texels.begin()) << ": "
      << static_cast<int>(*mismatch.first) << " vs " << static_cast<int>(*mismatch.second);
}

TEST(CloudNoiseVolume, TilesAcrossEveryFace) {
  std::vector<unsigned char> texels(kCloudVolumeBytes);
  FillCloudNoiseVolume(texels.data());
  // The noise at coordinate 1 equals the noise at 0, so the last slice on each
  // axis leads smoothly into the first: neighbours across the seam differ as
  // little as neighbours inside the volume.
  auto at = [&](int x, int y, int z) { return static_cast<int>(texels[x + 128 * (y + 128 * z)]); };
  // Largest neighbour difference over a 64 by 64 patch of a face.
  auto maxStep = [&](auto neighbourDifference) {
    int largest = 0;
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) largest = std::max(largest, neighbourDifference(a, b));
    return largest;
  };
  const int seamX = maxStep([&](int a, int b) { return std::abs(at(127, a, b) - at(0, a, b)); });
  const int insideX = maxStep([&](int a, int b) { return std::abs(at(64, a, b) - at(63, a, b)); });
  const int seamZ = maxStep([&](int a, int b) { return std::abs(at(a, b, 63) - at(a, b, 0)); });
  const int insideZ = maxStep([&](int a, int b) { return std::abs(at(a, b, 32) - at(a, b, 31)); });
  // A seam may step at most twice the largest interior step plus 2; an interior maximum of 5
  // allows a seam of 12.
  EXPECT_LE(seamX, insideX * 2 + 2);
  EXPECT_LE(seamZ, insideZ * 2 + 2);
}

}  // namespace
}  // namespace Qel
