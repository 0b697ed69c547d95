#pragma once
// The terrain and the cloud volume written out the plain way, one formula
// after the other, independent of the engine's noise code: the reference
// that every optimised path must match bit for bit.
#include <cstdint>
#include <vector>

namespace Qel::Test {

struct ReferenceTerrain {
  std::vector<float> vertices;  // x, y, z, nx, ny, nz per vertex, row by row
  std::vector<std::uint32_t> indices;
};

// The 1100 x 1100 terrain with its normals. Computed once, then shared.
const ReferenceTerrain& TerrainReference();

// Adds every triangle's cross product to its three corners, in triangle
// order, then normalises: the area-weighted normals of any "pn" mesh.
void ReferenceNormals(std::vector<float>& vertices, const std::vector<std::uint32_t>& indices);

// The 128 x 128 x 64 cloud volume. Computed once, then shared.
const std::vector<unsigned char>& CloudVolumeReference();

// Sample2D of the terrain noise and Sample3D of the cloud noise at one point.
float ReferenceSample2D(float x, float y, float frequency, float derivatives[2]);
float ReferenceCloudSample3D(float x, float y, float z, float frequency);

}  // namespace Qel::Test
