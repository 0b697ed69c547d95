#include "demo/procedural/terrain.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demo/procedural/value_noise.h"
#include "engine/graphic/mesh.h"
#include "engine/graphic/render_state.h"

namespace Qel {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The terrain written out the plain way, one formula after the other, as the
// reference that the engine's build must match bit for bit.
struct ReferenceTerrain {
  std::vector<float> vertices;  // x, y, z, nx, ny, nz per vertex
  std::vector<std::uint32_t> indices;

  ReferenceTerrain() : vertices(std::size_t{kTerrainVertexCount} * 6), indices() {
    const float k = 1.0f / 1100.0f;
    for (int r = 0; r < 1100; ++r) {
      for (int c = 0; c < 1100; ++c) {
        float dx = 0, dy = 0, height = 0, amplitude = 1.0f, frequency = 50.0f / 9.0f;
        for (int o = 0; o < 9; ++o) {
          float d[2];
          const float n = Sample2D(static_cast<float>(c) * k, static_cast<float>(r) * k, frequency, d);
          dx = dx + d[0];
          dy = dy + d[1];
          height = (n * amplitude) / ((dx * dx + dy * dy) + 0.2f) + height;
          amplitude = amplitude * 0.55f;
          frequency = frequency * 2.0f;
        }
        float* v = &vertices[(std::size_t{1100} * r + c) * 6];
        v[0] = (static_cast<float>(c - 550) * k) * 600.0f;
        v[1] = height * 5.0f;
        v[2] = (static_cast<float>(r - 550) * k) * 600.0f;
        if (r < 1099 && c < 1099) {
          const std::uint32_t a = r * 1100 + c, b = (r + 1) * 1100 + c;
          indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
      }
    }
    for (std::size_t t = 0; t < indices.size(); t += 3) {
      const float* p0 = &vertices[indices[t] * std::size_t{6}];
      const float* p1 = &vertices[indices[t + 1] * std::size_t{6}];
      const float* p2 = &vertices[indices[t + 2] * std::size_t{6}];
      const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      for (std::size_t corner = 0; corner < 3; ++corner) {
        float* sum = &vertices[indices[t + corner] * std::size_t{6} + 3];
        for (int i = 0; i < 3; ++i) sum[i] = sum[i] + n[i];
      }
    }
    for (std::size_t i = 0; i < std::size_t{kTerrainVertexCount}; ++i) {
      float* n = &vertices[i * 6 + 3];
      const float squares = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
      const float scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(squares)));
      for (int j = 0; j < 3; ++j) n[j] = n[j] * scale;
    }
  }
};

template <typename T>
std::vector<T> ReadBack(GLenum target, GLuint buffer, std::size_t count) {
  std::vector<T> values(count);
  glBindBuffer(target, buffer);
  glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(count * sizeof(T)), values.data());
  glBindBuffer(target, 0);
  return values;
}

TEST(Terrain, ConstantsHaveTheirExactBitPatterns) {
  EXPECT_EQ(Bits(1.0f / 1100.0f), 0x3A6E500Fu);
  EXPECT_EQ(Bits(50.0f / 9.0f), 0x40B1C71Cu);
}

TEST(Terrain, UploadedMeshMatchesTheReferenceBitForBit) {
  CaptureStdout();
  std::unique_ptr<Mesh> mesh(BuildTerrain());
  const std::string log = GetCapturedStdout();
  EXPECT_NE(log.find("Info: Map creation time: "), std::string::npos) << log;
  EXPECT_NE(log.find("Info: Normal computation time: "), std::string::npos) << log;

  ASSERT_EQ(mesh->vertices->count, kTerrainVertexCount);
  ASSERT_EQ(mesh->indices->count, kTerrainIndexCount);
  EXPECT_EQ(mesh->vertices->data, nullptr) << "the vertex store is freed after the upload";
  EXPECT_EQ(mesh->indices->data, nullptr) << "the index store is freed after the upload";

  const ReferenceTerrain reference;
  ASSERT_EQ(reference.indices.size(), std::size_t{kTerrainIndexCount});
  const auto indices = ReadBack<std::uint32_t>(GL_ELEMENT_ARRAY_BUFFER, mesh->indices->bufferId, kTerrainIndexCount);
  EXPECT_TRUE(indices == reference.indices);
  const std::uint32_t lastSix[] = {1208898, 1209998, 1208899, 1208899, 1209998, 1209999};
  EXPECT_EQ(0, std::memcmp(&indices[kTerrainIndexCount - 6], lastSix, sizeof lastSix));

  const auto vertices = ReadBack<float>(GL_ARRAY_BUFFER, mesh->vertices->bufferId, reference.vertices.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (Bits(vertices[i]) != Bits(reference.vertices[i]) && mismatches++ < 5) {
      ADD_FAILURE() << "vertex " << i / 6 << " component " << i % 6 << ": " << vertices[i] << " vs "
                    << reference.vertices[i];
    }
  }
  EXPECT_EQ(mismatches, 0u);

  // The first vertex samples lattice point (0, 0) in every octave.
  EXPECT_EQ(vertices[0], -300.0f);
  EXPECT_NEAR(vertices[1], 48.2203f, 1e-4f);
  EXPECT_EQ(vertices[2], -300.0f);
  EXPECT_NEAR(vertices[6 * 1099], 299.45456f, 1e-4f);
  for (std::size_t i = 0; i < std::size_t{kTerrainVertexCount}; ++i) {
    const float* n = &vertices[i * 6 + 3];
    ASSERT_GT(n[1], 0.0f) << "normal of vertex " << i << " points down";
    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
  }
  RenderState::ResetBindings();
}

}  // namespace
}  // namespace Qel
