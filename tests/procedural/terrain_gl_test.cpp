/*
 * Checks that BuildTerrain's uploaded mesh matches the scalar reference bit for bit on every SIMD
 * path the processor supports, reading the vertex and index buffers back through OpenGL. It also
 * pins the bit patterns of two terrain constants. A further test checks that the general normal
 * pass, run on the terrain's own indices, reproduces the reference normals. The tests reset the
 * global render bindings, and the parameterised fixture restores the best SIMD path, so later
 * tests start from the usual state.
 */
#include "demo/procedural/terrain.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/procedural/simd_path.h"
#include "demo/procedural/terrain_mesh.h"
#include "engine/graphic/mesh.h"
#include "engine/graphic/render_state.h"
#include "tests/procedural/scalar_reference.h"
#include "tests/procedural/simd_path_test_name.h"

namespace Qel {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  // memcpy copies the raw bits, so the comparisons catch a one-ulp change or -0.0 against 0.0.
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

template <typename T>
std::vector<T> ReadBack(GLenum target, GLuint buffer, std::size_t count) {
  std::vector<T> values(count);
  glBindBuffer(target, buffer);
  // Reads count elements from offset 0, then unbinds the target so that no binding carries over to
  // later code.
  glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(count * sizeof(T)), values.data());
  glBindBuffer(target, 0);
  return values;
}

TEST(Terrain, ConstantsHaveTheirExactBitPatterns) {
  // Bit patterns are compared rather than values, so even a last-bit change in either constant
  // fails.
  EXPECT_EQ(Bits(kTerrainGridScale), 0x3A6E500Fu);
  EXPECT_EQ(Bits(kTerrainStartFrequency), 0x40B1C71Cu);
}

// BuildTerrain on every instruction-set path this processor runs.
class TerrainBuildTest : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    // A path the processor cannot run is skipped, not failed.
    if (!CpuSupports(GetParam())) GTEST_SKIP() << SimdPathName(GetParam()) << " is not supported here";
    UseSimdPath(GetParam());
  }
  void TearDown() override {
    // UseSimdPath sets global state, so restoring the best path keeps later tests off the path
    // under test.
    UseSimdPath(BestSimdPath());
    RenderState::ResetBindings();
  }
};

TEST_P(TerrainBuildTest, UploadedMeshMatchesTheReferenceBitForBit) {
  // The build prints its timing lines to stdout, and capturing them lets the test check that both
  // appear.
  CaptureStdout();
  std::unique_ptr<Mesh> mesh = BuildTerrain();
  const std::string log = GetCapturedStdout();
  EXPECT_NE(log.find("Info: Map creation time: "), std::string::npos) << log;
  EXPECT_NE(log.find("Info: Normal computation time: "), std::string::npos) << log;

  ASSERT_EQ(mesh->vertices->count, kTerrainVertexCount);
  ASSERT_EQ(mesh->indices->count, kTerrainIndexCount);
  EXPECT_EQ(mesh->vertices->data, nullptr) << "the vertex store is freed after the upload";
  EXPECT_EQ(mesh->indices->data, nullptr) << "the index store is freed after the upload";

  const Qel::Test::ReferenceTerrain& reference = Qel::Test::TerrainReference();
  ASSERT_EQ(reference.indices.size(), std::size_t{kTerrainIndexCount});
  const auto indices =
      ReadBack<std::uint32_t>(GL_ELEMENT_ARRAY_BUFFER, mesh->indices->BufferId(), kTerrainIndexCount);
  EXPECT_TRUE(indices == reference.indices);
  // These are the triangles of the final cell, at row 1098 and column 1098: a = 1098 * 1100 + 1098
  // = 1208898, and b = a + 1100.
  const std::uint32_t lastSix[] = {1208898, 1209998, 1208899, 1208899, 1209998, 1209999};
  EXPECT_EQ(0, std::memcmp(&indices[kTerrainIndexCount - 6], lastSix, sizeof lastSix));

  const auto vertices = ReadBack<float>(GL_ARRAY_BUFFER, mesh->vertices->BufferId(), reference.vertices.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // Every mismatch is counted, but the post-increment limits the detailed failures to the first
    // five.
    if (Bits(vertices[i]) != Bits(reference.vertices[i]) && mismatches++ < 5) {
      ADD_FAILURE() << "vertex " << i / 6 << " component " << i % 6 << ": " << vertices[i] << " vs "
                    << reference.vertices[i];
    }
  }
  EXPECT_EQ(mismatches, 0u);

  // The first vertex samples lattice point (0, 0) in every octave.
  EXPECT_EQ(vertices[0], -300.0f);
  // This is the same height that the noise tests derive from nine octaves at the origin.
  EXPECT_NEAR(vertices[1], 48.2203f, 1e-4f);
  EXPECT_EQ(vertices[2], -300.0f);
  // Vertex 1099 ends the first row: x = 549 / 1100 * 600.
  EXPECT_NEAR(vertices[6 * 1099], 299.45456f, 1e-4f);
  for (std::size_t i = 0; i < std::size_t{kTerrainVertexCount}; ++i) {
    const float* n = &vertices[i * 6 + 3];
    // Each normal must point up and have unit length to within 1e-5.
    ASSERT_GT(n[1], 0.0f) << "normal of vertex " << i << " points down";
    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
  }
}

// There is one instance per entry of kAllSimdPaths, named by SimdPathTestName.
INSTANTIATE_TEST_SUITE_P(EveryPath, TerrainBuildTest, testing::ValuesIn(kAllSimdPaths), Test::SimdPathTestName);

// The general normal pass on the terrain's own indices gives what the grid
// path gave: the reference's normals.
TEST(Terrain, ComputeNormalsOnTheTerrainIndicesMatchesTheReference) {
  const Qel::Test::ReferenceTerrain& reference = Qel::Test::TerrainReference();
  Mesh mesh(std::make_unique<VertexBuffer>(kTerrainVertexCount, "pn"),
            std::make_unique<IndexBuffer>(kTerrainIndexCount, kTerrainVertexCount + 1));
  std::vector<float> positions = reference.vertices;
  for (std::size_t i = 0; i < positions.size(); i += 6)
    positions[i + 3] = positions[i + 4] = positions[i + 5] = 9.0f;
  std::memcpy(mesh.vertices->data, positions.data(), positions.size() * sizeof(float));
  std::memcpy(mesh.indices->data, reference.indices.data(), reference.indices.size() * sizeof(std::uint32_t));
  mesh.vertices->SetFilledCount(kTerrainVertexCount);
  mesh.indices->SetFilledCount(kTerrainIndexCount);
  ComputeNormals(mesh);
  // Positions and normals are compared byte for byte against the reference.
  EXPECT_EQ(0, std::memcmp(mesh.vertices->data, reference.vertices.data(), positions.size() * sizeof(float)));
  RenderState::ResetBindings();
}

}  // namespace
}  // namespace Qel
