#pragma once
// The cloud appearance that the time of day drives. The formulas are linear
// in t and extrapolate outside [0, 1]; at t = 0.65 they give the cloud
// layer's initial values.
#include "engine/core/vector.h"

namespace Qel {

inline constexpr float kInitialTimeOfDay = 0.65f;
inline constexpr float kTimeOfDayStep = 0.01f;

// The change of the time of day in one frame: '+' shifts it forward and wins
// over '-'.
constexpr float TimeOfDayStep(bool plusHeld, bool minusHeld) {
  if (plusHeld) return kTimeOfDayStep;
  if (minusHeld) return -kTimeOfDayStep;
  return 0.0f;
}

struct CloudAppearance {
  float parameterY;  // second component of the cloud shader's u_vParameter
  Vec3 colourBright;
  Vec3 colourDark;
};

constexpr CloudAppearance CloudAppearanceAt(float t) {
  // Each slope is the single-precision difference of the values at t = 0 and t = 1.
  constexpr float kBrightScale = 1.2f;
  constexpr float kDarkScale = 1.4f;
  return CloudAppearance{
      1.0f - t,
      Vec3((1.0f - t * (1.0f - 0.94f)) * kBrightScale, (0.96f - t * (0.96f - 0.91f)) * kBrightScale,
           (1.0f - t * (1.0f - 0.96f)) * kBrightScale),
      Vec3((0.4843f - t * (0.4843f - 0.387f)) * kDarkScale, (0.457f - t * (0.457f - 0.366f)) * kDarkScale,
           (0.542f - t * (0.542f - 0.434f)) * kDarkScale),
  };
}

}  // namespace Qel
