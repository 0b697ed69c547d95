#include "engine/graphic/camera_transformation.h"

#include <cstring>

#include "engine/core/matrix.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"
#include "engine/window/free_camera.h"
#include "engine/window/window_metrics.h"

namespace Qel {
namespace {

template <typename T>
void Write(UniformBlock& block, int offset, const T& value) {
  std::memcpy(block.data + offset, &value, sizeof(T));
  block.dirty = true;
}

}  // namespace

void UpdateTransformation() {
  const FreeCamera& camera = *Engine::context.activeCamera;
  const Vec3 right = Normalize(Cross(camera.direction, camera.up));
  const Matrix view = View(camera.position, Negate(camera.direction), camera.up, right);
  // Perspective clips at half the far value; the block carries the full one.
  const Matrix projection = Perspective(camera.fieldOfView, windowAspect, camera.nearPlane, camera.farPlane);
  const Matrix viewProjection = Multiply(view, projection);

  UniformBlock& block = *UniformManager::GetBlock(kTransformationBlock);
  namespace Offset = TransformationOffset;
  Write(block, Offset::kView, view);
  Write(block, Offset::kProjection, projection);
  Write(block, Offset::kViewProjection, viewProjection);
  Write(block, Offset::kInverseViewProjection, Inverse(viewProjection));
  Write(block, Offset::kCameraDir, camera.direction);
  Write(block, Offset::kCameraPos, camera.position);
  Write(block, Offset::kCameraUp, camera.up);
  Write(block, Offset::kFarClipPlane, camera.farPlane);
  Write(block, Offset::kNearClipPlane, camera.nearPlane);
}

}  // namespace Qel
