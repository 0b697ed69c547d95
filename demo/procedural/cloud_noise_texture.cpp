/*
 * Builds the cloud noise 3D texture: it allocates one block for the volume, fills it through
 * FillCloudNoiseVolume, describes it as a single-level 8-bit red volume and loads it into a new
 * Texture. Each failing step returns null at once.
 */
#include "demo/procedural/cloud_noise_texture.h"

#include "demo/procedural/cloud_noise_volume.h"
#include "engine/core/log.h"
#include "engine/core/make_unique_or_null.h"
#include "engine/graphic/texture.h"
#include "engine/graphic/texture_format.h"

namespace Qel {

std::unique_ptr<Graphic::Material::Texture> BuildCloudNoiseVolume() {
  using Graphic::Material::Texture;
  using Graphic::Material::TextureDesc;
  TextureDesc desc;
  desc.data[0] = CheckedAlloc(kCloudVolumeBytes);
  if (desc.data[0] == nullptr) return nullptr;
  desc.levels = 1;  // the descriptor frees the block
  // A partly written volume is never uploaded: the layer goes on without it.
  if (!FillCloudNoiseVolume(static_cast<unsigned char*>(desc.data[0]))) return nullptr;
  // Only the base level is supplied, so the smaller levels are asked to be made from it.
  desc.generateMipmaps = true;
  desc.componentSize = Graphic::Material::kComponent8Bit;
  desc.format = Graphic::Material::kFormatRedUnsignedNormalised;  // GL_R8
  desc.dimension = 3;
  desc.width = kCloudVolumeWidth;
  desc.height = kCloudVolumeHeight;
  desc.depth = kCloudVolumeDepth;

  auto texture = MakeUniqueOrNull<Texture>();
  // A Texture that could not be created and a failed Load both end in null.
  if (texture == nullptr || !texture->Load(desc, "Cloud Noise")) return nullptr;
  return texture;
}

}  // namespace Qel
