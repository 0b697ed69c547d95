#pragma once
// The terrain: a regular grid of 1100 x 1100 vertices over 600 x 600 world
// units whose heights are a nine-octave sum of 2D value noise, each octave
// damped by the slope accumulated so far so that steep ground carries less
// fine detail. Two counter-clockwise (seen from above) triangles per cell.
#include <cstdint>

#include "demo/procedural/terrain_recipe.h"

namespace Qel {

// World height of the grid vertex at noise coordinates (u, v) = (column, row) / 1100.
float TerrainHeight(float u, float v);

// Writes the terrain's vertices and indices into CPU stores, vectorised and
// split over the cores; no OpenGL. `vertices`: kTerrainVertexCount "pn"
// vertices of six floats, row by row, position (x, TerrainHeight(u, v), z)
// and a zero normal. `indices`: kTerrainIndexCount indices, six per cell
// (r, c) with r, c < 1099, in cell order: a, b, a + 1, a + 1, b, b + 1 where
// a = r * 1100 + c and b = a + 1100. Bit for bit what TerrainHeight and the
// formulas give vertex by vertex. False (after the out-of-memory line) when
// a thread's scratch block could not be allocated: the stores are then only
// partly written.
bool FillTerrain(float* vertices, std::uint32_t* indices);

// Replaces every vertex normal of a triangle mesh by the normalised,
// area-weighted sum of its triangles' normals, on raw stores: `vertexCount` vertices of `vertexSize` bytes with
// the position and the normal at the given byte offsets, and `indexCount`
// indices. No OpenGL.
void ComputeNormals(unsigned char* vertexData, int vertexCount, int vertexSize, int positionOffset,
                    int normalOffset, const std::uint32_t* indices, int indexCount);

// ComputeNormals for a rows x columns grid whose triangles are those of
// FillTerrain (cell by cell, a, b, a + 1 then a + 1, b, b + 1), without
// reading the indices: each vertex gathers the normals of its up to six
// triangles in the order in which the triangle loop of ComputeNormals adds
// them, so the result is bit for bit the same. Vectorised and split over the
// cores. Offsets and the vertex size are counted in floats. False (after the
// out-of-memory line) when a thread's scratch block could not be allocated:
// some normals are then left as they were.
bool ComputeGridNormals(float* vertices, int floatsPerVertex, int positionOffset, int normalOffset, int rows,
                        int columns);

}  // namespace Qel
