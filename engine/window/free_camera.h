#pragma once
// The user's viewpoint: a position with a unit viewing direction and a unit
// up vector, flown with the keyboard. The right vector is derived as
// Normalize(Cross(direction, up)) wherever it is needed.
#include <cstdint>

#include "engine/core/vector.h"
#include "engine/window/input.h"

namespace Qel {

class FreeCamera {
 public:
  // Bit of `options`: yaw about the world's vertical axis instead of `up`.
  static constexpr std::uint32_t YawAboutWorldUp = 0x10000;
  // What a new camera starts with: yaw about the world's vertical axis, and
  // bit 0, which nothing reads.
  static constexpr std::uint32_t kInitialOptions = YawAboutWorldUp | 0x1;
  static_assert(kInitialOptions == 0x10001);

  // Sets the defaults and becomes the engine's active camera.
  FreeCamera();
  // Stops being the active camera if it still is.
  ~FreeCamera();
  FreeCamera(const FreeCamera&) = delete;
  FreeCamera& operator=(const FreeCamera&) = delete;

  // Moves and turns from the held keys over the wall-clock time since the
  // previous update (or since construction).
  void Update();
  // Moves and turns from the held keys as if they were held for `seconds`.
  void Step(float seconds);

  // Input codes of the bindings; 0 names the NUL character.
  int keyForward = 'w';
  int keyLeft = 'a';
  int keyRight = 'd';
  int keyBack = 's';
  int keyUp = 0;
  int keyDown = 0;
  int keyRollRight = 0;
  int keyRollLeft = 0;
  int keyPitchUp = kUpArrowCode;
  int keyPitchDown = kDownArrowCode;
  int keyYawLeft = kLeftArrowCode;
  int keyYawRight = kRightArrowCode;

  std::uint32_t lastTick;  // wall-clock milliseconds of the previous update
  Vec3 position{0.0f, 0.0f, 0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};
  Vec3 up{0.0f, 1.0f, 0.0f};
  float nearPlane = 0.5f;
  float farPlane = 1000.0f;
  float fieldOfView = 0.6f;  // vertical, radians
  std::uint32_t options = kInitialOptions;
  float moveSpeed = 1.0f;  // world units per second
  float turnSpeed = 1.0f;  // radians per second
};

}  // namespace Qel
