/*
 * Converts Euler degrees to a quaternion and back, the way back reading the angles out of the
 * rotation matrix.
 */
#include "engine/core/math.h"

namespace rr {

Quat QuatFromEuler(Vec3 d) {
    Vec3 r  = glm::radians(d);
    Quat qx = glm::angleAxis(r.x, kRight);
    Quat qy = glm::angleAxis(r.y, kUp);
    Quat qz = glm::angleAxis(r.z, kForward);
    return qy * qx * qz;
}

Vec3 EulerFromQuat(Quat q) {
    // Inverse of y * x * z.
    Mat4  m  = glm::mat4_cast(q);
    float sx = -m[2][1];
    // Rounding can push the sine just past 1, where asin gives NaN.
    sx       = glm::clamp(sx, -1.0f, 1.0f);
    float x  = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x at ±90 degrees, y and z turn about one axis, so y takes both: (90, 30, 10) comes
        // back as (90, 20, 0).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    Vec3 deg = glm::degrees(Vec3(x, y, z));
    for (int i = 0; i < 3; ++i)
        if (deg[i] < 0.0f) deg[i] += 360.0f;
    return deg;
}

} // namespace rr
