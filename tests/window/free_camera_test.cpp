/*
 * Tests FreeCamera against the shared inputState key table, with no window or callbacks involved.
 * Each test clears the table, marks keys as held by their code and calls Step with a time length,
 * then checks position, direction and up. One group of tests checks that constructing a camera
 * makes it Engine::context.activeCamera and that deleting it clears that pointer. Another checks
 * that direction and up stay unit length over many random turns, and that the first Update counts
 * time only from construction.
 */
#include "engine/window/free_camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>

#include "engine/core/wall_clock.h"
#include "engine/window/engine_context.h"
#include "engine/window/input.h"

namespace Qel {
namespace {

// A step of this length gives a quarter turn at the default turn rate, as the yaw and pitch tests
// expect.
constexpr float kHalfPi = 1.57079632679f;

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class FreeCameraTest : public testing::Test {
 protected:
  // inputState is process-wide, so keys held by one test are cleared before and after it to keep
  // them out of the next.
  void SetUp() override { std::memset(inputState.keyState, 0, sizeof inputState.keyState); }
  void TearDown() override { std::memset(inputState.keyState, 0, sizeof inputState.keyState); }
  // Writes the code straight into the table, without going through the input callbacks.
  static void Hold(int code) { inputState.keyState[code] = 1; }
};

TEST_F(FreeCameraTest, ConstructionSetsTheDefaultsAndActivatesTheCamera) {
  FreeCamera camera;
  EXPECT_EQ(Engine::context.activeCamera, &camera);
  EXPECT_EQ(camera.direction.z, 1.0f);
  EXPECT_EQ(camera.up.y, 1.0f);
  EXPECT_EQ(camera.nearPlane, 0.5f);
  EXPECT_EQ(camera.farPlane, 1000.0f);
  EXPECT_EQ(camera.fieldOfView, 0.6f);
  EXPECT_EQ(camera.options, 0x10001u);
  // 119 is the ASCII code of 'w', the same code Hold('w') sets below.
  EXPECT_EQ(camera.keyForward, 119);
  EXPECT_EQ(camera.keyYawLeft, 355);
}

TEST_F(FreeCameraTest, DeletingTheActiveCameraDeactivatesIt) {
  auto* camera = new FreeCamera;
  delete camera;
  EXPECT_EQ(Engine::context.activeCamera, nullptr);
}

TEST_F(FreeCameraTest, MovesAlongItsAxesAtMoveSpeed) {
  // Holding both 'w' and 's' cancels out, and 'W' does not move the camera because a shifted
  // letter is a separate code; 'd' moves toward -x while facing +z.
  const struct {
    const char* keys;
    Vec3 expected;
  } cases[] = {
      {"w", {0, 0, 50}},  {"s", {0, 0, -50}}, {"ws", {0, 0, 0}},
      {"W", {0, 0, 0}},   {"d", {-50, 0, 0}}, {"a", {50, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The fixture clears only once per test, so each case clears the keys the case before it held.
    std::memset(inputState.keyState, 0, sizeof inputState.keyState);
    // The cast through unsigned char keeps each character a non-negative table index.
    for (const char* key = c.keys; *key != '\0'; ++key) Hold(static_cast<unsigned char>(*key));
    // A new camera for each case, so the position starts at the origin.
    FreeCamera camera;
    camera.moveSpeed = 50.0f;
    camera.Step(1.0f);
    ExpectNear(camera.position, c.expected, 1e-4f);
  }
}

TEST_F(FreeCameraTest, YawAboutWorldUpKeepsUp) {
  FreeCamera camera;
  Hold(355);  // Left arrow
  camera.Step(kHalfPi);
  ExpectNear(camera.direction, {1, 0, 0}, 1e-6f);
  ExpectNear(camera.up, {0, 1, 0}, 1e-6f);
}

TEST_F(FreeCameraTest, PitchTurnsOverTheTop) {
  FreeCamera camera;
  Hold(356);  // Up arrow
  camera.Step(kHalfPi);
  // Pitching up a quarter turn takes up with it to -z, so pitch is not stopped at the vertical.
  ExpectNear(camera.direction, {0, 1, 0}, 1e-6f);
  ExpectNear(camera.up, {0, 0, -1}, 1e-6f);
  camera.Step(kHalfPi);
  // Error builds up over the second step, hence the looser tolerance.
  ExpectNear(camera.direction, {0, 0, -1}, 1e-5f);
  ExpectNear(camera.up, {0, -1, 0}, 1e-5f);
}

TEST_F(FreeCameraTest, DirectionAndUpStayUnitLength) {
  FreeCamera camera;
  camera.turnSpeed = 3.0f;
  // A fixed seed makes the 500 steps the same on every run.
  std::mt19937 random(7);
  const int turnKeys[] = {355, 356, 357, 358};
  for (int i = 0; i < 500; ++i) {
    std::memset(inputState.keyState, 0, sizeof inputState.keyState);
    // Both draws may give the same key, which then counts once.
    Hold(turnKeys[random() % 4]);
    Hold(turnKeys[random() % 4]);
    // Steps run from 0 to 0.099 in length.
    camera.Step(static_cast<float>(random() % 100) * 0.001f);
    // ASSERT stops at the first step that drifts, so one failure is reported instead of hundreds.
    ASSERT_NEAR(Length(camera.direction), 1.0f, 1e-6f);
    ASSERT_NEAR(Length(camera.up), 1.0f, 1e-6f);
  }
}

// The first step covers only the time since construction. A fast camera
// makes a step counted from any earlier instant (such as the clock's start)
// far longer than the time the test measures around it.
TEST_F(FreeCameraTest, FirstUpdateMovesOnlyForTheTimeSinceConstruction) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well clear of the clock's start
  const std::uint32_t before = WallClockMilliseconds();
  FreeCamera camera;
  camera.moveSpeed = 1000.0f;
  Hold('w');
  camera.Update();
  const std::uint32_t elapsedMs = WallClockMilliseconds() - before;
  // At 1000 units per second the camera covers one unit per millisecond, so its distance in units
  // may not exceed the elapsed milliseconds; the 0.001 allows for float rounding.
  EXPECT_LE(Length(camera.position), static_cast<float>(elapsedMs) + 0.001f);
}

}  // namespace
}  // namespace Qel
