#pragma once
// The cloud shader's density source: a 128 x 128 x 64 volume of one byte per
// texel, the normalised fractal sum of periodic 3D value noise. Every octave
// has period 1 and the volume spans exactly one period on each axis, so it
// tiles seamlessly under repeat wrapping.
#include <cstddef>

namespace Qel {

namespace Graphic::Material {
class Texture;
}

inline constexpr int kCloudVolumeWidth = 128;
inline constexpr int kCloudVolumeHeight = 128;
inline constexpr int kCloudVolumeDepth = 64;
inline constexpr std::size_t kCloudVolumeBytes =
    std::size_t{kCloudVolumeWidth} * kCloudVolumeHeight * kCloudVolumeDepth;

// Fills kCloudVolumeBytes texels, x fastest, then y, then z.
void FillCloudNoiseVolume(unsigned char* texels);

// Builds and uploads the "Cloud Noise" 3D texture (GL_R8, mipmapped).
// Returns null, after Texture::Load has logged why, when the upload fails.
Graphic::Material::Texture* BuildCloudNoiseVolume();

}  // namespace Qel
