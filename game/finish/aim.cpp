/*
 * Stateless helpers that turn the pointer and transforms into aiming values.
 */
#include "game/finish/aim.h"

#include "engine/camera/camera.h"
#include "engine/input/input.h"
#include "engine/scene/transform.h"

namespace rr {

Ray AimRay(Vec3 origin, Vec3 direction) {
    // A zero direction is passed through unchanged, because normalising it would divide by zero
    // and give NaN.
    return Ray{origin, SqrMagnitude(direction) > 0.0f ? glm::normalize(direction) : direction};
}

Vec3 PointerViewportPoint(const Camera* camera) {
    const Vec2 p = Input::mousePosition();
    if (camera) return camera->ScreenToViewportPoint(Vec3(p, 0.0f));
    return Vec3(p.x / static_cast<float>(Screen::width()), p.y / static_cast<float>(Screen::height()), 0.0f);
}

float Yaw(const Transform& t) { return t.eulerAngles().y; }

} // namespace rr
