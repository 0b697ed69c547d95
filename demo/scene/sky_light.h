#pragma once
// The light of the sky scene at a time of day: the sun's path, the key light
// (the sun by day, the moon at night), the sky's light on the land and the
// clouds, and the air's colours that the sky and the aerial perspective are
// made of. Computed on the CPU whenever the time of day changes and handed to
// the shaders in the Lightening block, so that no pixel works out what is the
// same for the whole frame.
#include "engine/core/vector.h"
#include "engine/graphic/lightening_block.h"

namespace Qel {

struct SkyLight {
  Vec3 sun;             // unit direction toward the sun
  Vec3 key;             // toward the key light: the sun, or the moon at night
  Vec3 keyColour;       // the key light's colour and strength at the ground
  Vec3 cloudKeyColour;  // its share that the clouds scatter
  Vec3 ambient;         // the sky's light on an upward-facing surface
  Vec3 cloudAmbient;    // the sky's light on the shaded side of the clouds
  Vec3 transmitted;     // the share of sunlight that crosses the air to the ground
  Vec3 airLow;          // sunlight reaching the air near the horizon
  Vec3 airHigh;         // and high up
  Vec3 airLowAway;      // the low air's colour away from the sun
  Vec3 twilight;        // the blue glow of the sky around sunset and sunrise
  Vec3 horizonOpacity;  // 1 - transmittance of the air along a view ray at the horizon
  float night = 0.0f;   // 0 by day, 1 at night
  float exposure = 1.0f;
  float coverage = 0.0f;  // the share of the sky that clouds cover
};

SkyLight SkyLightAt(float timeOfDay);

// Writes `light` into the Lightening block's image: one directional light
// in L[0] (direction, colour, ambient and the frame's constants in its spare
// fields) and the air's colours in L[1] and L[2], which are no lights of their
// own. The shaders' accessors for these places are in shader/shared.glsl.
void WriteSkyLight(const SkyLight& light, LighteningBlock& block);

}  // namespace Qel
