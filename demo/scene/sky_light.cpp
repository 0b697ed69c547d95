#include "demo/scene/sky_light.h"

#include <algorithm>
#include <cmath>

namespace Qel {
namespace {

// Optical depth of the zenith: Rayleigh in the ratios of 1/wavelength^4 for
// 680, 550 and 440 nm, and a little grey Mie haze. The sky shader scatters
// with the same figures.
constexpr Vec3 kRayleigh{0.040f, 0.094f, 0.230f};
constexpr float kMie = 0.012f;
constexpr Vec3 kExtinction{kRayleigh.x + kMie, kRayleigh.y + kMie, kRayleigh.z + kMie};
constexpr float kSunIlluminance = 2.6f;
constexpr float kAirLight = 1.3f;
constexpr float kExposure = 1.0f;
constexpr float kCloudKeyLight = 0.2f;  // the key light's share that clouds scatter
constexpr float kViewPath = 2.0f;  // air along a view ray, relative to the sun's
constexpr float kTwoPi = 6.28318530718f;

constexpr int kKeyLight = 0;
constexpr int kAirColours = 1;
constexpr int kMoreConstants = 2;
constexpr int kDirectionalLight = 1;

Vec3 Scale(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 Times(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return Add(Scale(a, 1.0f - t), Scale(b, t)); }
Vec3 Grey(const Vec3& v) {
  const float luminance = v.x * 0.3f + v.y * 0.5f + v.z * 0.2f;
  return Vec3(luminance, luminance, luminance);
}

float SmoothStep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The share of each channel that crosses `air` of the zenith's optical depth.
Vec3 Transmittance(float air) {
  return Vec3(std::exp(-kExtinction.x * air), std::exp(-kExtinction.y * air), std::exp(-kExtinction.z * air));
}

float SinOfTurns(float turns) { return std::sin(kTwoPi * turns); }

// The sun's path: a great circle that peaks 58 degrees high at t = 0.35 and
// sets 70 degrees left of +z at t = 0.85; one day every 2 units of t.
Vec3 SunDirection(float t) {
  const float turns = (t - 0.35f) * 0.5f;
  const Vec3 noon(-0.1813f, 0.8480f, 0.4982f);
  const Vec3 setting(0.9397f, 0.0f, 0.3420f);
  return Add(Scale(noon, SinOfTurns(turns + 0.25f)), Scale(setting, SinOfTurns(turns)));
}

// Relative length of the air column toward height y (sine of the
// elevation), about 40 at the horizon.
float AirMass(float y) {
  y = std::max(y, 0.0f);
  return 1.0f / (y + 0.025f / (1.0f + y * (11.0f + 60.0f * y)));
}

// Fraction of cloud coverage: clear mornings, building through the
// afternoon, most overcast around midnight.
float Coverage(float t) { return std::clamp(0.45f + 0.25f * SinOfTurns((t - 0.65f) * 0.5f), 0.05f, 0.95f); }

}  // namespace

SkyLight SkyLightAt(float timeOfDay) {
  SkyLight light;
  light.sun = SunDirection(timeOfDay);
  const float height = light.sun.y;
  light.night = 1.0f - SmoothStep(-0.25f, 0.0f, height);
  // Extinction relative to a sun at the zenith, so that noon light is white.
  const float extraAir = std::min(AirMass(height), 18.0f) - 1.0f;
  light.transmitted = Transmittance(extraAir);
  const float air = kAirLight * (1.0f - light.night);
  light.airLow = Scale(light.transmitted, air);
  light.airHigh = Scale(Mix(light.transmitted, Vec3(1.0f, 1.0f, 1.0f), 0.7f), air);
  // The clouds stay lit by the low sun a little longer than the ground; the
  // moon, opposite the sun, takes over below.
  const bool sunUp = height >= -0.2f;
  light.key = sunUp ? light.sun : Scale(light.sun, -1.0f);
  const Vec3 moon = Scale(Vec3(0.10f, 0.13f, 0.20f), SmoothStep(-0.2f, -0.35f, height));
  const Vec3 cloudKey = sunUp ? Scale(light.transmitted, kSunIlluminance * SmoothStep(-0.2f, 0.0f, height)) : moon;
  light.keyColour = sunUp ? Scale(cloudKey, SmoothStep(-0.08f, 0.03f, height)) : moon;
  light.cloudKeyColour = Scale(cloudKey, kCloudKeyLight);
  // The sky's light on a surface facing up: mostly the blue of the high sky,
  // some of the horizon's, and the night sky's faint glow.
  light.ambient = Add(Add(Times(light.airHigh, Vec3(0.09f, 0.16f, 0.28f)), Scale(light.airLow, 0.08f)),
                      Scale(Vec3(0.004f, 0.007f, 0.014f), 1.0f - light.night * 0.7f));
  // Shaded cloud takes the sky's light, greyed by the light between clouds.
  light.cloudAmbient = Scale(Mix(light.ambient, Grey(light.ambient), 0.4f), 1.6f);
  // Low air away from the sun is lit by the whole sky as much as by the
  // reddened sun: less warm there than toward the sun.
  light.airLowAway = Add(Scale(Mix(light.airLow, Grey(light.airLow), 0.6f), 0.8f), Scale(light.airHigh, 0.08f));
  light.twilight =
      Scale(Vec3(0.010f, 0.022f, 0.060f), SmoothStep(-0.3f, -0.02f, height) * SmoothStep(0.1f, -0.1f, height));
  const float horizonAir = AirMass(0.0f) * kViewPath;
  const Vec3 horizonThrough = Transmittance(horizonAir);
  light.horizonOpacity = Vec3(1.0f - horizonThrough.x, 1.0f - horizonThrough.y, 1.0f - horizonThrough.z);
  light.exposure = kExposure;
  light.coverage = Coverage(timeOfDay);
  return light;
}

void WriteSkyLight(const SkyLight& light, LighteningBlock& block) {
  block.iNumLights = 1;
  LightImage& key = block.L[kKeyLight];
  key.iType = kDirectionalLight;
  key.bShadow = 1;
  key.vDirection = light.key;
  key.vDiffuse = light.keyColour;
  key.vAmbiente = light.ambient;
  key.vPosition = light.sun;
  key.vExtra = light.cloudKeyColour;
  key.fSpecial1 = light.night;
  key.fSpecial2 = light.exposure;
  key.fSpecial3 = light.coverage;

  LightImage& air = block.L[kAirColours];
  air.vDiffuse = light.airLow;
  air.vAmbiente = light.airHigh;
  air.vPosition = light.transmitted;
  air.vDirection = light.twilight;
  air.vExtra = light.airLowAway;

  LightImage& more = block.L[kMoreConstants];
  more.vAmbiente = light.cloudAmbient;
  more.vDiffuse = light.horizonOpacity;
}

}  // namespace Qel
