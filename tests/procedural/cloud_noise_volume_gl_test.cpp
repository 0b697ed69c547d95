#include "demo/procedural/cloud_noise_volume.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphic/render_state.h"
#include "engine/graphic/texture.h"

namespace Qel {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Periodic 3D value noise and its fractal sum written out the plain way, one
// formula after the other, as the reference the engine's volume must match.
struct ReferenceNoise {
  std::uint32_t seed = 23504u * 1987u;

  float Hash(std::int32_t x, std::int32_t y, std::int32_t z) const {
    std::uint32_t n = static_cast<std::uint32_t>(x) * 57u + static_cast<std::uint32_t>(y) * 101u +
                      static_cast<std::uint32_t>(z) * 307u + seed;
    n = n ^ (n << 13);
    const std::uint32_t m = n * (n * n * 15731u + 789221u) - 771171059u;
    return static_cast<float>((m & 0x7FFFFFFFu) * 4.656612875245797e-10);
  }

  static float Fade(float t) { return ((6.0f * t - 15.0f) * t + 10.0f) * (t * t * t); }
  static float Lerp(float p, float q, float w) { return (q - p) * w + p; }

  float Sample(float x, float y, float z, float s) const {
    const std::int32_t period = static_cast<std::int32_t>(1.0f * s);
    std::int32_t cell0[3], cell1[3];
    float fraction[3];
    const float coordinate[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
      const float w = coordinate[axis] * s;
      std::int32_t i = static_cast<std::int32_t>(w);
      if (w < 0.0f && w != static_cast<float>(i)) i = i - 1;
      fraction[axis] = w - static_cast<float>(i);
      cell0[axis] = (i + period) % period;
      cell1[axis] = (cell0[axis] + 1) % period;
    }
    const float ux = Fade(fraction[0]), uy = Fade(fraction[1]), uz = Fade(fraction[2]);
    auto corner = [&](bool dx, bool dy, bool dz) {
      return Hash(dx ? cell1[0] : cell0[0], dy ? cell1[1] : cell0[1], dz ? cell1[2] : cell0[2]);
    };
    const float x00 = Lerp(corner(0, 0, 0), corner(1, 0, 0), ux);
    const float x10 = Lerp(corner(0, 1, 0), corner(1, 1, 0), ux);
    const float x01 = Lerp(corner(0, 0, 1), corner(1, 0, 1), ux);
    const float x11 = Lerp(corner(0, 1, 1), corner(1, 1, 1), ux);
    return Lerp(Lerp(x00, x10, uy), Lerp(x01, x11, uy), uz);
  }

  float FractalSum(float x, float y, float z) const {
    float frequency = static_cast<float>(std::pow(2.0, 3.0));
    float amplitude = 1.0f;
    float sum = 0.0f;
    for (int octave = 0; octave < 7 - 2; ++octave) {
      sum = sum + Sample(x, y, z, frequency) * amplitude;
      amplitude = amplitude * 0.6f;
      frequency = frequency * 2.0f;
    }
    return ((1.0f - 0.6f) * (sum * 2.0f)) / (1.0f - amplitude) - 1.0f;
  }
};

std::vector<unsigned char> ReferenceVolume() {
  const ReferenceNoise noise;
  std::vector<unsigned char> texels;
  texels.reserve(kCloudVolumeBytes);
  for (int z = 0; z < 64; ++z) {
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        const float r = noise.FractalSum(static_cast<float>(x) * 0.0078125f, static_cast<float>(y) * 0.0078125f,
                                         static_cast<float>(z * 2) * 0.0078125f);
        texels.push_back(static_cast<unsigned char>(static_cast<int>((r + 1.0f) * 127.0f)));
      }
    }
  }
  return texels;
}

TEST(CloudNoiseVolume, UploadedTexelsMatchTheReferenceByteForByte) {
  CaptureStdout();
  std::unique_ptr<Graphic::Material::Texture> volume(BuildCloudNoiseVolume());
  EXPECT_EQ(GetCapturedStdout(), "Info: [Texture::Load] Successfully loaded raw texture: Cloud Noise\n");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->target, static_cast<GLenum>(GL_TEXTURE_3D));

  std::vector<unsigned char> texels(kCloudVolumeBytes);
  glBindTexture(GL_TEXTURE_3D, volume->textureId);
  GLint internalFormat = 0, maxLevel = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
  GLint mipWidth = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 7, GL_TEXTURE_WIDTH, &mipWidth);
  glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  glBindTexture(GL_TEXTURE_3D, 0);
  EXPECT_EQ(internalFormat, GL_R8);
  EXPECT_EQ(mipWidth, 1) << "the mipmap chain reaches 1 x 1 x 1";

  const std::vector<unsigned char> reference = ReferenceVolume();
  EXPECT_EQ(texels[0], 73);
  EXPECT_EQ(std::count(texels.begin(), texels.end(), 255), 0);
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
  EXPECT_LE(seamX, insideX * 2 + 2);
  EXPECT_LE(seamZ, insideZ * 2 + 2);
}

}  // namespace
}  // namespace Qel
