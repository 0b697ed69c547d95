#include "demo/procedural/cloud_noise_volume.h"

#include <cstdint>

#include "demo/procedural/value_noise.h"
#include "engine/core/log.h"
#include "engine/graphic/texture.h"

namespace Qel {
namespace {

constexpr std::int32_t kOctaves = 7;  // log2 of the volume width: FractalSum then sums frequencies 8 to 128
constexpr float kPersistence = 0.6f;
constexpr float kTexelScale = 0.0078125f;  // 1/128: one period across the volume

}  // namespace

void FillCloudNoiseVolume(unsigned char* texels) {
  const ValueNoise noise(23504, 1.0f);
  unsigned char* texel = texels;
  for (int z = 0; z < kCloudVolumeDepth; ++z) {
    // z advances twice as fast so that 64 slices span the whole period.
    const float w = static_cast<float>(z * 2) * kTexelScale;
    for (int y = 0; y < kCloudVolumeHeight; ++y) {
      const float v = static_cast<float>(y) * kTexelScale;
      for (int x = 0; x < kCloudVolumeWidth; ++x) {
        const float u = static_cast<float>(x) * kTexelScale;
        const float sum = noise.FractalSum(kOctaves, u, v, w, kPersistence);
        *texel++ = static_cast<unsigned char>(static_cast<int>((sum + 1.0f) * 127.0f));
      }
    }
  }
}

Graphic::Material::Texture* BuildCloudNoiseVolume() {
  using Graphic::Material::Texture;
  using Graphic::Material::TextureDesc;
  TextureDesc desc;
  desc.data[0] = CheckedAlloc(kCloudVolumeBytes);
  if (desc.data[0] == nullptr) return nullptr;
  desc.levels = 1;  // the descriptor frees the block
  FillCloudNoiseVolume(static_cast<unsigned char*>(desc.data[0]));
  desc.generateMipmaps = true;
  desc.componentSize = 0;  // 8-bit
  desc.format = 3;         // one channel, unsigned normalised: GL_R8
  desc.dimension = 3;
  desc.width = kCloudVolumeWidth;
  desc.height = kCloudVolumeHeight;
  desc.depth = kCloudVolumeDepth;

  auto* texture = new Texture;
  if (!texture->Load(desc, "Cloud Noise")) {
    delete texture;
    return nullptr;
  }
  return texture;
}

}  // namespace Qel
