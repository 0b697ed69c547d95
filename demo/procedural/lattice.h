#pragma once
// Building blocks of the lattice value noise: the per-axis lattice set-up, the
// integer hash of a lattice point, the quintic fade and the interpolations.
//
// The formulas that the vectorised kernels (procedural_kernels_impl.h) share
// are templates over the number type, so that every vector lane evaluates
// exactly the same single-precision operations in the same order as the
// scalar code. Everything here is always inlined: no out-of-line copy is
// emitted that code built for another instruction set could end up sharing.
#include <cstdint>

namespace Qel {

// One coordinate placed on a lattice that repeats every `period` cells.
struct LatticeAxis {
  std::int32_t cell0;  // lattice index at or below the coordinate, in [0, P)
  std::int32_t cell1;  // the next index, wrapping P - 1 to 0
  float fraction;      // position inside the cell, in [0, 1)
};

// Lattice cells per period at `frequency`; callers keep it at least 1.
[[gnu::always_inline]] inline std::int32_t LatticePeriod(float period, float frequency) {
  return static_cast<std::int32_t>(period * frequency);
}

[[gnu::always_inline]] inline LatticeAxis PlaceOnLattice(float coordinate, float frequency,
                                                         std::int32_t latticePeriod) {
  const float scaled = coordinate * frequency;
  std::int32_t cell = static_cast<std::int32_t>(scaled);
  if (scaled < 0.0f && scaled != static_cast<float>(cell)) cell -= 1;
  const float fraction = scaled - static_cast<float>(cell);
  // Truncating remainder: exact for cells down to -P; the sum wraps like
  // 32-bit two's complement instead of overflowing.
  const std::int32_t cell0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(cell) +
                                                       static_cast<std::uint32_t>(latticePeriod)) %
                             latticePeriod;
  const std::int32_t cell1 = (cell0 + 1) % latticePeriod;
  return LatticeAxis{cell0, cell1, fraction};
}

// Integer hash of a mixed lattice point (x * 57 + y * 101 [+ z * 307] + seed,
// wrapping); the result has 31 bits.
template <typename Unsigned>
[[gnu::always_inline]] inline Unsigned MixLatticeHash(Unsigned n) {
  n ^= n << 13;
  const Unsigned m = n * (n * n * 15731u + 789221u) - 771171059u;
  return m & 0x7FFFFFFFu;
}

[[gnu::always_inline]] inline std::uint32_t LatticeHash(std::uint32_t seed, std::int32_t x, std::int32_t y) {
  return MixLatticeHash(static_cast<std::uint32_t>(x) * 57u + static_cast<std::uint32_t>(y) * 101u + seed);
}

[[gnu::always_inline]] inline std::uint32_t LatticeHash(std::uint32_t seed, std::int32_t x, std::int32_t y,
                                                        std::int32_t z) {
  return MixLatticeHash(static_cast<std::uint32_t>(x) * 57u + static_cast<std::uint32_t>(y) * 101u +
                        static_cast<std::uint32_t>(z) * 307u + seed);
}

// Maps a 31-bit hash to [0, 1]; the constant is the double nearest to
// 1 / 2147483647.
inline constexpr double kLatticeValueScale = 4.656612875245797e-10;

[[gnu::always_inline]] inline float LatticeValue(std::uint32_t hash) {
  return static_cast<float>(hash * kLatticeValueScale);
}

// 6t^5 - 15t^4 + 10t^3.
template <typename Real>
[[gnu::always_inline]] inline Real Fade(Real t) {
  return ((6.0f * t - 15.0f) * t + 10.0f) * (t * t * t);
}

// 30t^2 (t - 1)^2, the derivative of Fade.
template <typename Real>
[[gnu::always_inline]] inline Real FadeDerivative(Real t) {
  return (((t - 2.0f) * t + 1.0f) * (t * t)) * 30.0f;
}

template <typename Real>
[[gnu::always_inline]] inline Real Lerp(Real from, Real to, Real weight) {
  return (to - from) * weight + from;
}

// The 2D sample from its four corner values a (x0, y0), b (x1, y0),
// c (x0, y1), d (x1, y1), the fades and the fade derivatives of the two
// fractions. Writes the partial derivatives along x and y.
template <typename Real>
[[gnu::always_inline]] inline Real InterpolateCorners2D(Real a, Real b, Real c, Real d, Real ux, Real uy,
                                                        Real dux, Real duy, Real& derivativeX,
                                                        Real& derivativeY) {
  derivativeX = dux * ((b - a) + uy * ((d - c) - (b - a)));
  derivativeY = duy * ((c - a) + ux * ((d - b) - (c - a)));
  return Lerp(Lerp(a, b, ux), Lerp(c, d, ux), uy);
}

// The 3D sample from its eight corner values, named cXYZ by the cell (0 or 1)
// they take on each axis: along x first, then y, then z.
template <typename Real>
[[gnu::always_inline]] inline Real InterpolateCorners3D(Real c000, Real c100, Real c010, Real c110, Real c001,
                                                        Real c101, Real c011, Real c111, Real ux, Real uy,
                                                        Real uz) {
  const Real x00 = Lerp(c000, c100, ux);
  const Real x10 = Lerp(c010, c110, ux);
  const Real x01 = Lerp(c001, c101, ux);
  const Real x11 = Lerp(c011, c111, ux);
  return Lerp(Lerp(x00, x10, uy), Lerp(x01, x11, uy), uz);
}

// One octave added to a fractal sum: sum + sample * amplitude.
template <typename Real>
[[gnu::always_inline]] inline Real AddOctave(Real sum, Real sample, float amplitude) {
  return sum + sample * amplitude;
}

// Maps a fractal sum with weights 1, p, p^2, ... (amplitude being the weight
// after the last octave) to [-1, 1]: (1 - p) / (1 - amplitude) is the
// reciprocal of the summed weights, so this is the weighted mean from [0, 1]
// mapped to [-1, 1].
template <typename Real>
[[gnu::always_inline]] inline Real NormalizeFractalSum(Real sum, float persistence, float amplitude) {
  return ((1.0f - persistence) * (sum * 2.0f)) / (1.0f - amplitude) - 1.0f;
}

}  // namespace Qel
