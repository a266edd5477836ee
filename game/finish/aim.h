#pragma once
// What both finish stages aim with: the pointer as a viewport point, a yaw, and an aiming ray.
#include "engine/core/math.h"

namespace rr {

class Camera;
class Transform;

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f}; // normalised when the ray is made
    Ray() = default;
    Ray(Vec3 o, Vec3 d);
};

// The pointer's screen position as 0–1 across the screen (z 0), through `camera`, or by the screen
// size when there is no camera.
Vec3 PointerViewportPoint(const Camera* camera);
// The world yaw of a transform in degrees (its Euler angle about the vertical axis).
float Yaw(const Transform& t);
// The turn of a drag: 100 degrees per screen width, from the yaw at the press.
inline float DragYaw(float pointerX, float pressX, float yawAtPress) { return (pointerX - pressX) * 100.0f + yawAtPress; }

} // namespace rr
