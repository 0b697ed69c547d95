/*
 * Builds the terrain's heights, vertex and index stores, and normals. TerrainHeight is the scalar
 * formula for one vertex. FillTerrain and ComputeGridNormals pick the active kernels on the
 * calling thread and hand row ranges to them through ForEachRangeInParallel, returning its result.
 * ComputeNormals is the general scalar path for any indexed mesh, and the grid kernels must
 * reproduce it bit for bit.
 */
#include "demo/procedural/terrain.h"

#include <cstdint>
#include <cstring>

#include "demo/procedural/parallel_ranges.h"
#include "demo/procedural/procedural_kernels.h"
#include "demo/procedural/simd_path.h"
#include "demo/procedural/value_noise.h"
#include "engine/core/vector.h"

namespace Qel {
namespace {

// Positions and normals sit at arbitrary byte offsets, so memcpy is used and no alignment is
// assumed.
Vec3 ReadVec3(const unsigned char* at) {
  Vec3 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void WriteVec3(unsigned char* at, const Vec3& v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

float TerrainHeight(float u, float v) {
  float dx = 0.0f;
  float dy = 0.0f;
  float height = 0.0f;
  float amplitude = 1.0f;
  float frequency = kTerrainStartFrequency;
  // Frequency doubles each octave; for example, octave 3 samples at eight times
  // kTerrainStartFrequency. Amplitude is multiplied by kTerrainAmplitudeFactor each time.
  for (int octave = 0; octave < kTerrainOctaves; ++octave) {
    float derivatives[2];
    const float n = Sample2D(u, v, frequency, derivatives);
    // The slope is accumulated before damping, so each octave is damped by the slope of every
    // octave so far, including its own. The kernels must match these float operations and their
    // order bit for bit.
    dx = dx + derivatives[0];
    dy = dy + derivatives[1];
    height = AddDampedOctave(height, n, amplitude, dx, dy);
    amplitude = amplitude * kTerrainAmplitudeFactor;
    frequency = frequency * 2.0f;
  }
  return height * kTerrainHeightScale;
}

bool FillTerrain(float* vertices, std::uint32_t* indices) {
  // The kernels are chosen here, on the calling thread: the first choice of
  // the SIMD path is not safe to make from several threads at once.
  struct Rows {
    const ProceduralKernels& kernels;
    float* vertices;
    std::uint32_t* indices;
  } const rows{ActiveKernels(), vertices, indices};
  // One pointer: small enough for std::function to hold without allocating.
  return ForEachRangeInParallel(kTerrainGridSize, [&rows](int firstRow, int endRow) {
    return rows.kernels.terrainRows(rows.vertices, rows.indices, firstRow, endRow);
  });
}

void ComputeNormals(unsigned char* vertexData, int vertexCount, int vertexSize, int positionOffset,
                    int normalOffset, const std::uint32_t* indices, int indexCount) {
  const std::size_t stride = static_cast<std::size_t>(vertexSize);
  auto position = [&](std::uint32_t i) { return ReadVec3(vertexData + i * stride + positionOffset); };
  auto normal = [&](std::uint32_t i) { return vertexData + i * stride + normalOffset; };

  // The normals are zeroed first because the triangle loop only adds into them.
  for (int i = 0; i < vertexCount; ++i) WriteVec3(normal(static_cast<std::uint32_t>(i)), Vec3());

  // A trailing partial triangle is skipped. For example, with indexCount 7 the loop handles t = 0
  // and 3, and index 6 is ignored.
  for (int t = 0; t + 2 < indexCount; t += 3) {
    const std::uint32_t i0 = indices[t];
    const std::uint32_t i1 = indices[t + 1];
    const std::uint32_t i2 = indices[t + 2];
    const Vec3 p0 = position(i0);
    const Vec3 p1 = position(i1);
    const Vec3 p2 = position(i2);
    // Twice the triangle's area long, so larger triangles weigh more.
    const Vec3 n =
        Cross(Vec3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), Vec3(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z));
    // ComputeGridNormals reproduces this order of additions, so changing it breaks their
    // bit-for-bit match.
    for (std::uint32_t corner : {i0, i1, i2}) {
      const Vec3 sum = ReadVec3(normal(corner));
      WriteVec3(normal(corner), Vec3(sum.x + n.x, sum.y + n.y, sum.z + n.z));
    }
  }

  for (int i = 0; i < vertexCount; ++i) {
    unsigned char* at = normal(static_cast<std::uint32_t>(i));
    WriteVec3(at, Normalize(ReadVec3(at)));
  }
}

bool ComputeGridNormals(float* vertices, int floatsPerVertex, int positionOffset, int normalOffset, int rows,
                        int columns) {
  // An empty grid succeeds without touching the kernels.
  if (rows < 1 || columns < 1) return true;
  const GridNormalJob job{vertices, floatsPerVertex, positionOffset, normalOffset, rows, columns};
  const ProceduralKernels& kernels = ActiveKernels();
  return ForEachRangeInParallel(
      rows, [&](int firstRow, int endRow) { return kernels.gridNormalRows(job, firstRow, endRow); });
}

}  // namespace Qel
