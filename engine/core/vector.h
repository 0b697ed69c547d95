#pragma once

namespace Qel {

// Three single-precision components; a point or a direction.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float xValue, float yValue, float zValue)
      : x(xValue), y(yValue), z(zValue) {}
};

// Four single-precision components.
struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vec4() = default;
  constexpr Vec4(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}
};

// Flips the sign of every component (0 and -0 swap).
Vec3 Negate(const Vec3& v);

// v scaled to unit length. The sum of squares is single precision, the square
// root and its reciprocal double precision, the scaling single precision.
// A zero vector gives non-finite components.
Vec3 Normalize(const Vec3& v);

Vec3 Cross(const Vec3& a, const Vec3& b);

}  // namespace Qel
