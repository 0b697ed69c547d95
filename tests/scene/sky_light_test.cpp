// The scene's light over a day: the key light, its colour and the air's.
#include "demo/scene/sky_light.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Qel {
namespace {

// Used to check that the sun direction comes out as a unit vector, within 2e-3.
float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(SkyLight, TheKeyLightIsTheSunByDayAndTheMoonOppositeItAtNight) {
  struct Case {
    const char* when;
    float timeOfDay;
    bool sunIsKey;
    float night;
  };
  // The cases past 1.0 check that the day repeats: at 2.1 the sun is the key light again, as in
  // the morning.
  const Case cases[] = {
      {"noon", 0.35f, true, 0.0f},
      {"afternoon", 0.65f, true, 0.0f},
      {"midnight", 1.35f, false, 1.0f},
      {"morning of the next day", 2.1f, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const SkyLight light = SkyLightAt(c.timeOfDay);
    EXPECT_NEAR(Length(light.sun), 1.0f, 2e-3f);
    // At night the key light is the negated sun direction, so each key component is the sun's
    // times -1.
    const float sign = c.sunIsKey ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(light.key.x, sign * light.sun.x);
    EXPECT_FLOAT_EQ(light.key.y, sign * light.sun.y);
    EXPECT_FLOAT_EQ(light.key.z, sign * light.sun.z);
    // Since the key light must be above the horizon and equals the negated sun at midnight, the
    // sun's y there must be negative.
    EXPECT_GT(light.key.y, 0.0f) << "the key light is above the horizon";
    EXPECT_FLOAT_EQ(light.night, c.night);
    // At every sampled time the coverage must stay within [0.05, 0.95].
    EXPECT_GE(light.coverage, 0.05f);
    EXPECT_LE(light.coverage, 0.95f);
  }
}

TEST(SkyLight, NoonIsWhiteAndHighTheLowSunRedAndTheMoonBlue) {
  const SkyLight noon = SkyLightAt(0.35f);
  EXPECT_NEAR(noon.sun.y, 0.848f, 1e-3f) << "the sun peaks 58 degrees high";
  EXPECT_GT(noon.keyColour.z / noon.keyColour.x, 0.85f) << "noon light is nearly white";

  const SkyLight low = SkyLightAt(0.8f);
  // At 0.8 the transmitted red must exceed twice the blue.
  EXPECT_GT(low.transmitted.x, 2.0f * low.transmitted.z) << "a low sun is reddened by its long path";
  EXPECT_GT(low.keyColour.x, low.keyColour.z);

  const SkyLight midnight = SkyLightAt(1.35f);
  EXPECT_GT(midnight.keyColour.z, midnight.keyColour.x) << "moonlight is bluish";
  EXPECT_LT(midnight.keyColour.z, 0.25f * noon.keyColour.z);
  EXPECT_EQ(midnight.airLow.x, 0.0f) << "no sunlight reaches the air at night";
  EXPECT_GT(midnight.ambient.z, 0.0f) << "the night sky still glows faintly";
}

TEST(SkyLight, WritesOneDirectionalLightWithTheFramesConstants) {
  LighteningBlock block;
  const SkyLight light = SkyLightAt(0.65f);
  WriteSkyLight(light, block);
  EXPECT_EQ(block.iNumLights, 1);
  EXPECT_EQ(block.L[0].iType, 1) << "directional";
  // Exact equality: the block's fields must match the SkyLight values bit for bit, not just
  // nearly.
  EXPECT_EQ(block.L[0].vDirection.y, light.key.y);
  EXPECT_EQ(block.L[0].vDiffuse.x, light.keyColour.x);
  EXPECT_EQ(block.L[0].vAmbiente.z, light.ambient.z);
}

}  // namespace
}  // namespace Qel
