/*
 * Keeps one large triangle in a vertex buffer, made on first use, and draws it lying on any plane.
 * DrawPlane sets the world matrix that carries the triangle's local z = 0 plane onto the given
 * one. BindPlaneTriangle only binds its vertex array for a pass that reads no attributes.
 * ReleasePlaneTriangle frees the buffer, and the next draw or bind makes it again.
 */
#include "demo/scene/plane_triangle.h"

#include <GL/glew.h>

#include <memory>

#include "engine/core/make_unique_or_null.h"
#include "engine/core/matrix.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/graphic/vertex_buffer.h"

namespace Qel {
namespace {

std::unique_ptr<VertexBuffer> planeTriangle;

struct PlaneVertex {
  float position[3];
  float normal[3];
  float tangent[3];
  float coordinates[2];
};

std::unique_ptr<VertexBuffer> CreatePlaneTriangle() {
  // Corners 5000 units out let one triangle cover the view. Each corner holds position, normal,
  // tangent and two coordinates, matching the "pnt2" layout.
  static constexpr PlaneVertex kCorners[] = {
      {{-5000.0f, -5000.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {-1.0f, -1.0f}},
      {{5000.0f, -5000.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, -1.0f}},
      {{0.0f, 5000.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f}},
  };
  auto triangle = MakeUniqueOrNull<VertexBuffer>(3, "pnt2");
  if (triangle == nullptr) return nullptr;
  for (const PlaneVertex& corner : kCorners) triangle->Add(&corner);
  triangle->Upload();
  // After Upload the CPU copy is no longer needed, so only the buffer object stays.
  triangle->ReleaseStore();
  return triangle;
}

// Null while the triangle's buffer object could not be allocated (reported);
// the next call tries again.
VertexBuffer* Triangle() {
  if (planeTriangle == nullptr) planeTriangle = CreatePlaneTriangle();
  return planeTriangle.get();
}

}  // namespace

void DrawPlane(const Vec4& plane) {
  VertexBuffer* triangle = Triangle();
  if (triangle == nullptr) return;
  const Vec3 normal(plane.x, plane.y, plane.z);
  // The plane's point nearest the origin, then the local z axis turned onto n.
  const Matrix toPlane = Translation(Vec3((-normal.x) * plane.w, (-normal.y) * plane.w, (-normal.z) * plane.w));
  const Matrix world = Multiply(BasisFromDirection(normal), toPlane);
  UniformManager::SetMatrix(kWorldMatrixHandle, world);
  // Committing before Draw makes the shader see this plane's matrix rather than the previous one.
  UniformManager::CommitChanges();
  triangle->Draw();
}

void BindPlaneTriangle() {
  if (VertexBuffer* triangle = Triangle(); triangle != nullptr) glBindVertexArray(triangle->VertexArrayId());
}

// Unlike Triangle, this never creates the buffer: it is null until a draw or bind has made it.
const VertexBuffer* PlaneTriangle() { return planeTriangle.get(); }

void ReleasePlaneTriangle() { planeTriangle.reset(); }

}  // namespace Qel
