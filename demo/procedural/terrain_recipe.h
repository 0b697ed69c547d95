#pragma once
// The terrain's recipe: grid, world scale and the damped octave sum, shared by
// the scalar TerrainHeight and the vectorised terrain kernels so that both
// evaluate the same single-precision operations in the same order. The
// functions are always inlined, so the kernels built for other instruction
// sets never share an out-of-line copy.
#include <cstdint>

namespace Qel {

inline constexpr int kTerrainGridSize = 1100;
inline constexpr int kTerrainVertexCount = kTerrainGridSize * kTerrainGridSize;
inline constexpr int kTerrainIndexCount = (kTerrainGridSize - 1) * (kTerrainGridSize - 1) * 6;
inline constexpr int kTerrainFloatsPerVertex = 6;  // "pn": position and normal

inline constexpr int kTerrainGridCentre = 550;
inline constexpr float kTerrainGridScale = 1.0f / 1100.0f;  // always multiplied, never divided
inline constexpr float kTerrainWorldExtent = 600.0f;
inline constexpr int kTerrainOctaves = 9;
inline constexpr float kTerrainStartFrequency = 50.0f / 9.0f;
inline constexpr float kTerrainAmplitudeFactor = 0.55f;
inline constexpr float kTerrainSlopeDamping = 0.2f;
inline constexpr float kTerrainHeightScale = 5.0f;

// World x of grid column c (and z of row r): ((c - 550) * k) * 600.
[[gnu::always_inline]] inline float TerrainWorldCoordinate(int gridIndex) {
  return (static_cast<float>(gridIndex - kTerrainGridCentre) * kTerrainGridScale) * kTerrainWorldExtent;
}

// Noise coordinate of grid column c (and row r): c * k, in [0, 1).
[[gnu::always_inline]] inline float TerrainNoiseCoordinate(int gridIndex) {
  return static_cast<float>(gridIndex) * kTerrainGridScale;
}

// One octave of the height sum. The slope sums already include this octave's
// raw derivatives; the octave is damped by the squared slope.
template <typename Real>
[[gnu::always_inline]] inline Real AddDampedOctave(Real height, Real noise, float amplitude, Real slopeX,
                                                   Real slopeY) {
  return (noise * amplitude) / ((slopeX * slopeX + slopeY * slopeY) + kTerrainSlopeDamping) + height;
}

}  // namespace Qel
