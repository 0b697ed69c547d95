#include "engine/graphic/camera_transformation.h"

#include "engine/core/matrix.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"
#include "engine/window/free_camera.h"
#include "engine/window/window_metrics.h"

namespace Qel {

void UpdateTransformation() {
  const FreeCamera& camera = *Engine::context.activeCamera;
  const Vec3 right = Normalize(Cross(camera.direction, camera.up));
  const Matrix view = View(camera.position, Negate(camera.direction), camera.up, right);
  // Perspective clips at half the far value; the block carries the full one.
  const Matrix projection = Perspective(camera.fieldOfView, windowMetrics.windowAspect, camera.nearPlane, camera.farPlane);
  const Matrix viewProjection = Multiply(view, projection);

  TransformationBlock* image = UniformManager::TransformationImage();
  if (image == nullptr) return;  // no image to write (its allocation failed and was reported)
  image->mView = view;
  image->mProjection = projection;
  image->mViewProjection = viewProjection;
  image->mInverseViewProjection = Inverse(viewProjection);
  image->vCameraDir = camera.direction;
  image->vCameraPos = camera.position;
  image->vCameraUp = camera.up;
  image->fFarClipPlane = camera.farPlane;
  image->fNearClipPlane = camera.nearPlane;
  UniformManager::GetBlock(kTransformationBlock)->dirty = true;
}

}  // namespace Qel
