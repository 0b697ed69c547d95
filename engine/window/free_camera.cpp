/*
 * Flies a camera from held keys. Update converts the wall-clock milliseconds since the last tick
 * into seconds for Step. Step first moves the position along direction, right and up, then turns
 * direction and up by a combined pitch, yaw and roll rotation. Construction makes the camera
 * active in the engine context, and destruction clears that if it is still set.
 */
#include "engine/window/free_camera.h"

#include "engine/core/matrix.h"
#include "engine/core/wall_clock.h"
#include "engine/window/engine_context.h"
#include "engine/window/input.h"

namespace Qel {
namespace {

// 1 while the key is held, 0 otherwise.
float Held(int code) { return Input::IsPressed(code) ? 1.0f : 0.0f; }

}  // namespace

// lastTick starts at construction, so the first Update measures from then.
FreeCamera::FreeCamera() : lastTick(WallClockMilliseconds()) { Engine::context.activeCamera = this; }

FreeCamera::~FreeCamera() {
  if (Engine::context.activeCamera == this) Engine::context.activeCamera = nullptr;
}

void FreeCamera::Update() {
  const std::uint32_t now = WallClockMilliseconds();
  // The unsigned subtraction still gives the elapsed time when the millisecond counter wraps
  // between ticks.
  const float seconds = static_cast<float>(now - lastTick) * 0.001f;
  lastTick = now;
  Step(seconds);
}

void FreeCamera::Step(float seconds) {
  const Vec3 right = Normalize(Cross(direction, up));

  const float step = moveSpeed * seconds;
  // Opposite keys cancel. Example: moveSpeed 1, 0.5 seconds, 'w' held gives forward 0.5.
  const float forward = (Held(keyForward) - Held(keyBack)) * step;
  const float side = (Held(keyRight) - Held(keyLeft)) * step;
  const float lift = (Held(keyUp) - Held(keyDown)) * step;
  // Movement uses the axes from before this step's turn.
  position = Vec3(((direction.x * forward + right.x * side) + up.x * lift) + position.x,
                  ((direction.y * forward + right.y * side) + up.y * lift) + position.y,
                  ((direction.z * forward + right.z * side) + up.z * lift) + position.z);

  const float turn = turnSpeed * seconds;
  const float pitch = (Held(keyPitchUp) - Held(keyPitchDown)) * turn;
  const float yaw = (Held(keyYawLeft) - Held(keyYawRight)) * turn;
  const float roll = (Held(keyRollRight) - Held(keyRollLeft)) * turn;
  const Matrix pitchRotation = Rotation(right, pitch);
  // With YawAboutWorldUp set, yaw turns about world +Y, so the camera does not drift around its
  // own tilted up axis.
  const Matrix yawRotation = Rotation((options & YawAboutWorldUp) != 0 ? Vec3(0.0f, 1.0f, 0.0f) : up, yaw);
  const Matrix rollRotation = Rotation(direction, roll);
  // For row vectors: pitch first, then yaw, then roll.
  const Matrix turning = Multiply(Multiply(pitchRotation, yawRotation), rollRotation);
  // Renormalised after every step so rounding cannot change the vectors' length.
  direction = Normalize(TransformDirection(direction, turning));
  up = Normalize(TransformDirection(up, turning));
}

}  // namespace Qel
