// Every vectorised path this processor can run, compared bit for bit with
// the scalar code: the batch samples with Sample2D and Sample3D on awkward
// points, and the whole terrain and cloud volume with the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "demo/procedural/cloud_noise_volume.h"
#include "demo/procedural/simd_path.h"
#include "demo/procedural/terrain.h"
#include "demo/procedural/value_noise.h"
#include "tests/procedural/scalar_reference.h"
#include "tests/procedural/simd_path_test_name.h"

namespace Qel {
namespace {

// The copy keeps the exact bit pattern, so +0 and -0 count as different values in the comparisons.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Counts the floats whose bits differ and reports the first few.
template <typename Describe>
std::size_t CountMismatches(const std::vector<float>& actual, const std::vector<float>& expected,
                            Describe describe) {
  EXPECT_EQ(actual.size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    // Every mismatch is counted, but only the first five are reported.
    if (Bits(actual[i]) != Bits(expected[i]) && mismatches++ < 5) {
      ADD_FAILURE() << describe(i) << ": " << actual[i] << " vs " << expected[i];
    }
  }
  return mismatches;
}

// Deterministic points in [low, high) with a few exact lattice points mixed in.
std::vector<float> Points(int count, float low, float high, std::uint32_t seed) {
  std::vector<float> points(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A linear congruential step. The top 24 bits of seed times 2^-24 give unit in [0, 1); when i
    // % 7 == 3 the point is instead the integer i % 5 - 2, so i = 3 gives 1.0.
    seed = seed * 1664525u + 1013904223u;
    const float unit = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
    points[static_cast<std::size_t>(i)] =
        i % 7 == 3 ? static_cast<float>(i % 5) - 2.0f : low + (high - low) * unit;
  }
  return points;
}

// SetUp skips a path the processor lacks and selects the tested path for the whole program.
// TearDown restores the best path so that later tests see the default.
class SimdPathTest : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!CpuSupports(GetParam())) GTEST_SKIP() << SimdPathName(GetParam()) << " is not supported here";
    UseSimdPath(GetParam());
  }
  void TearDown() override { UseSimdPath(BestSimdPath()); }
};

TEST_P(SimdPathTest, Sample2DBatchMatchesSample2D) {
  struct Case {
    float low, high, frequency;
    int count;  // odd counts leave a partly filled vector
  };
  const Case cases[] = {
      {0.0f, 1.0f, 50.0f / 9.0f, 1000},
      {-2.0f, 2.0f, 1.0f, 37},
      {0.0f, 1.0f, 1422.2222f, 3},
      // Cells far beyond the lattice period: the remainder takes its slow way.
      {-250000.0f, 250000.0f, 1.0f, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.low << ", " << c.high << ") at frequency " << c.frequency);
    const std::vector<float> x = Points(c.count, c.low, c.high, 1);
    const std::vector<float> y = Points(c.count, c.low, c.high, 2);
    std::vector<float> values(x.size()), slopesX(x.size()), slopesY(x.size());
    // Each point gets a value and two slopes, which must match the value Sample2D returns and the
    // derivatives it writes.
    Sample2DBatch(x.data(), y.data(), c.count, c.frequency, values.data(), slopesX.data(), slopesY.data());
    std::vector<float> expected(x.size()), expectedX(x.size()), expectedY(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      float derivatives[2];
      expected[i] = Sample2D(x[i], y[i], c.frequency, derivatives);
      expectedX[i] = derivatives[0];
      expectedY[i] = derivatives[1];
    }
    auto point = [&](std::size_t i) { return testing::Message() << "(" << x[i] << ", " << y[i] << ")"; };
    EXPECT_EQ(CountMismatches(values, expected, point), 0u);
    EXPECT_EQ(CountMismatches(slopesX, expectedX, point), 0u);
    EXPECT_EQ(CountMismatches(slopesY, expectedY, point), 0u);
  }
}

TEST_P(SimdPathTest, Sample3DBatchMatchesSample3D) {
  struct Case {
    ValueNoise noise;
    float low, high, frequency;
    int count;
  };
  const Case cases[] = {
      {ValueNoise(23504, 1.0f), 0.0f, 1.0f, 8.0f, 1000},
      {ValueNoise(23504, 1.0f), -3.0f, 3.0f, 128.0f, 333},  // cells outside [-P, P)
      {ValueNoise(7, 2.5f), -1.0f, 1.0f, 3.0f, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.low << ", " << c.high << ") at frequency " << c.frequency);
    const std::vector<float> x = Points(c.count, c.low, c.high, 3);
    const std::vector<float> y = Points(c.count, c.low, c.high, 4);
    const std::vector<float> z = Points(c.count, c.low, c.high, 5);
    std::vector<float> values(x.size());
    // Both sides use the same ValueNoise instance, so only the batch and scalar code paths differ.
    c.noise.Sample3DBatch(x.data(), y.data(), z.data(), c.count, c.frequency, values.data());
    std::vector<float> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) expected[i] = c.noise.Sample3D(x[i], y[i], z[i], c.frequency);
    EXPECT_EQ(CountMismatches(values, expected,
                              [&](std::size_t i) {
                                return testing::Message()
                                       << "(" << x[i] << ", " << y[i] << ", " << z[i] << ")";
                              }),
              0u);
  }
}

TEST_P(SimdPathTest, TerrainMatchesTheReferenceBitForBit) {
  // Whatever was in the stores before must not show through.
  std::vector<float> vertices(std::size_t{kTerrainVertexCount} * 6, -1.0f);
  std::vector<std::uint32_t> indices(kTerrainIndexCount, 0xDEADBEEFu);
  FillTerrain(vertices.data(), indices.data());
  // Vertices are 6 floats, with positions at 0 and normals written at 3, over a square grid of
  // kTerrainGridSize per side.
  ComputeGridNormals(vertices.data(), 6, 0, 3, kTerrainGridSize, kTerrainGridSize);

  const Qel::Test::ReferenceTerrain& reference = Qel::Test::TerrainReference();
  // Compares the whole index vectors element by element, including their lengths.
  EXPECT_TRUE(indices == reference.indices);
  EXPECT_EQ(CountMismatches(vertices, reference.vertices,
                            [](std::size_t i) {
                              return testing::Message() << "vertex " << i / 6 << " component " << i % 6;
                            }),
            0u);
}

TEST_P(SimdPathTest, GridNormalsMatchTheTriangleLoopOnAnyGrid) {
  // Grids narrower and wider than a vector, single rows and columns (no
  // triangles: every normal is 0 / 0), and heights that give zero and
  // negative-zero products.
  struct Case {
    int rows, columns;
    bool flat;
  };
  const Case cases[] = {{1, 1, false},  {1, 9, false},   {9, 1, false}, {2, 2, false},
                        {3, 17, false}, {37, 41, false}, {5, 33, true}, {64, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << (c.flat ? " flat" : ""));
    const std::vector<float> jitter = Points(c.rows * c.columns * 3, -0.4f, 0.4f, 9);
    std::vector<float> vertices(static_cast<std::size_t>(c.rows * c.columns) * 6, 7.0f);
    std::vector<std::uint32_t> indices;
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.columns; ++col) {
        const std::size_t i = static_cast<std::size_t>(r * c.columns + col);
        float* v = &vertices[i * 6];
        // The flat case gives x = -col, y alternating 0 and -0, and z = r, so the normals come out
        // of zero and negative-zero products. Other cases jitter x and z by up to 0.4 and heights
        // by up to 4.
        v[0] = c.flat ? -static_cast<float>(col) : static_cast<float>(col) + jitter[3 * i];
        v[1] = c.flat ? (col % 2 == 0 ? 0.0f : -0.0f) : jitter[3 * i + 1] * 10.0f;
        v[2] = c.flat ? static_cast<float>(r) : static_cast<float>(r) - jitter[3 * i + 2];
        // Each cell gives the triangles (a, b, a+1) and (a+1, b, b+1), where b is the vertex below
        // a in the next row; the grid routine must match normals built from this index list.
        if (r + 1 < c.rows && col + 1 < c.columns) {
          const auto a = static_cast<std::uint32_t>(i);
          const auto b = static_cast<std::uint32_t>(i + static_cast<std::size_t>(c.columns));
          indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
      }
    }
    std::vector<float> expected = vertices;
    // The reference works from the explicit index list; ComputeGridNormals has only the grid's row
    // and column counts.
    Qel::Test::ReferenceNormals(expected, indices);
    ComputeGridNormals(vertices.data(), 6, 0, 3, c.rows, c.columns);
    EXPECT_EQ(CountMismatches(vertices, expected,
                              [](std::size_t i) {
                                return testing::Message() << "vertex " << i / 6 << " component " << i % 6;
                              }),
              0u);
  }
}

TEST_P(SimdPathTest, CloudVolumeMatchesTheReferenceByteForByte) {
  // Filling with 255 makes any texel left unwritten stand out.
  std::vector<unsigned char> texels(kCloudVolumeBytes, 255);
  FillCloudNoiseVolume(texels.data());
  const std::vector<unsigned char>& reference = Qel::Test::CloudVolumeReference();
  const auto mismatch = std::mismatch(texels.begin(), texels.end(), reference.begin());
  EXPECT_TRUE(mismatch.first == texels.end())
      << "first differing texel at byte " << (mismatch.first - texels.begin()) << ": "
      << static_cast<int>(*mismatch.first) << " vs " << static_cast<int>(*mismatch.second);
}

// One instance per entry of kAllSimdPaths, each named by SimdPathTestName.
INSTANTIATE_TEST_SUITE_P(EveryPath, SimdPathTest, testing::ValuesIn(kAllSimdPaths), Test::SimdPathTestName);

// ActiveSimdPath equals BestSimdPath at start and again after every SimdPathTest TearDown. When
// AVX-512 is available it must be the one chosen.
TEST(SimdPath, TheBestPathIsSupportedAndActiveByDefault) {
  EXPECT_TRUE(CpuSupports(SimdPath::kBaseline));
  EXPECT_TRUE(CpuSupports(BestSimdPath()));
  EXPECT_EQ(ActiveSimdPath(), BestSimdPath());
  if (CpuSupports(SimdPath::kAvx512)) {
    EXPECT_EQ(BestSimdPath(), SimdPath::kAvx512);
  }
}

}  // namespace
}  // namespace Qel
