#pragma once
#include <cstdint>

namespace Qel {

// Tiling lattice value noise. Each lattice point hashes to a value in [0, 1]
// that a quintic fade interpolates; the lattice repeats every `period` noise
// units at frequency 1.
struct ValueNoise {
  std::uint32_t seed;
  float period;  // never below 1

  // The stored seed is seedArgument * 1987, wrapping modulo 2^32.
  constexpr ValueNoise(std::int32_t seedArgument, float periodArgument)
      : seed(static_cast<std::uint32_t>(seedArgument) * 1987u),
        period(1.0f > periodArgument ? 1.0f : periodArgument) {}

  // Noise in [0, 1] at (x, y, z) * frequency. period * frequency must be at
  // least 1 and fit a 32-bit signed integer.
  float Sample3D(float x, float y, float z, float frequency) const;

  // Weighted mean of octaves - 2 samples of Sample3D, starting at frequency 8
  // and doubling, with weights 1, p, p^2, ...; mapped to [-1, 1]. Needs
  // octaves >= 3 and persistence != 1.
  float FractalSum(std::int32_t octaves, float x, float y, float z, float persistence) const;

  // Sample3D for `count` points (x[i], y[i], z[i]) at one frequency into
  // values[i], vectorised across the points: bit for bit Sample3D's results.
  void Sample3DBatch(const float* x, const float* y, const float* z, int count, float frequency,
                     float* values) const;
};

// The terrain's noise: seed argument 1, period 100000.
extern const ValueNoise terrainNoise;

// 2D noise of terrainNoise in [0, 1] at (x, y) * frequency. Writes the partial
// derivatives with respect to x * frequency and y * frequency (not multiplied
// by the frequency).
float Sample2D(float x, float y, float frequency, float derivatives[2]);

// Sample2D for `count` points (x[i], y[i]) at one frequency into values[i],
// derivativesX[i] and derivativesY[i], vectorised across the points: bit for
// bit Sample2D's results.
void Sample2DBatch(const float* x, const float* y, int count, float frequency, float* values,
                   float* derivativesX, float* derivativesY);

}  // namespace Qel
