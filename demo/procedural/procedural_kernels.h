#pragma once
// The vectorised procedural kernels, built once per instruction set
// (procedural_kernels_impl.h). Every kernel processes many samples at once,
// one sample per vector lane, and performs in each lane exactly the scalar
// sequence of single-precision operations, so its results are bit-identical
// to the scalar functions on every instruction set. Kernels that take a range
// of rows or slices are called from several threads on disjoint ranges; each
// allocates its own scratch block and returns false, after the out-of-memory
// line, when it cannot, leaving its range unwritten.
#include <cstdint>

#include "demo/procedural/value_noise.h"

namespace Qel {

// A grid mesh's vertex store for ComputeGridNormals; sizes in floats.
struct GridNormalJob {
  float* vertices;
  int floatsPerVertex;
  int positionOffset;
  int normalOffset;
  int rows;
  int columns;
};

struct ProceduralKernels {
  // Sample2D of terrainNoise for `count` points.
  void (*sample2D)(const float* x, const float* y, int count, float frequency, float* values,
                   float* derivativesX, float* derivativesY);
  // noise.Sample3D for `count` points.
  void (*sample3D)(ValueNoise noise, const float* x, const float* y, const float* z, int count,
                   float frequency, float* values);
  // Terrain vertices of rows [firstRow, endRow) and the indices of the cells
  // starting in those rows (see FillTerrain).
  bool (*terrainRows)(float* vertices, std::uint32_t* indices, int firstRow, int endRow);
  // Normals of the grid vertices in rows [firstRow, endRow); reads the
  // positions of the neighbouring rows too.
  bool (*gridNormalRows)(const GridNormalJob& job, int firstRow, int endRow);
  // Cloud volume texels of the slices [firstSlice, endSlice) along z.
  bool (*cloudSlices)(unsigned char* texels, int firstSlice, int endSlice);
};

extern const ProceduralKernels baselineKernels;  // x86-64 baseline (SSE2)
extern const ProceduralKernels avx2Kernels;
extern const ProceduralKernels avx512Kernels;  // AVX-512 F, DQ, BW and VL

}  // namespace Qel
