#pragma once
// Building blocks of the lattice value noise: the per-axis lattice set-up, the
// integer hash of a lattice point and the quintic fade. They are inline so
// that every noise variant compiles to straight-line code.
#include <cstdint>

namespace Qel {

// One coordinate placed on a lattice that repeats every `period` cells.
struct LatticeAxis {
  std::int32_t cell0;  // lattice index at or below the coordinate, in [0, P)
  std::int32_t cell1;  // the next index, wrapping P - 1 to 0
  float fraction;      // position inside the cell, in [0, 1)
};

// Lattice cells per period at `frequency`; callers keep it at least 1.
inline std::int32_t LatticePeriod(float period, float frequency) {
  return static_cast<std::int32_t>(period * frequency);
}

inline LatticeAxis PlaceOnLattice(float coordinate, float frequency,
                                  std::int32_t latticePeriod) {
  const float scaled = coordinate * frequency;
  std::int32_t cell = static_cast<std::int32_t>(scaled);
  if (scaled < 0.0f && scaled != static_cast<float>(cell)) cell -= 1;
  const float fraction = scaled - static_cast<float>(cell);
  // Truncating remainder: exact for cells down to -P; the sum wraps like
  // 32-bit two's complement instead of overflowing.
  const std::int32_t cell0 =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(cell) +
                                static_cast<std::uint32_t>(latticePeriod)) %
      latticePeriod;
  const std::int32_t cell1 = (cell0 + 1) % latticePeriod;
  return LatticeAxis{cell0, cell1, fraction};
}

// Integer hash of a mixed lattice point; the result has 31 bits.
inline std::uint32_t MixLatticeHash(std::uint32_t n) {
  n ^= n << 13;
  const std::uint32_t m = n * (n * n * 15731u + 789221u) - 771171059u;
  return m & 0x7FFFFFFFu;
}

inline std::uint32_t LatticeHash(std::uint32_t seed, std::int32_t x,
                                 std::int32_t y) {
  return MixLatticeHash(static_cast<std::uint32_t>(x) * 57u +
                        static_cast<std::uint32_t>(y) * 101u + seed);
}

inline std::uint32_t LatticeHash(std::uint32_t seed, std::int32_t x,
                                 std::int32_t y, std::int32_t z) {
  return MixLatticeHash(static_cast<std::uint32_t>(x) * 57u +
                        static_cast<std::uint32_t>(y) * 101u +
                        static_cast<std::uint32_t>(z) * 307u + seed);
}

// Maps a 31-bit hash to [0, 1]; the constant is the double nearest to
// 1 / 2147483647.
inline float LatticeValue(std::uint32_t hash) {
  return static_cast<float>(hash * 4.656612875245797e-10);
}

// 6t^5 - 15t^4 + 10t^3.
inline float Fade(float t) {
  return ((6.0f * t - 15.0f) * t + 10.0f) * (t * t * t);
}

// 30t^2 (t - 1)^2, the derivative of Fade.
inline float FadeDerivative(float t) {
  return (((t - 2.0f) * t + 1.0f) * (t * t)) * 30.0f;
}

inline float Lerp(float from, float to, float weight) {
  return (to - from) * weight + from;
}

}  // namespace Qel
