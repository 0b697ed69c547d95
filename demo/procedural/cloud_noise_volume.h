#pragma once
// The cloud shader's density source: a 128 x 128 x 64 volume of one byte per
// texel, the normalised fractal sum of periodic 3D value noise. Every octave
// has period 1 and the volume spans exactly one period on each axis, so it
// tiles seamlessly under repeat wrapping.
#include <cstddef>
#include <cstdint>

namespace Qel {

inline constexpr int kCloudVolumeWidth = 128;
inline constexpr int kCloudVolumeHeight = 128;
inline constexpr int kCloudVolumeDepth = 64;
inline constexpr std::size_t kCloudVolumeBytes =
    std::size_t{kCloudVolumeWidth} * kCloudVolumeHeight * kCloudVolumeDepth;

// The noise: ValueNoise(23504, 1.0), summed by FractalSum with 7 octaves (log2
// of the width: frequencies 8 to 128) and persistence 0.6. Texel x samples
// the noise at x / 128, y at y / 128 and z at 2z / 128.
inline constexpr std::int32_t kCloudNoiseSeedArgument = 23504;
inline constexpr float kCloudNoisePeriod = 1.0f;
inline constexpr std::int32_t kCloudOctaves = 7;
inline constexpr float kCloudPersistence = 0.6f;
inline constexpr float kCloudTexelScale = 0.0078125f;  // 1/128: one period across the volume

// Fills kCloudVolumeBytes texels, x fastest, then y, then z: the byte of
// texel (x, y, z) is (FractalSum + 1) * 127 truncated. Vectorised and split
// over the cores; bit for bit the scalar FractalSum's result. False (after
// the out-of-memory line) when a thread's scratch block could not be
// allocated: the texels are then only partly written.
bool FillCloudNoiseVolume(unsigned char* texels);

}  // namespace Qel
