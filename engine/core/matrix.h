#pragma once
#include "engine/core/vector.h"

namespace Qel {

// Sixteen single-precision floats read as four rows of four: row r is
// m[4r] .. m[4r + 3]. Points and directions are row vectors multiplied on the
// left (v' = v * M) and a translation sits in m[12], m[13], m[14]. This is the
// memory image of an OpenGL column-major matrix, so a Matrix goes to OpenGL
// and into uniform blocks as it is. It stays trivially copyable for that.
struct Matrix {
  float m[16] = {};

  constexpr Matrix() = default;
  // Argument k goes to m[k].
  constexpr Matrix(float m0, float m1, float m2, float m3, float m4, float m5,
                   float m6, float m7, float m8, float m9, float m10, float m11,
                   float m12, float m13, float m14, float m15)
      : m{m0, m1, m2,  m3,  m4,  m5,  m6,  m7,
          m8, m9, m10, m11, m12, m13, m14, m15} {}
};

Matrix Identity();

// a * b: with row vectors, the product applies a first and b second.
Matrix Multiply(const Matrix& a, const Matrix& b);

Matrix Transpose(const Matrix& matrix);

// The inverse by cofactors, or the identity when the determinant is exactly 0.
Matrix Inverse(const Matrix& matrix);

Matrix Translation(const Vec3& offset);

// Rotation by `angle` radians about the unit `axis`, counter-clockwise when
// looking down the axis towards the origin.
Matrix Rotation(const Vec3& axis, float angle);

// Projection for the camera. Its far clipping distance is half of `farZ`, and
// the depth term sits in m[11] with the -1 in m[14].
Matrix Perspective(float fovY, float aspect, float nearZ, float farZ);

// World-to-view matrix for a camera at `eye` with orthonormal axes.
Matrix View(const Vec3& eye, const Vec3& back, const Vec3& up,
            const Vec3& right);

// An orientation whose rows are a vector perpendicular to `direction`, a
// second one completing the basis, and `direction` itself (unnormalised).
Matrix BasisFromDirection(const Vec3& direction);

// The 3x3 part of `matrix` applied to the row vector `v`; no translation.
Vec3 TransformDirection(const Vec3& v, const Matrix& matrix);

}  // namespace Qel
