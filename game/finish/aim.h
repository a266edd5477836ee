#pragma once
// What both finish stages aim with: the pointer as a viewport point, a yaw, and an aiming ray.
#include "engine/core/math.h"
#include "game/race/runner_moves.h" // Ray

namespace rr {

class Camera;
class Transform;

// A ray with its direction normalised, as the engine makes an aiming ray.
Ray AimRay(Vec3 origin, Vec3 direction);

// The pointer's screen position as 0–1 across the screen (z 0), through `camera`, or by the screen
// size when there is no camera.
Vec3 PointerViewportPoint(const Camera* camera);
// The world yaw of a transform in degrees (its Euler angle about the vertical axis).
float Yaw(const Transform& t);
// The turn of a drag: 100 degrees per screen width, from the yaw at the press.
inline float DragYaw(float pointerX, float pressX, float yawAtPress) {
    return (pointerX - pressX) * 100.0f + yawAtPress;
}

} // namespace rr
