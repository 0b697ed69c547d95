/*
 * Holds the named fixed camera views, finds one by name with a linear search, and moves the
 * engine's active camera onto one, rebuilding its unit direction and up vectors.
 */
#include "bench/camera_views.h"

#include <cstring>
#include <initializer_list>

#include "engine/window/engine_context.h"
#include "engine/window/free_camera.h"

namespace Qel::Bench {

const CameraView kStartView{"start", "first view", Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)};
const CameraView kAboveTheTerrain{"above", "above the terrain", Vec3(0.0f, 110.0f, 0.0f),
                                  Vec3(0.0f, -0.45f, 1.0f)};
const CameraView kTowardTheSunset{"sunward", "toward the sunset", Vec3(0.0f, 95.0f, 0.0f),
                                  Vec3(0.9f, -0.15f, 0.42f)};

const CameraView* FindCameraView(const char* name) {
  for (const CameraView* view : {&kStartView, &kAboveTheTerrain, &kTowardTheSunset}) {
    if (std::strcmp(view->name, name) == 0) return view;
  }
  return nullptr;
}

void PlaceCamera(const CameraView& view) {
  FreeCamera& camera = *Engine::context.activeCamera;
  camera.position = view.position;
  camera.direction = Normalize(view.direction);
  // Crossing with world up keeps right level; up is then rebuilt perpendicular to both. Example:
  // direction +z gives right -x, up +y.
  const Vec3 right = Normalize(Cross(camera.direction, Vec3(0.0f, 1.0f, 0.0f)));
  camera.up = Normalize(Cross(right, camera.direction));
}

}  // namespace Qel::Bench
