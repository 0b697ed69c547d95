#pragma once
// Fixed camera views for the programs that run the scene without a user:
// the benchmark and the documentation pictures.

#include "engine/core/vector.h"

namespace Qel::Bench {

struct CameraView {
  const char* name;         // a short word, used on command lines
  const char* description;  // a few words for tables
  Vec3 position;
  Vec3 direction;  // need not be of unit length
};

// The view after start-up: the camera below the terrain surface, looking
// along +z at the sky and clouds with far terrain in the gaps.
extern const CameraView kStartView;
// High above the terrain and the cloud layer, looking down over both.
extern const CameraView kAboveTheTerrain;
// Above the cloud layer, looking toward where the sun sets (time of day 0.8).
extern const CameraView kTowardTheSunset;

// The view called `name` ("start", "above" or "sunward"), or null.
const CameraView* FindCameraView(const char* name);

// Moves the engine's active camera to the view, its right vector level.
void PlaceCamera(const CameraView& view);

}  // namespace Qel::Bench
