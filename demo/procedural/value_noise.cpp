/*
 * Scalar lattice value noise: each sample finds a cell and a fraction per axis on a lattice that
 * tiles with the noise's period, hashes the corner cells with the seed into values, and blends
 * them with the fade. The batch forms do no sampling here and hand their arrays to the kernels
 * that ActiveKernels returns. FractalSum builds on Sample3D by summing octaves. Sample2D has no
 * noise object of its own and always takes terrainNoise's seed and period.
 */
#include "demo/procedural/value_noise.h"

#include <cmath>

#include "demo/procedural/lattice.h"
#include "demo/procedural/procedural_kernels.h"
#include "demo/procedural/simd_path.h"

namespace Qel {

// Constant-initialised, so it is ready before any dynamic initialiser runs.
constexpr ValueNoise terrainNoise(1, 100000.0f);

// derivatives must point to at least two floats; InterpolateCorners2D writes both through
// references.
float Sample2D(float x, float y, float frequency, float derivatives[2]) {
  const std::uint32_t seed = terrainNoise.seed;
  const std::int32_t latticePeriod = LatticePeriod(terrainNoise.period, frequency);
  const LatticeAxis ax = PlaceOnLattice(x, frequency, latticePeriod);
  const LatticeAxis ay = PlaceOnLattice(y, frequency, latticePeriod);

  // Corners a and b lie on row cell0, c and d on row cell1; InterpolateCorners2D takes them in
  // this order.
  const float a = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell0));
  const float b = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell0));
  const float c = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell1));
  const float d = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell1));

  return InterpolateCorners2D(a, b, c, d, Fade(ax.fraction), Fade(ay.fraction), FadeDerivative(ax.fraction),
                              FadeDerivative(ay.fraction), derivatives[0], derivatives[1]);
}

void Sample2DBatch(const float* x, const float* y, int count, float frequency, float* values,
                   float* derivativesX, float* derivativesY) {
  // Nothing is computed here, so any change to the scalar recipe must be made in the kernels too,
  // or the batch stops matching Sample2D.
  ActiveKernels().sample2D(x, y, count, frequency, values, derivativesX, derivativesY);
}

float ValueNoise::Sample3D(float x, float y, float z, float frequency) const {
  const std::int32_t latticePeriod = LatticePeriod(period, frequency);
  const LatticeAxis ax = PlaceOnLattice(x, frequency, latticePeriod);
  const LatticeAxis ay = PlaceOnLattice(y, frequency, latticePeriod);
  const LatticeAxis az = PlaceOnLattice(z, frequency, latticePeriod);

  const float c000 = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell0, az.cell0));
  const float c100 = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell0, az.cell0));
  const float c010 = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell1, az.cell0));
  const float c110 = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell1, az.cell0));
  const float c001 = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell0, az.cell1));
  const float c101 = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell0, az.cell1));
  const float c011 = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell1, az.cell1));
  const float c111 = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell1, az.cell1));

  return InterpolateCorners3D(c000, c100, c010, c110, c001, c101, c011, c111, Fade(ax.fraction),
                              Fade(ay.fraction), Fade(az.fraction));
}

void ValueNoise::Sample3DBatch(const float* x, const float* y, const float* z, int count, float frequency,
                               float* values) const {
  // Passing *this gives the kernel this noise's seed and period rather than terrainNoise's.
  ActiveKernels().sample3D(*this, x, y, z, count, frequency, values);
}

float ValueNoise::FractalSum(std::int32_t octaves, float x, float y, float z, float persistence) const {
  // The loop starts at octave 2 and begins at frequency 2^3 = 8. With octaves 5 it samples at 8,
  // 16 and 32 with weights 1, p and p^2, and hands NormalizeFractalSum an amplitude of p^3.
  float frequency = static_cast<float>(std::pow(2.0, 3));
  float amplitude = 1.0f;
  float sum = 0.0f;
  for (std::int32_t octave = 2; octave < octaves; ++octave) {
    sum = AddOctave(sum, Sample3D(x, y, z, frequency), amplitude);
    amplitude = amplitude * persistence;
    frequency = frequency * 2.0f;
  }
  return NormalizeFractalSum(sum, persistence, amplitude);
}

}  // namespace Qel
