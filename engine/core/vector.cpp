/*
 * Plain component-wise Vec3 helpers that the matrix code uses.
 */
#include "engine/core/vector.h"

#include <cmath>

namespace Qel {

Vec3 Negate(const Vec3& v) { return Vec3(-v.x, -v.y, -v.z); }

Vec3 Normalize(const Vec3& v) {
  const float squaredLength = v.x * v.x + v.y * v.y + v.z * v.z;
  const float scale =
      static_cast<float>(1.0 / std::sqrt(static_cast<double>(squaredLength)));
  return Vec3(v.x * scale, v.y * scale, v.z * scale);
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  // a × b in right-handed order, so Cross(x axis, y axis) gives the z axis.
  return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z,
              a.x * b.y - a.y * b.x);
}

}  // namespace Qel
