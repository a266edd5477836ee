/*
 * Turns a camera's transform, lens settings and the screen size into view and projection matrices,
 * and converts points between world, screen and viewport. Cameras enter a shared list in Awake and
 * leave it in OnDestroy; main() searches that list. Matrices() rebuilds its cached result only
 * when an input differs, and WorldToScreenPoint reads from it. ScreenToWorldPoint goes the other
 * way from the field of view and the transform's axes, without inverting a matrix.
 */
#include "engine/camera/camera.h"

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rr {
namespace {
std::vector<Camera*>& Cameras() {
    // Being local to the function, the list is built on first use and does not depend on the order
    // of static initialisation.
    static std::vector<Camera*> c;
    return c;
}
} // namespace

void Camera::Awake() { Cameras().push_back(this); }
void Camera::OnDestroy() {
    auto& v = Cameras();
    // Removing keeps the others in order, which main() relies on when it falls back to the first
    // enabled camera.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Null when no camera is enabled, so callers have to check.
Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : Cameras()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject()->CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::aspect() const {
    // A screen without height counts as square, which avoids a division by zero.
    return Screen::height() > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) : 1.0f;
}

float Camera::verticalFieldOfView() const {
    const float a = aspect();
    if (!(referenceAspect > 0.0f) || !(a > 0.0f) || a >= referenceAspect) return fieldOfView;
    // The same horizontal half-angle as at the reference shape: tan(h) = tan(v) * aspect.
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f) * referenceAspect / a;
    // With fieldOfView 60, referenceAspect 1.0 and a screen aspect of 0.5, tanHalf is 0.577 * 2 =
    // 1.155, which opens the field to about 98 degrees. The cap keeps very narrow screens away
    // from 180, where the tangent of the half-angle has no finite value.
    return std::min(glm::degrees(2.0f * std::atan(tanHalf)), 170.0f);
}

const Camera::Cache& Camera::Matrices() const {
    const Transform* t     = transform();
    const uint64_t   stamp = t->worldStamp();
    const int        w = Screen::width(), h = Screen::height();
    Cache&           c = m_cache;
    // Whatever the matrices depend on must be compared here and stored below; a new lens setting
    // left out would keep serving old matrices.
    if (m_cacheValid && c.stamp == stamp && c.fov == fieldOfView && c.referenceAspect == referenceAspect &&
        c.nearClip == nearClipPlane && c.farClip == farClipPlane && c.width == w && c.height == h)
        return c;
    // The world is left-handed, as the game's level maths expects: looking along +z with +y up,
    // +x is to the right of the screen. lookAt is right-handed, so x is mirrored after it; the
    // mirror flips triangle winding, which the renderer accounts for.
    Vec3 eye          = t->position();
    c.view            = glm::scale(Mat4(1.0f), Vec3(-1.0f, 1.0f, 1.0f)) * glm::lookAt(eye, eye + t->forward(), t->up());
    c.projection      = glm::perspective(glm::radians(verticalFieldOfView()), aspect(), nearClipPlane, farClipPlane);
    c.viewProjection  = c.projection * c.view;
    c.stamp           = stamp;
    c.fov             = fieldOfView;
    c.referenceAspect = referenceAspect;
    c.nearClip        = nearClipPlane;
    c.farClip         = farClipPlane;
    c.width           = w;
    c.height          = h;
    m_cacheValid      = true;
    return c;
}

Mat4 Camera::viewMatrix() const { return Matrices().view; }

Mat4 Camera::projectionMatrix() const { return Matrices().projection; }

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Cache& m     = Matrices();
    Vec4         view  = m.view * Vec4(world, 1.0f);
    Vec4         clip  = m.projection * view;
    // View space looks down -z, so the sign is turned to make depth positive in front of the
    // camera.
    float        depth = -view.z;
    // A point in the camera's own plane has no projection; the divide below would be by zero.
    if (clip.w == 0.0f) return Vec3(0.0f, 0.0f, depth);
    Vec3 ndc = Vec3(clip) / clip.w;
    // Maps -1..1 to pixels: ndc.x of 0.5 on a 1000-pixel width gives 750. Points behind the camera
    // still get an x and y, so callers should look at the sign of the depth.
    return Vec3((ndc.x * 0.5f + 0.5f) * static_cast<float>(Screen::width()),
                (ndc.y * 0.5f + 0.5f) * static_cast<float>(Screen::height()), depth);
}

Vec3 Camera::ScreenToViewportPoint(Vec3 s) const {
    // The lower bound of 1 avoids dividing by zero when there is no screen size.
    return Vec3(s.x / static_cast<float>(std::max(1, Screen::width())),
                s.y / static_cast<float>(std::max(1, Screen::height())), s.z);
}

Vec3 Camera::ViewportToScreenPoint(Vec3 v) const {
    return Vec3(v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()), v.z);
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
    Vec3             vp   = ScreenToViewportPoint(s);
    // At depth z half the view's height is tanY * z. With a 90 degree field tanY is 1, so viewport
    // y 0.75 at depth 10 lies 0.5 * 1 * 10 = 5 units above the axis.
    float            tanY = std::tan(glm::radians(verticalFieldOfView()) * 0.5f);
    float            x    = (vp.x * 2.0f - 1.0f) * tanY * aspect() * s.z;
    float            y    = (vp.y * 2.0f - 1.0f) * tanY * s.z;
    const Transform* t    = transform();
    return t->position() + t->right() * x + t->up() * y + t->forward() * s.z;
}

} // namespace rr
