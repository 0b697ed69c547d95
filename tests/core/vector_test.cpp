#include "engine/core/vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Qel {
namespace {

TEST(VectorTest, NegateFlipsTheSignBitOfEveryComponent) {
  const Vec3 negated = Negate(Vec3(1.5f, 0.0f, -2.0f));
  EXPECT_EQ(negated.x, -1.5f);
  EXPECT_TRUE(std::signbit(negated.y));
  EXPECT_EQ(negated.z, 2.0f);
}

TEST(VectorTest, NormalizeScalesByTheDoublePrecisionReciprocalLength) {
  // |(1, 1, 2)|^2 = 6. 1 / sqrt(6) rounded once from double precision is
  // 0x1.a20bd8p-2 (0.40824831); a single-precision square root and division
  // would give the float below it.
  const Vec3 unit = Normalize(Vec3(1.0f, 1.0f, 2.0f));
  EXPECT_EQ(unit.x, 0x1.a20bd8p-2f);
  EXPECT_EQ(unit.y, 0x1.a20bd8p-2f);
  EXPECT_EQ(unit.z, 0x1.a20bd8p-1f);

  const Vec3 axis = Normalize(Vec3(0.0f, -4.0f, 3.0f));
  EXPECT_EQ(axis.x, 0.0f);
  EXPECT_EQ(axis.y, -4.0f * 0.2f);
  EXPECT_EQ(axis.z, 3.0f * 0.2f);
}

TEST(VectorTest, CrossFollowsTheRightHandRule) {
  const Vec3 z = Cross(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.y, 0.0f);
  EXPECT_EQ(z.z, 1.0f);

  const Vec3 general = Cross(Vec3(1.0f, 2.0f, 3.0f), Vec3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(general.x, -3.0f);
  EXPECT_EQ(general.y, 6.0f);
  EXPECT_EQ(general.z, -3.0f);
}

}  // namespace
}  // namespace Qel
