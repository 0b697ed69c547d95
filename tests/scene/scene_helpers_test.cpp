// The scene's arithmetic that needs no OpenGL: the wind wrap, the cloud
// plane, and the time of day with the cloud appearance it drives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "demo/scene/cloud_layer.h"
#include "demo/scene/time_of_day.h"

namespace Qel {
namespace {

std::uint32_t Bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(WindWrap, KeepsOffsetsInTheUnitRangeWithOneCorrection) {
  struct Case {
    float before;
    float after;
  };
  const Case cases[] = {
      {-0.01f, 0.99f}, {1.02f, 1.02f - 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.5f},
      {2.5f, 1.5f},     // a step of more than 1 stays outside for a frame
      {-1.5f, -0.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapWindOffset(c.before), c.after) << c.before;
}

TEST(CloudPlane, PassesFourNearPlanesAheadAndFacesTheCamera) {
  struct Case {
    Vec3 position;
    Vec3 direction;
    float nearPlane;
    Vec4 plane;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, {0.0f, 0.0f, -1.0f, 2.0f}},  // the plane z = 2
      {{1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, 1.0f, {-1.0f, 0.0f, 0.0f, 5.0f}},
      {{0.0f, 10.0f, 0.0f}, {0.0f, -0.6f, 0.8f}, 0.5f, {0.0f, 0.6f, -0.8f, -4.0f}},
  };
  for (const Case& c : cases) {
    const Vec4 plane = CloudPlaneInFrontOf(c.position, c.direction, c.nearPlane);
    EXPECT_NEAR(plane.x, c.plane.x, 1e-6f);
    EXPECT_NEAR(plane.y, c.plane.y, 1e-6f);
    EXPECT_NEAR(plane.z, c.plane.z, 1e-6f);
    EXPECT_NEAR(plane.w, c.plane.w, 1e-5f);
  }
}

TEST(TimeOfDay, PlusWinsOverMinus) {
  struct Case {
    bool plus;
    bool minus;
    float step;
  };
  const Case cases[] = {{true, true, 0.01f}, {true, false, 0.01f}, {false, true, -0.01f}, {false, false, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(TimeOfDayStep(c.plus, c.minus), c.step) << c.plus << c.minus;
}

TEST(TimeOfDay, StartsAtTheCloudLayersInitialValues) {
  const CloudAppearance initial = CloudAppearanceAt(kInitialTimeOfDay);
  EXPECT_EQ(Bits(kInitialTimeOfDay), 0x3F266666u);
  EXPECT_EQ(Bits(initial.parameterY), 0x3EB33334u);
  ExpectNear(initial.colourBright, Vec3(1.1532f, 1.113f, 1.1688f), 1e-6f, "bright");
  ExpectNear(initial.colourDark, Vec3(0.589477f, 0.55699f, 0.66052f), 1e-6f, "dark");
}

// Frames of one key held from the start, each adding its step in single
// precision as the scene does; the formulas then give the ends of the day.
TEST(TimeOfDay, HoldingAKeyReachesTheEndsOfTheDay) {
  struct Case {
    const char* what;
    bool plus;
    int frames;
    float timeOfDay;
    Vec3 bright;
    Vec3 dark;
  };
  const Case cases[] = {
      {"65 frames of '-'", false, 65, 0.0f, {1.2f, 1.152f, 1.2f}, {0.67802f, 0.6398f, 0.7588f}},
      {"35 frames of '+'", true, 35, 1.0f, {1.128f, 1.092f, 1.152f}, {0.5418f, 0.5124f, 0.6076f}},
  };
  for (const Case& c : cases) {
    float t = kInitialTimeOfDay;
    for (int frame = 0; frame < c.frames; ++frame) t = TimeOfDayStep(c.plus, !c.plus) + t;
    const CloudAppearance appearance = CloudAppearanceAt(t);
    EXPECT_NEAR(t, c.timeOfDay, 1e-5f) << c.what;
    EXPECT_NEAR(appearance.parameterY, 1.0f - c.timeOfDay, 1e-5f) << c.what;
    ExpectNear(appearance.colourBright, c.bright, 1e-5f, c.what);
    ExpectNear(appearance.colourDark, c.dark, 1e-5f, c.what);
  }
}

}  // namespace
}  // namespace Qel
