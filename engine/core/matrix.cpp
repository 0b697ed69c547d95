/*
 * Works on 4x4 matrices stored as four rows of four, multiplied by row vectors on the left.
 * Inverse builds cofactors through Minor, Cofactor and CofactorRow. The camera helpers compose
 * Translation, the axis matrix and Perspective with Multiply, where the left operand is applied
 * first.
 */
#include "engine/core/matrix.h"

#include <cmath>

namespace Qel {

namespace {

// Determinant of the 3x3 matrix left after deleting `row` and `column`,
// expanded along its first row on the 2x2 minors of its other two rows.
float Minor(const Matrix& matrix, int row, int column) {
  int rows[3];
  int columns[3];
  for (int i = 0, kept = 0; i < 4; ++i) {
    // Rows are kept as offsets 4 * i, so m[a + p] reads row a, column p directly; for row 0 and
    // column 0 the offsets are 4, 8, 12 and the columns 1, 2, 3.
    if (i != row) rows[kept++] = 4 * i;
  }
  for (int i = 0, kept = 0; i < 4; ++i) {
    if (i != column) columns[kept++] = i;
  }
  const float* m = matrix.m;
  const int a = rows[0];
  const int b = rows[1];
  const int c = rows[2];
  const int p = columns[0];
  const int q = columns[1];
  const int r = columns[2];
  return m[a + p] * (m[b + q] * m[c + r] - m[b + r] * m[c + q]) -
         m[a + q] * (m[b + p] * m[c + r] - m[b + r] * m[c + p]) +
         m[a + r] * (m[b + p] * m[c + q] - m[b + q] * m[c + p]);
}

float Cofactor(const Matrix& matrix, int row, int column) {
  const float minor = Minor(matrix, row, column);
  // The checkerboard sign: (0, 0) keeps its minor and (0, 1) is negated.
  return (row + column) % 2 == 0 ? minor : -minor;
}

Vec4 CofactorRow(const Matrix& matrix, int row) {
  return Vec4(Cofactor(matrix, row, 0), Cofactor(matrix, row, 1),
              Cofactor(matrix, row, 2), Cofactor(matrix, row, 3));
}

}  // namespace

Matrix Identity() {
  return Matrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix product;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = a.m[4 * i] * b.m[j];
      // Entry (i, j) is the sum over k of a(i, k) times b(k, j), with the k = 0 term seeding the
      // sum.
      for (int k = 1; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
      product.m[4 * i + j] = sum;
    }
  }
  return product;
}

Matrix Transpose(const Matrix& matrix) {
  Matrix transposed;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) transposed.m[4 * i + j] = matrix.m[4 * j + i];
  }
  return transposed;
}

Matrix Inverse(const Matrix& matrix) {
  const Vec4 lastRow = CofactorRow(matrix, 3);
  const float* m = matrix.m;
  // The determinant is expanded along row 3 with that row's cofactors, which are reused below as
  // column 3 of the adjugate.
  const float determinant = m[12] * lastRow.x + m[13] * lastRow.y +
                            m[14] * lastRow.z + m[15] * lastRow.w;
  // Only an exactly zero determinant is caught; a nearly singular matrix is still divided through.
  if (determinant == 0.0f) return Identity();

  // The adjugate is the transposed cofactor matrix: the cofactors of row j
  // fill column j of the result.
  const float scale = 1.0f / determinant;
  Matrix inverse;
  for (int j = 0; j < 4; ++j) {
    const Vec4 cofactors = j == 3 ? lastRow : CofactorRow(matrix, j);
    inverse.m[j] = cofactors.x * scale;
    inverse.m[4 + j] = cofactors.y * scale;
    inverse.m[8 + j] = cofactors.z * scale;
    inverse.m[12 + j] = cofactors.w * scale;
  }
  return inverse;
}

Matrix Translation(const Vec3& offset) {
  Matrix translation = Identity();
  // Row vectors pick up the bottom row, so the offset goes in m[12..14].
  translation.m[12] = offset.x;
  translation.m[13] = offset.y;
  translation.m[14] = offset.z;
  return translation;
}

Matrix Rotation(const Vec3& axis, float angle) {
  // The formula below rotates column vectors; negating the angle turns it
  // into a rotation by +angle for row vectors.
  const double theta = -static_cast<double>(angle);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  const double h = 1.0 - c;
  const double x = axis.x;
  const double y = axis.y;
  const double z = axis.z;
  // Products of two axis components are rounded to single precision before
  // they are widened.
  const double xx = axis.x * axis.x;
  const double yy = axis.y * axis.y;
  const double zz = axis.z * axis.z;
  const double xy = axis.x * axis.y;
  const double xz = axis.x * axis.z;
  const double yz = axis.y * axis.z;
  // Every entry is computed in double and rounded to float only here.
  return Matrix(
      static_cast<float>(xx * h + c), static_cast<float>(xy * h - z * s),
      static_cast<float>(xz * h + y * s), 0.0f,
      static_cast<float>(xy * h + z * s), static_cast<float>(yy * h + c),
      static_cast<float>(yz * h - x * s), 0.0f,
      static_cast<float>(xz * h - y * s), static_cast<float>(yz * h + x * s),
      static_cast<float>(zz * h + c), 0.0f,
      0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix Perspective(float fovY, float aspect, float nearZ, float farZ) {
  const float d = 1.0f / std::tan(fovY / 2.0f);
  // f is half of farZ, which sets the far clipping distance. With fovY = pi/2, d = 1, and with
  // aspect 2, m[0] = 0.5.
  const float f = farZ / 2.0f;
  const float n = nearZ;
  const float e = 1.0f / (n - f);
  Matrix projection;
  projection.m[0] = d / aspect;
  projection.m[5] = d;
  projection.m[10] = (f + n) * e;
  projection.m[11] = 2.0f * n * f * e;
  projection.m[14] = -1.0f;
  return projection;
}

Matrix View(const Vec3& eye, const Vec3& back, const Vec3& up,
            const Vec3& right) {
  const Matrix axes(right.x, up.x, back.x, 0.0f,
                    right.y, up.y, back.y, 0.0f,
                    right.z, up.z, back.z, 0.0f,
                    0.0f, 0.0f, 0.0f, 1.0f);
  // The translation is applied first and moves the eye to the origin. The right, up and back axes
  // form columns, so the second step takes dot products with each axis.
  return Multiply(Translation(Negate(eye)), axes);
}

Matrix BasisFromDirection(const Vec3& direction) {
  const float x = direction.x;
  const float y = direction.y;
  const float z = direction.z;
  Vec3 a;
  // Any direction along the x axis takes (0, 1, 0); the formulas below would
  // divide by zero for it.
  if (x == 1.0f || (y == 0.0f && z == 0.0f)) {
    a = Vec3(0.0f, 1.0f, 0.0f);
  } else if (y != 0.0f) {
    // a is perpendicular to direction: (1, -x/y, 0) dotted with (x, y, z) gives x - x = 0.
    a = Normalize(Vec3(1.0f, -x / y, 0.0f));
  } else {
    // Here y is 0 and z is not. For (0, 0, 1), a = (1, 0, 0) and b = Cross((0, 0, 1), (1, 0, 0)) =
    // (0, 1, 0).
    a = Normalize(Vec3(1.0f, 0.0f, -x / z));
  }
  const Vec3 b = Cross(direction, a);
  return Matrix(a.x, a.y, a.z, 0.0f,
                b.x, b.y, b.z, 0.0f,
                x, y, z, 0.0f,
                0.0f, 0.0f, 0.0f, 1.0f);
}

Vec3 TransformDirection(const Vec3& v, const Matrix& matrix) {
  const float* m = matrix.m;
  // Only rows 0 to 2 and columns 0 to 2 are read, so the translation in m[12..14] has no effect.
  return Vec3(v.x * m[0] + v.y * m[4] + v.z * m[8],
              v.x * m[1] + v.y * m[5] + v.z * m[9],
              v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

}  // namespace Qel
