#pragma once
// The terrain: a regular grid of 1100 x 1100 vertices over 600 x 600 world
// units whose heights are a nine-octave sum of 2D value noise, each octave
// damped by the slope accumulated so far so that steep ground carries less
// fine detail. Two counter-clockwise (seen from above) triangles per cell.

namespace Qel {

struct Mesh;

inline constexpr int kTerrainGridSize = 1100;
inline constexpr int kTerrainVertexCount = kTerrainGridSize * kTerrainGridSize;
inline constexpr int kTerrainIndexCount = (kTerrainGridSize - 1) * (kTerrainGridSize - 1) * 6;

// World height of the grid vertex at noise coordinates (u, v) = (column, row) / 1100.
float TerrainHeight(float u, float v);

// Builds the "pn" terrain mesh with area-weighted normals, uploads it and
// frees the CPU stores; logs the build and normal times.
Mesh* BuildTerrain();

// Replaces every vertex normal of a triangle mesh whose stores are still
// held by the normalised, area-weighted sum of its triangles' normals.
void ComputeNormals(Mesh& mesh);

}  // namespace Qel
