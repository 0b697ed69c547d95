#include "demo/procedural/cloud_noise_texture.h"

#include "demo/procedural/cloud_noise_volume.h"
#include "engine/core/log.h"
#include "engine/graphic/texture.h"

namespace Qel {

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
