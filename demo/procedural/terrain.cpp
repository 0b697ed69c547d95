#include "demo/procedural/terrain.h"

#include <cstdint>
#include <cstring>

#include "demo/procedural/value_noise.h"
#include "engine/core/log.h"
#include "engine/core/stopwatch.h"
#include "engine/core/vector.h"
#include "engine/graphic/mesh.h"

namespace Qel {
namespace {

constexpr int kGridCentre = 550;
constexpr float kGridScale = 1.0f / 1100.0f;  // always multiplied, never divided
constexpr float kWorldExtent = 600.0f;
constexpr int kOctaves = 9;
constexpr float kStartFrequency = 50.0f / 9.0f;
constexpr float kAmplitudeFactor = 0.55f;
constexpr float kSlopeDamping = 0.2f;
constexpr float kHeightScale = 5.0f;

struct TerrainVertex {
  Vec3 position;
  Vec3 normal;  // set by ComputeNormals
};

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
  float frequency = kStartFrequency;
  for (int octave = 0; octave < kOctaves; ++octave) {
    float derivatives[2];
    const float n = Sample2D(u, v, frequency, derivatives);
    dx = dx + derivatives[0];
    dy = dy + derivatives[1];
    // The slope includes this octave before it is damped.
    height = (n * amplitude) / ((dx * dx + dy * dy) + kSlopeDamping) + height;
    amplitude = amplitude * kAmplitudeFactor;
    frequency = frequency * 2.0f;
  }
  return height * kHeightScale;
}

Mesh* BuildTerrain() {
  Stopwatch stopwatch;
  stopwatch.Lap();

  auto* vertices = new VertexBuffer(kTerrainVertexCount, "pn");
  auto* indices = new IndexBuffer(kTerrainIndexCount, kTerrainVertexCount + 1);
  for (int r = 0; r < kTerrainGridSize; ++r) {
    for (int c = 0; c < kTerrainGridSize; ++c) {
      const float x = (static_cast<float>(c - kGridCentre) * kGridScale) * kWorldExtent;
      const float z = (static_cast<float>(r - kGridCentre) * kGridScale) * kWorldExtent;
      const float u = static_cast<float>(c) * kGridScale;
      const float v = static_cast<float>(r) * kGridScale;
      const TerrainVertex vertex{{x, TerrainHeight(u, v), z}, {}};
      vertices->Add(&vertex);

      if (r < kTerrainGridSize - 1 && c < kTerrainGridSize - 1) {
        const auto a = static_cast<std::uint32_t>(r * kTerrainGridSize + c);
        const auto b = static_cast<std::uint32_t>((r + 1) * kTerrainGridSize + c);
        for (std::uint32_t index : {a, b, a + 1, a + 1, b, b + 1}) indices->Add(index);
      }
    }
  }
  LogInfo("Map creation time: %f", stopwatch.Lap());

  auto* mesh = new Mesh(vertices, indices);
  ComputeNormals(*mesh);
  mesh->UploadAndRelease();
  LogInfo("Normal computation time: %f", stopwatch.Lap());
  return mesh;
}

void ComputeNormals(Mesh& mesh) {
  VertexBuffer& vertices = *mesh.vertices;
  const IndexBuffer& indices = *mesh.indices;
  const int positionOffset = vertices.GetPositionOffset();
  const int normalOffset = vertices.GetNormalOffset();
  const std::size_t stride = static_cast<std::size_t>(vertices.vertexSize);
  auto position = [&](std::uint32_t i) { return ReadVec3(vertices.data + i * stride + positionOffset); };
  auto normal = [&](std::uint32_t i) { return vertices.data + i * stride + normalOffset; };

  for (int i = 0; i < vertices.count; ++i) WriteVec3(normal(static_cast<std::uint32_t>(i)), Vec3());
  vertices.dirty = true;

  for (int t = 0; t + 2 < indices.count; t += 3) {
    const std::uint32_t i0 = indices.Get(t);
    const std::uint32_t i1 = indices.Get(t + 1);
    const std::uint32_t i2 = indices.Get(t + 2);
    const Vec3 p0 = position(i0);
    const Vec3 p1 = position(i1);
    const Vec3 p2 = position(i2);
    // Twice the triangle's area long, so larger triangles weigh more.
    const Vec3 n = Cross(Vec3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), Vec3(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z));
    for (std::uint32_t corner : {i0, i1, i2}) {
      const Vec3 sum = ReadVec3(normal(corner));
      WriteVec3(normal(corner), Vec3(sum.x + n.x, sum.y + n.y, sum.z + n.z));
    }
  }

  for (int i = 0; i < vertices.count; ++i) {
    unsigned char* at = normal(static_cast<std::uint32_t>(i));
    WriteVec3(at, Normalize(ReadVec3(at)));
  }
  vertices.dirty = true;
}

}  // namespace Qel
