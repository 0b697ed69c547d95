/*
 * Tests the 4x4 Matrix functions against hand-worked products, inverses and reference bit
 * patterns, with element m[4 * row + column]. Points and directions are row vectors multiplied on
 * the left, so the translation sits in m[12] to m[14] and Multiply(a, b) applies a before b. The
 * helpers build a matrix counting 1 to 16, compare matrices exactly and vectors within 1e-6, and
 * move points by adding the translation row to TransformDirection. A singular input to Inverse is
 * expected to give the identity, and BasisFromDirection must keep the given direction as its third
 * row.
 */
#include "engine/core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace Qel {
namespace {

constexpr float kPi = 3.14159265358979f;

// The row vector (p, 1) times `matrix`, for matrices whose last column is
// (0, 0, 0, 1).
Vec3 TransformPoint(const Vec3& p, const Matrix& matrix) {
  // Only the upper 3x3 block takes part here; row 3 is then added as the translation, and m[3],
  // m[7], m[11] and m[15] are never read.
  const Vec3 direction = TransformDirection(p, matrix);
  return Vec3(direction.x + matrix.m[12], direction.y + matrix.m[13],
              direction.z + matrix.m[14]);
}

Matrix Counting() {
  // Element i holds i + 1, so each value shows its own index: row 1, column 2 is m[6] = 7.
  return Matrix(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f,
                11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f);
}

// Exact comparison; the expected matrices are chosen so that every product and sum is
// representable in float.
void ExpectMatrixEq(const Matrix& actual, const Matrix& expected) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
  }
}

void ExpectVec3Near(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f);
  EXPECT_NEAR(actual.y, expected.y, 1e-6f);
  EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(MatrixTest, IsSixteenContiguousFloatsThatCanBeCopiedAsBytes) {
  // Together these let a Matrix be copied as a raw array of 16 floats with no padding.
  static_assert(sizeof(Matrix) == 16 * sizeof(float));
  static_assert(std::is_trivially_copyable_v<Matrix>);
  static_assert(std::is_standard_layout_v<Matrix>);
  const Matrix counting = Counting();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(counting.m[i], i + 1.0f);
}

TEST(MatrixTest, MultiplySumsRowTimesColumn) {
  const Matrix b(2.0f, 0.0f, 1.0f, -1.0f, 0.0f, 3.0f, 0.0f, 1.0f, 1.0f, -2.0f,
                 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 2.0f);
  // Row 0 of Counting times column 0 of b is 1*2 + 2*0 + 3*1 + 4*0 = 5, and times column 3 is -1 +
  // 2 + 0 + 8 = 9.
  ExpectMatrixEq(
      Multiply(Counting(), b),
      Matrix(5.0f, 4.0f, 4.0f, 9.0f, 17.0f, 12.0f, 12.0f, 17.0f, 29.0f, 20.0f,
             20.0f, 25.0f, 41.0f, 28.0f, 28.0f, 33.0f));
  ExpectMatrixEq(Multiply(Identity(), Counting()), Counting());

  // The four products are added in order: 1 + 1e8 rounds back to 1e8, so the
  // 1 is lost, where adding from the last product would keep it.
  const Matrix row(1.0f, 1e8f, -1e8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  const Matrix ones(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(Multiply(row, ones).m[0], 0.0f);
  ExpectMatrixEq(Multiply(Counting(), Identity()), Counting());
}

TEST(MatrixTest, MultiplyAppliesTheLeftMatrixFirstToRowVectors) {
  // The quarter turn about z takes (1, 0, 0) to (0, 1, 0) and the translation then adds 10 to x,
  // giving (10, 1, 0); the reverse order would give (0, 11, 0).
  const Matrix rotateThenMove =
      Multiply(Rotation(Vec3(0.0f, 0.0f, 1.0f), kPi / 2.0f),
               Translation(Vec3(10.0f, 0.0f, 0.0f)));
  ExpectVec3Near(TransformPoint(Vec3(1.0f, 0.0f, 0.0f), rotateThenMove),
                 Vec3(10.0f, 1.0f, 0.0f));
}

TEST(MatrixTest, TransposeSwapsRowsAndColumnsAndTwiceRestoresTheInput) {
  // Element i of the transpose is element 4 * (i % 4) + i / 4 of the input: m[1] takes m[4] = 5
  // and m[3] takes m[12] = 13.
  const Matrix transposed = Transpose(Counting());
  EXPECT_EQ(transposed.m[1], 5.0f);
  EXPECT_EQ(transposed.m[4], 2.0f);
  EXPECT_EQ(transposed.m[3], 13.0f);
  EXPECT_EQ(transposed.m[12], 4.0f);
  ExpectMatrixEq(Transpose(transposed), Counting());
}

TEST(MatrixTest, TranslationMovesPointsButNotDirections) {
  const Vec3 offset(1.5f, -2.0f, 4.0f);
  const Matrix translation = Translation(offset);
  const Vec3 v(3.0f, 5.0f, -7.0f);

  // The offset lives only in row 3, which TransformDirection does not read, so the direction comes
  // back bit for bit.
  const Vec3 direction = TransformDirection(v, translation);
  EXPECT_EQ(direction.x, v.x);
  EXPECT_EQ(direction.y, v.y);
  EXPECT_EQ(direction.z, v.z);

  // 3 + 1.5 = 4.5, 5 - 2 = 3 and -7 + 4 = -3, all exact in float.
  const Vec3 point = TransformPoint(v, translation);
  EXPECT_EQ(point.x, 4.5f);
  EXPECT_EQ(point.y, 3.0f);
  EXPECT_EQ(point.z, -3.0f);
}

TEST(MatrixTest, TransformDirectionMultipliesTheRowVectorByTheUpperBlock) {
  const Vec3 out = TransformDirection(Vec3(1.0f, 2.0f, 3.0f), Counting());
  EXPECT_EQ(out.x, 1.0f * 1.0f + 2.0f * 5.0f + 3.0f * 9.0f);
  EXPECT_EQ(out.y, 1.0f * 2.0f + 2.0f * 6.0f + 3.0f * 10.0f);
  EXPECT_EQ(out.z, 1.0f * 3.0f + 2.0f * 7.0f + 3.0f * 11.0f);
}

TEST(MatrixTest, InverseOfAnIntegerMatrixWithDeterminantOneIsExact) {
  // Block triangular with 2x2 diagonal blocks [[2, 1], [1, 1]] and [[1, 2], [1, 3]], each of
  // determinant 1, so every entry of the inverse is a small integer that float holds exactly.
  const Matrix m(2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 3.0f,
                 1.0f, 2.0f, 4.0f, 5.0f, 1.0f, 3.0f);
  ExpectMatrixEq(Inverse(m),
                 Matrix(1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 2.0f, 0.0f, 0.0f, 7.0f,
                        -6.0f, 3.0f, -2.0f, -2.0f, 0.0f, -1.0f, 1.0f));
}

TEST(MatrixTest, InverseUndoesTranslationScaleAndRotation) {
  ExpectMatrixEq(Inverse(Translation(Vec3(1.5f, -2.0f, 4.0f))),
                 Translation(Vec3(-1.5f, 2.0f, -4.0f)));

  // Powers of two, so the reciprocals 0.5, 0.25 and 0.125 are exact.
  const Matrix scale(2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     8.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  ExpectMatrixEq(Inverse(scale),
                 Matrix(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f,
                        0.0f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));

  // An arbitrary axis and angle make rounding unavoidable, so only the product with the inverse is
  // checked, to within 1e-5.
  const Matrix rigid =
      Multiply(Rotation(Normalize(Vec3(1.0f, 2.0f, 3.0f)), 0.7f),
               Translation(Vec3(3.0f, -1.0f, 2.0f)));
  const Matrix product = Multiply(rigid, Inverse(rigid));
  const Matrix identity = Identity();
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f) << "element " << i;
  }
}

TEST(MatrixTest, InverseOfASingularMatrixIsTheIdentity) {
  ExpectMatrixEq(Inverse(Matrix()), Identity());
  // Two equal rows.
  ExpectMatrixEq(
      Inverse(Matrix(1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0.0f, 1.0f,
                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f)),
      Identity());
  // The rows of Counting differ by (4, 4, 4, 4), so its rank is 2 and its determinant 0.
  ExpectMatrixEq(Inverse(Counting()), Identity());
}

struct RotationCase {
  Vec3 axis;
  Vec3 input;
  Vec3 expected;
};

TEST(MatrixTest, RotationTurnsRowVectorsCounterClockwiseAboutTheAxis) {
  // The cases follow the cyclic order x to y about z, y to z about x and z to x about y; turning
  // about -z sends x to -y instead.
  const RotationCase cases[] = {
      {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "axis " << c.axis.x << ' ' << c.axis.y << ' ' << c.axis.z);
    const Matrix rotation = Rotation(c.axis, kPi / 2.0f);
    ExpectVec3Near(TransformDirection(c.input, rotation), c.expected);
    // The rotation must add neither a translation nor a projective column.
    EXPECT_EQ(rotation.m[3], 0.0f);
    EXPECT_EQ(rotation.m[12], 0.0f);
    EXPECT_EQ(rotation.m[15], 1.0f);
  }
}

TEST(MatrixTest, RotationKeepsTheAxisAndRowLengths) {
  const Vec3 axis = Normalize(Vec3(1.0f, 2.0f, 3.0f));
  const Matrix rotation = Rotation(axis, 1.1f);
  // A vector along the axis is a fixed point of the rotation; the unit row lengths show that no
  // scaling crept in.
  ExpectVec3Near(TransformDirection(axis, rotation), axis);
  for (int row = 0; row < 3; ++row) {
    const float* r = rotation.m + 4 * row;
    EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0f, 1e-6f);
  }
}

// Reference results computed independently: sine and cosine in double
// precision, products of two axis components rounded to single precision,
// each element evaluated in double precision and then rounded.
TEST(MatrixTest, RotationMatchesReferenceBitPatterns) {
  struct Case {
    Vec3 axis;
    float angle;
    float upperBlock[9];  // rows 0 to 2, columns 0 to 2
  };
  // Both axes have unit length in decimal (0.36 + 0.64 = 1, and 0.2304 + 0.36 + 0.4096 = 1), so
  // they are passed to Rotation without Normalize.
  const Case cases[] = {
      {{0.6f, 0.0f, 0.8f},
       2.5f,
       {-0x1.38cb8p-3f, 0x1.ea44b6p-2f, 0x1.baa62ap-1f, -0x1.ea44b6p-2f,
        -0x1.9a2f7ep-1f, 0x1.6fb388p-2f, 0x1.baa62ap-1f, -0x1.6fb388p-2f,
        0x1.6806c8p-2f}},
      {{0.48f, 0.6f, 0.64f},
       1.3f,
       {0x1.bebcdp-2f, 0x1.a7c01cp-1f, -0x1.6995d2p-2f, -0x1.9f743ep-2f,
        0x1.0ff95ap-1f, 0x1.7cd1d4p-1f, 0x1.9b37bp-1f, -0x1.732764p-3f,
        0x1.229378p-1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle);
    const Matrix rotation = Rotation(c.axis, c.angle);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Matrix rows are four floats wide while the table's rows are three wide, hence the two
        // strides.
        EXPECT_EQ(rotation.m[4 * row + column], c.upperBlock[3 * row + column])
            << "row " << row << ", column " << column;
      }
    }
  }
}

TEST(MatrixTest, PerspectiveUsesHalfTheFarDistanceAndPutsTheDepthTermInM11) {
  // Field of view pi/2, aspect 2, near 0.5, far 200; half the far distance, 100, gives m[10] =
  // 100.5 / -99.5, about -1.010, and m[11] = 100 / -99.5, about -1.005.
  const Matrix projection = Perspective(kPi / 2.0f, 2.0f, 0.5f, 200.0f);
  // tan(pi/4) is about 1, so d is the focal scale for a 90-degree view; m[0] divides it by the
  // aspect 2.
  const float d = 1.0f / std::tan(kPi / 4.0f);
  EXPECT_EQ(projection.m[0], d / 2.0f);
  EXPECT_EQ(projection.m[5], d);
  EXPECT_FLOAT_EQ(projection.m[10], 100.5f / (0.5f - 100.0f));
  EXPECT_FLOAT_EQ(projection.m[11], 100.0f / (0.5f - 100.0f));
  EXPECT_EQ(projection.m[14], -1.0f);
  // Every other element, m[15] included, must be zero.
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
    EXPECT_EQ(projection.m[i], 0.0f) << "element " << i;
  }
}

TEST(MatrixTest, ViewMovesTheEyeToTheOriginAndExpressesAxesInViewSpace) {
  const Vec3 eye(1.0f, 2.0f, 3.0f);
  const Vec3 right(0.0f, 0.0f, 1.0f);
  const Vec3 up(0.0f, 1.0f, 0.0f);
  const Vec3 back(-1.0f, 0.0f, 0.0f);
  // Columns 0 to 2 hold right, up and back, and row 3 holds minus the eye's dot product with each:
  // 3, 2 and -1 become -3, -2 and 1.
  const Matrix view = View(eye, back, up, right);
  ExpectMatrixEq(
      view, Matrix(0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                   0.0f, 0.0f, -3.0f, -2.0f, 1.0f, 1.0f));
  const Vec3 origin = TransformPoint(eye, view);
  EXPECT_EQ(origin.x, 0.0f);
  EXPECT_EQ(origin.y, 0.0f);
  EXPECT_EQ(origin.z, 0.0f);
  // Looking along -back lands on the view's -z axis.
  const Vec3 forward = TransformDirection(Negate(back), view);
  EXPECT_EQ(forward.z, -1.0f);
}

TEST(MatrixTest, BasisFromDirectionMatchesTheAxisCases) {
  ExpectMatrixEq(BasisFromDirection(Vec3(1.0f, 0.0f, 0.0f)),
                 Matrix(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f,
                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  // y == 0 takes a = Normalize(1, 0, -x/z) = (1, 0, -0).
  const Matrix up = BasisFromDirection(Vec3(0.0f, 0.0f, 1.0f));
  ExpectMatrixEq(up, Matrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  // -0 equals 0 under EXPECT_EQ, so the sign is checked separately.
  EXPECT_TRUE(std::signbit(up.m[2]));
}

// Uses only the first three floats, leaving out the fourth column of each row.
float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Directions along the x axis other than +1 used to divide by zero.
TEST(MatrixTest, BasisFromDirectionGivesPerpendicularFiniteRows) {
  // Some entries are not unit length, which shows that row 2 is the direction as given and not a
  // normalized copy.
  const Vec3 directions[] = {
      {1.0f, 0.0f, 0.0f},   {-1.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f},
      {0.0f, 0.0f, 1.0f},   {0.6f, 0.8f, 0.0f},  {0.3f, -0.2f, 0.9f},
      {-0.4f, 0.0f, -0.7f}, {0.0f, -1.0f, 0.0f},
  };
  for (const Vec3& d : directions) {
    SCOPED_TRACE(testing::Message()
                 << "direction " << d.x << ' ' << d.y << ' ' << d.z);
    const Matrix basis = BasisFromDirection(d);
    for (float value : basis.m) EXPECT_TRUE(std::isfinite(value));
    const float* a = basis.m;
    const float* b = basis.m + 4;
    const float* c = basis.m + 8;
    // Row a must be unit length and perpendicular to b and c; b's length is left free and only has
    // to be nonzero.
    EXPECT_NEAR(Dot(a, a), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(a, c), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(b, a), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(b, c), 0.0f, 1e-6f);
    EXPECT_GT(Dot(b, b), 0.0f);
    EXPECT_EQ(c[0], d.x);
    EXPECT_EQ(c[1], d.y);
    EXPECT_EQ(c[2], d.z);
    EXPECT_EQ(basis.m[15], 1.0f);
  }
}

TEST(MatrixTest, BasisFromDirectionAlongNegativeXIsRightHanded) {
  // a × b = (0, 1, 0) × (0, 0, -1) = (-1, 0, 0) = c, so the rows stay right-handed, as they do for
  // +x, where (0, 1, 0) × (0, 0, 1) = (1, 0, 0).
  ExpectMatrixEq(BasisFromDirection(Vec3(-1.0f, 0.0f, 0.0f)),
                 Matrix(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f,
                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace
}  // namespace Qel
