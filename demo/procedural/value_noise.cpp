#include "demo/procedural/value_noise.h"

#include <cmath>

#include "demo/procedural/lattice.h"

namespace Qel {

// Constant-initialised, so it is ready before any dynamic initialiser runs.
constexpr ValueNoise terrainNoise(1, 100000.0f);

float Sample2D(float x, float y, float frequency, float derivatives[2]) {
  const std::uint32_t seed = terrainNoise.seed;
  const std::int32_t latticePeriod =
      LatticePeriod(terrainNoise.period, frequency);
  const LatticeAxis ax = PlaceOnLattice(x, frequency, latticePeriod);
  const LatticeAxis ay = PlaceOnLattice(y, frequency, latticePeriod);

  const float a = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell0));
  const float b = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell0));
  const float c = LatticeValue(LatticeHash(seed, ax.cell0, ay.cell1));
  const float d = LatticeValue(LatticeHash(seed, ax.cell1, ay.cell1));

  const float ux = Fade(ax.fraction);
  const float uy = Fade(ay.fraction);
  const float dux = FadeDerivative(ax.fraction);
  const float duy = FadeDerivative(ay.fraction);

  derivatives[0] = dux * ((b - a) + uy * ((d - c) - (b - a)));
  derivatives[1] = duy * ((c - a) + ux * ((d - b) - (c - a)));
  return Lerp(Lerp(a, b, ux), Lerp(c, d, ux), uy);
}

float ValueNoise::Sample3D(float x, float y, float z, float frequency) const {
  const std::int32_t latticePeriod = LatticePeriod(period, frequency);
  const LatticeAxis ax = PlaceOnLattice(x, frequency, latticePeriod);
  const LatticeAxis ay = PlaceOnLattice(y, frequency, latticePeriod);
  const LatticeAxis az = PlaceOnLattice(z, frequency, latticePeriod);

  const float c000 =
      LatticeValue(LatticeHash(seed, ax.cell0, ay.cell0, az.cell0));
  const float c100 =
      LatticeValue(LatticeHash(seed, ax.cell1, ay.cell0, az.cell0));
  const float c010 =
      LatticeValue(LatticeHash(seed, ax.cell0, ay.cell1, az.cell0));
  const float c110 =
      LatticeValue(LatticeHash(seed, ax.cell1, ay.cell1, az.cell0));
  const float c001 =
      LatticeValue(LatticeHash(seed, ax.cell0, ay.cell0, az.cell1));
  const float c101 =
      LatticeValue(LatticeHash(seed, ax.cell1, ay.cell0, az.cell1));
  const float c011 =
      LatticeValue(LatticeHash(seed, ax.cell0, ay.cell1, az.cell1));
  const float c111 =
      LatticeValue(LatticeHash(seed, ax.cell1, ay.cell1, az.cell1));

  const float ux = Fade(ax.fraction);
  const float uy = Fade(ay.fraction);
  const float uz = Fade(az.fraction);

  const float x00 = Lerp(c000, c100, ux);
  const float x10 = Lerp(c010, c110, ux);
  const float x01 = Lerp(c001, c101, ux);
  const float x11 = Lerp(c011, c111, ux);
  const float y0 = Lerp(x00, x10, uy);
  const float y1 = Lerp(x01, x11, uy);
  return Lerp(y0, y1, uz);
}

float ValueNoise::FractalSum(std::int32_t octaves, float x, float y, float z,
                             float persistence) const {
  float frequency = static_cast<float>(std::pow(2.0, 3));
  float amplitude = 1.0f;
  float sum = 0.0f;
  for (std::int32_t octave = 2; octave < octaves; ++octave) {
    sum = sum + Sample3D(x, y, z, frequency) * amplitude;
    amplitude = amplitude * persistence;
    frequency = frequency * 2.0f;
  }
  // (1 - p) / (1 - amplitude) is the reciprocal of the summed weights, so this
  // maps the weighted mean from [0, 1] to [-1, 1].
  return ((1.0f - persistence) * (sum * 2.0f)) / (1.0f - amplitude) - 1.0f;
}

}  // namespace Qel
