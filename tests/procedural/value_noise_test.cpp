/*
 * Pins the scalar value noise behind the terrain and the cloud volume. The tests cover the seed
 * and period the constructor stores, the lattice hash and its mapping to [0, 1], placement of a
 * coordinate on the wrapped lattice, the quintic fade and its slope, and 2D and 3D sampling with
 * the fractal sum. Many cases compare exact float results, so any regrouping of operations shows.
 * Others check structure: corner values on lattice points, midpoints under a fade weight of 0.5,
 * finite-difference slopes and repetition over the unit cube. The values recur in the terrain and
 * cloud tests, such as 0.87198156 at the 2D origin and 0.28833535 at the 3D origin.
 */
#include "demo/procedural/value_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "demo/procedural/lattice.h"

namespace Qel {
namespace {

// The cloud volume's noise: stored seed 46702448, period 1.
constexpr ValueNoise kCloudNoise(23504, 1.0f);

TEST(ValueNoiseTest, ConstructorMultipliesTheSeedWithWrapAndClampsThePeriod) {
  // The static_asserts show that the constructor runs at compile time. The stored seed is the
  // given one times 1987, and 23504 * 1987 gives 46702448.
  static_assert(ValueNoise(1, 100000.0f).seed == 1987u);
  static_assert(kCloudNoise.seed == 46702448u);
  EXPECT_EQ(terrainNoise.seed, 1987u);
  EXPECT_EQ(terrainNoise.period, 100000.0f);

  // The product is taken in unsigned arithmetic: -1 gives 0u - 1987, and INT32_MAX times 1987
  // wraps modulo 2^32. Periods up to 1 come out as exactly 1.
  EXPECT_EQ(ValueNoise(-1, 1.0f).seed, 0u - 1987u);
  EXPECT_EQ(ValueNoise(std::numeric_limits<std::int32_t>::max(), 1.0f).seed,
            0x7FFFFFFFu * 1987u);
  EXPECT_EQ(ValueNoise(0, 0.5f).period, 1.0f);
  EXPECT_EQ(ValueNoise(0, -3.0f).period, 1.0f);
  EXPECT_EQ(ValueNoise(0, 1.0f).period, 1.0f);
  EXPECT_EQ(ValueNoise(0, 2.5f).period, 2.5f);
}

struct HashCase {
  std::uint32_t seed;
  std::int32_t x, y, z;
  // Selects the three-coordinate overload; in 2D cases z is unused.
  bool is3D;
  std::uint32_t hash;
  float value;
};

TEST(ValueNoiseTest, LatticeHashGivesTheReferenceValues) {
  const HashCase cases[] = {
      {1987u, 0, 0, 0, false, 1872566109u, 0.87198156f},
      {1987u, 1, 0, 0, false, 34766009u, 0.016189184f},
      {1987u, 0, 1, 0, false, 610207445u, 0.28414997f},
      {46702448u, 0, 0, 0, true, 619195453u, 0.28833535f},
      {1987u, 1, 1, 0, false, 907219109u, 0.422456831f},
      {1987u, -1, 3, 0, false, 1849814581u, 0.861387014f},
      {1987u, 555554, 7, 0, false, 1794953349u, 0.835840285f},
      {46702448u, 0, 0, 1, true, 1247774877u, 0.581040442f},
      {46702448u, 1, 2, 3, true, 1231526921u, 0.573474407f},
      {46702448u, 127, 127, 127, true, 731532405u, 0.340646327f},
  };
  // Each case checks both the raw hash and the float that LatticeValue makes of it.
  for (const HashCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " at " << c.x << ' '
                                    << c.y << ' ' << c.z);
    const std::uint32_t hash = c.is3D ? LatticeHash(c.seed, c.x, c.y, c.z)
                                      : LatticeHash(c.seed, c.x, c.y);
    EXPECT_EQ(hash, c.hash);
    EXPECT_EQ(LatticeValue(hash), c.value);
  }
}

TEST(ValueNoiseTest, LatticeValueScalesInDoublePrecision) {
  EXPECT_EQ(LatticeValue(0u), 0.0f);
  // 0x7FFFFFFF is the largest masked hash and maps to exactly 1.0, so every value lies in [0, 1].
  EXPECT_EQ(LatticeValue(0x7FFFFFFFu), 1.0f);
  // Scaling in single precision would round this one to the float below.
  EXPECT_EQ(LatticeValue(678160544u), 0x1.435f46p-2f);
}

struct PlacementCase {
  float coordinate;
  float frequency;
  std::int32_t cell0;
  std::int32_t cell1;
  float fraction;
};

// cell0 is floor(coordinate * frequency) wrapped into [0, period), cell1 is the next cell,
// wrapping to 0, and fraction is what the floor leaves. For example, -0.5 at frequency 1 floors to
// -1, which wraps to cell 7, with neighbour 0 and fraction 0.5.
TEST(ValueNoiseTest, PlaceOnLatticeFloorsAndWrapsIntoThePeriod) {
  constexpr std::int32_t kPeriod = 8;
  const PlacementCase cases[] = {
      {2.0f, 1.0f, 2, 3, 0.0f},
      {2.75f, 1.0f, 2, 3, 0.75f},
      {-3.0f, 1.0f, 5, 6, 0.0f},  // a negative integer keeps its cell
      {-2.5f, 1.0f, 5, 6, 0.5f},  // floor, not truncation
      {-1.0f, 1.0f, 7, 0, 0.0f},
      {-0.5f, 1.0f, 7, 0, 0.5f},
      {7.25f, 1.0f, 7, 0, 0.25f},  // the last cell wraps to the first
      {0.25f, 8.0f, 2, 3, 0.0f},
      {1.25f, 8.0f, 2, 3, 0.0f},  // one period further on
      {-0.0f, 8.0f, 0, 1, 0.0f},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.coordinate << " at frequency " << c.frequency);
    // At frequency 8, 0.25 gives cell 2 and 1.25 gives cell 10, which wraps back to 2. -0.0 lands
    // in cell 0 rather than stepping down as a negative.
    const LatticeAxis axis = PlaceOnLattice(c.coordinate, c.frequency, kPeriod);
    EXPECT_EQ(axis.cell0, c.cell0);
    EXPECT_EQ(axis.cell1, c.cell1);
    EXPECT_EQ(axis.fraction, c.fraction);
  }
}

// The float product is truncated: 2.5 * 3 = 7.5 gives 7, and 100000 * 50/9 gives 555555. At 256
// times that frequency the product, about 142222222.2, rounds in float to 142222224.
TEST(ValueNoiseTest, LatticePeriodTruncatesPeriodTimesFrequency) {
  const float startFrequency = 50.0f / 9.0f;
  EXPECT_EQ(LatticePeriod(1.0f, 8.0f), 8);
  EXPECT_EQ(LatticePeriod(1.0f, 128.0f), 128);
  EXPECT_EQ(LatticePeriod(2.5f, 3.0f), 7);
  EXPECT_EQ(LatticePeriod(100000.0f, startFrequency), 555555);
  // The terrain's finest octave, 2^8 times the start frequency.
  EXPECT_EQ(LatticePeriod(100000.0f, startFrequency * 256.0f), 142222224);
}

TEST(ValueNoiseTest, FadeIsTheQuinticAndFadeDerivativeItsSlope) {
  EXPECT_EQ(Fade(0.0f), 0.0f);
  EXPECT_EQ(Fade(0.5f), 0.5f);
  EXPECT_EQ(Fade(1.0f), 1.0f);
  EXPECT_EQ(FadeDerivative(0.0f), 0.0f);
  // At t = 0.5, 30 * 0.5^2 * (0.5 - 1)^2 = 1.875.
  EXPECT_EQ(FadeDerivative(0.5f), 1.875f);
  EXPECT_EQ(FadeDerivative(1.0f), 0.0f);
  // Central differences with h = 1e-3 check, away from the ends, that FadeDerivative is Fade's
  // slope.
  for (float t : {0.1f, 0.3f, 0.7f, 0.9f}) {
    const float h = 1e-3f;
    EXPECT_NEAR((Fade(t + h) - Fade(t - h)) / (2.0f * h), FadeDerivative(t),
                1e-3f)
        << "t " << t;
  }
}

struct LatticePointCase {
  float x, y, frequency;
  float value;
};

TEST(ValueNoiseTest, Sample2DAtALatticePointIsTheCornerValueWithZeroSlope) {
  // At a lattice point both fractions are 0, so Fade returns exactly the corner value and
  // FadeDerivative gives zero slopes. The origin is corner (0, 0) at any frequency, and (0, 0.5)
  // at frequency 2 lands on cell (0, 1).
  const LatticePointCase cases[] = {
      {0.0f, 0.0f, 1.0f, 0.87198156f},  {0.0f, 0.0f, 50.0f / 9.0f, 0.87198156f},
      {0.0f, 0.0f, 8.0f, 0.87198156f},  {0.0f, 0.0f, 1422.2222f, 0.87198156f},
      {1.0f, 0.0f, 1.0f, 0.016189184f}, {0.0f, 0.5f, 2.0f, 0.28414997f},
  };
  for (const LatticePointCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y
                                    << ") at frequency " << c.frequency);
    // The derivatives start at 1, so a zero afterwards proves that Sample2D wrote them.
    float derivatives[2] = {1.0f, 1.0f};
    EXPECT_EQ(Sample2D(c.x, c.y, c.frequency, derivatives), c.value);
    EXPECT_EQ(derivatives[0], 0.0f);
    EXPECT_EQ(derivatives[1], 0.0f);
  }
}

TEST(ValueNoiseTest, Sample2DDerivativesMatchTheNoiseSlope) {
  const float h = 1e-3f;
  for (float frequency : {1.0f, 50.0f / 9.0f}) {
    for (float x : {0.3f, 1.62f, -0.41f}) {
      for (float y : {0.7f, 2.05f}) {
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y
                                        << ") at frequency " << frequency);
        float derivatives[2];
        float ignored[2];
        Sample2D(x, y, frequency, derivatives);
        // Steps in the scaled coordinates x * frequency and y * frequency.
        const float step = h / frequency;
        const float slopeX = (Sample2D(x + step, y, frequency, ignored) -
                              Sample2D(x - step, y, frequency, ignored)) /
                             (2.0f * h);
        const float slopeY = (Sample2D(x, y + step, frequency, ignored) -
                              Sample2D(x, y - step, frequency, ignored)) /
                             (2.0f * h);
        EXPECT_NEAR(derivatives[0], slopeX, 2e-3f);
        EXPECT_NEAR(derivatives[1], slopeY, 2e-3f);
      }
    }
  }
}

// Exact reference results away from the lattice, computed independently with
// every operation rounded to single precision (here and for Sample3D below).
TEST(ValueNoiseTest, Sample2DMatchesExactReferenceValues) {
  struct Case {
    float x, y, frequency;
    float value, derivativeX, derivativeY;
  };
  // EXPECT_EQ compares floats with ==, under which -0.0 equals 0.0, so only the magnitude of the
  // third case's x derivative takes part.
  const Case cases[] = {
      {0.3f, 0.7f, 1.0f, 0x1.812858p-2f, -0x1.020fd6p-5f, -0x1.205e54p-1f},
      {0.123f, 0.456f, 50.0f / 9.0f, 0x1.5f877ep-2f, -0x1.66fb84p-2f,
       0x1.50ca38p-3f},
      {0.9f, 0.05f, 1422.2222f, 0x1.c6f2e8p-2f, -0.0f, 0x1.26edb6p-3f},
      {-0.41f, 2.05f, 1.0f, 0x1.ea0af8p-1f, 0x1.9e2174p-4f, -0x1.18537p-5f},
      // Regrouping the x derivative's differences would change its last bit.
      {1.013f, 0.81f, 1.0f, 0x1.9b92d6p-2f, -0x1.b2108ap-12f, 0x1.279668p-2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y
                                    << ") at frequency " << c.frequency);
    float derivatives[2];
    // The value and both derivatives must match to the last bit.
    EXPECT_EQ(Sample2D(c.x, c.y, c.frequency, derivatives), c.value);
    EXPECT_EQ(derivatives[0], c.derivativeX);
    EXPECT_EQ(derivatives[1], c.derivativeY);
  }
}

// Repeats the terrain's per-vertex loop at (0, 0). Every octave lands on corner (0, 0), with value
// 0.87198156 and zero slopes, so each adds 0.87198156 * 0.55^o / 0.2. Nine octaves sum to about
// 9.644, and times 5 that is about 48.2203, the first terrain vertex's height.
TEST(ValueNoiseTest, NineOctavesAtTheOriginGiveTheFirstTerrainHeight) {
  float dx = 0.0f;
  float dy = 0.0f;
  float height = 0.0f;
  float amplitude = 1.0f;
  float frequency = 50.0f / 9.0f;
  for (int octave = 0; octave < 9; ++octave) {
    float derivatives[2];
    const float n = Sample2D(0.0f, 0.0f, frequency, derivatives);
    dx = dx + derivatives[0];
    dy = dy + derivatives[1];
    height = (n * amplitude) / ((dx * dx + dy * dy) + 0.2f) + height;
    amplitude = amplitude * 0.55f;
    frequency = frequency * 2.0f;
  }
  EXPECT_NEAR(height * 5.0f, 48.2203f, 1e-4f);
}

struct Point3 {
  float x, y, z;
};

TEST(ValueNoiseTest, Sample3DAtALatticePointIsThatCornersValue) {
  // At frequency 8 a step of 1/8 moves one cell; the hash multiplies x, y and
  // z by 57, 101 and 307.
  struct Case {
    Point3 point;
    std::int32_t x, y, z;
  };
  // With the period equal to the frequency, -0.125 floors to cell -1, which wraps to 7.
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, 0, 0, 0},    {{0.125f, 0.0f, 0.0f}, 1, 0, 0},
      {{0.0f, 0.125f, 0.0f}, 0, 1, 0},  {{0.0f, 0.0f, 0.125f}, 0, 0, 1},
      {{0.875f, 0.5f, 0.25f}, 7, 4, 2}, {{-0.125f, 0.0f, 0.0f}, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.point.x << ' ' << c.point.y << ' ' << c.point.z);
    EXPECT_EQ(kCloudNoise.Sample3D(c.point.x, c.point.y, c.point.z, 8.0f),
              LatticeValue(LatticeHash(kCloudNoise.seed, c.x, c.y, c.z)));
  }
  // At frequency 128 the origin is still corner (0, 0, 0), so it gives the seed-46702448 hash
  // case's value.
  EXPECT_EQ(kCloudNoise.Sample3D(0.0f, 0.0f, 0.0f, 128.0f), 0.28833535f);
}

TEST(ValueNoiseTest, Sample3DInterpolatesBetweenNeighbouringCorners) {
  // Halfway along one axis the fade weight is exactly 0.5.
  struct Case {
    Point3 point;
    std::int32_t x, y, z;  // the corner next to (0, 0, 0) along that axis
  };
  const Case cases[] = {
      {{0.0625f, 0.0f, 0.0f}, 1, 0, 0},
      {{0.0f, 0.0625f, 0.0f}, 0, 1, 0},
      {{0.0f, 0.0f, 0.0625f}, 0, 0, 1},
      {{0.9375f, 0.0f, 0.0f}, 7, 0, 0},  // between the last cell and the first
  };
  // This corner value is shared by every case, and each case moves halfway from it along one axis.
  const float origin = LatticeValue(LatticeHash(kCloudNoise.seed, 0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.point.x << ' ' << c.point.y << ' ' << c.point.z);
    const float neighbour =
        LatticeValue(LatticeHash(kCloudNoise.seed, c.x, c.y, c.z));
    // EXPECT_FLOAT_EQ allows a few ulps, because (origin + neighbour) * 0.5 need not round like
    // the interpolation.
    EXPECT_FLOAT_EQ(kCloudNoise.Sample3D(c.point.x, c.point.y, c.point.z, 8.0f),
                    (origin + neighbour) * 0.5f);
  }
}

TEST(ValueNoiseTest, Sample3DAndFractalSumMatchExactReferenceValues) {
  struct SampleCase {
    Point3 point;
    float frequency;
    float value;
  };
  const SampleCase samples[] = {
      {{0.3125f, 0.71875f, 0.140625f}, 8.0f, 0x1.838ce6p-2f},
      {{0.1f, 0.6f, 0.35f}, 16.0f, 0x1.7e7f18p-1f},
      {{0.77f, 0.23f, 0.91f}, 128.0f, 0x1.6718b2p-2f},
  };
  for (const SampleCase& c : samples) {
    SCOPED_TRACE(testing::Message()
                 << c.point.x << ' ' << c.point.y << ' ' << c.point.z
                 << " at frequency " << c.frequency);
    EXPECT_EQ(
        kCloudNoise.Sample3D(c.point.x, c.point.y, c.point.z, c.frequency),
        c.value);
  }

  struct SumCase {
    Point3 point;
    float value;
  };
  // The cloud volume's texels (5, 17, 9), (0, 40, 11) and (3, 77, 11), and a
  // point between texels. The last two texels would come out differently if
  // the final division were done before the product.
  const SumCase sums[] = {
      {{5.0f * 0.0078125f, 17.0f * 0.0078125f, 18.0f * 0.0078125f},
       -0x1.12a098p-3f},
      {{0.0f, 40.0f * 0.0078125f, 22.0f * 0.0078125f}, 0x1.813cap-2f},
      {{3.0f * 0.0078125f, 77.0f * 0.0078125f, 22.0f * 0.0078125f},
       -0x1.69e3ap-5f},
      {{0.3125f, 0.71875f, 0.140625f}, -0x1.c81b48p-3f},
  };
  for (const SumCase& c : sums) {
    SCOPED_TRACE(testing::Message()
                 << c.point.x << ' ' << c.point.y << ' ' << c.point.z);
    // A first argument of 7 gives five octaves starting at frequency 8, as in the reference's 7 -
    // 2 loop. The reference doubles texel z, so texel (5, 17, 9) samples z = 18/128.
    EXPECT_EQ(kCloudNoise.FractalSum(7, c.point.x, c.point.y, c.point.z, 0.6f),
              c.value);
  }
}

TEST(ValueNoiseTest, Sample3DWithPeriodOneRepeatsOverTheUnitCube) {
  // Coordinates with few binary digits keep every product exact, so the
  // shifted samples must be bit-identical.
  const Point3 points[] = {
      {0.3125f, 0.71875f, 0.140625f},
      {0.0f, 0.5f, 0.9921875f},
      {0.25f, 0.0078125f, 0.6015625f},
  };
  for (float frequency : {8.0f, 16.0f, 32.0f, 64.0f, 128.0f}) {
    for (const Point3& p : points) {
      SCOPED_TRACE(testing::Message() << p.x << ' ' << p.y << ' ' << p.z
                                      << " at frequency " << frequency);
      // The period is 1 times the frequency, so a whole-unit shift moves the cell by exactly one
      // period, which the wrap undoes, and the fraction stays the same.
      const float sample = kCloudNoise.Sample3D(p.x, p.y, p.z, frequency);
      EXPECT_EQ(kCloudNoise.Sample3D(p.x + 1.0f, p.y, p.z, frequency), sample);
      EXPECT_EQ(kCloudNoise.Sample3D(p.x, p.y + 1.0f, p.z, frequency), sample);
      EXPECT_EQ(kCloudNoise.Sample3D(p.x, p.y, p.z + 1.0f, frequency), sample);
      EXPECT_EQ(kCloudNoise.Sample3D(p.x - 1.0f, p.y, p.z, frequency), sample);
    }
  }
}

TEST(ValueNoiseTest, FractalSumAtTheOriginGivesTheFirstCloudTexel) {
  const float r = kCloudNoise.FractalSum(7, 0.0f, 0.0f, 0.0f, 0.6f);
  // Every octave at the origin samples corner (0, 0, 0), so the weighted mean is 0.28833535 and r
  // ≈ -0.4233. Then (r + 1) * 127 ≈ 73.22 truncates to 73, the reference volume's first texel.
  EXPECT_NEAR(r, 2.0f * 0.28833535f - 1.0f, 1e-6f);
  EXPECT_EQ(static_cast<int>((r + 1.0f) * 127.0f), 73);
}

TEST(ValueNoiseTest, FractalSumIsTheWeightedMeanOfOctavesFromFrequency8) {
  const Point3 p{0.3125f, 0.71875f, 0.140625f};
  const float s8 = kCloudNoise.Sample3D(p.x, p.y, p.z, 8.0f);
  const float s16 = kCloudNoise.Sample3D(p.x, p.y, p.z, 16.0f);
  const float s32 = kCloudNoise.Sample3D(p.x, p.y, p.z, 32.0f);

  // One octave: ((1 - p) * (s * 2)) / (1 - p) - 1 with p = 0.5 is exact.
  EXPECT_EQ(kCloudNoise.FractalSum(3, p.x, p.y, p.z, 0.5f), 2.0f * s8 - 1.0f);
  // A first argument of 5 gives three octaves, at 8, 16 and 32, with weights 1, 0.6 and 0.36 that
  // sum to 1.96. The tolerance allows for this expression rounding differently from the loop.
  EXPECT_NEAR(kCloudNoise.FractalSum(5, p.x, p.y, p.z, 0.6f),
              2.0f * (s8 + 0.6f * s16 + 0.36f * s32) / 1.96f - 1.0f, 1e-6f);
  // A whole-unit shift in x also leaves the full five-octave sum unchanged.
  EXPECT_EQ(kCloudNoise.FractalSum(7, p.x + 1.0f, p.y, p.z, 0.6f),
            kCloudNoise.FractalSum(7, p.x, p.y, p.z, 0.6f));
}

}  // namespace
}  // namespace Qel
