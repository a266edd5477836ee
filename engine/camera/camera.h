#pragma once
// Camera: a component that sees the scene. Its maths works headless too (the coin flight and the
// world-space labels use WorldToScreenPoint without a window).
#include "engine/core/math.h"
#include "engine/scene/component.h"

#include <cstdint>

namespace rr {

class Camera : public Component {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    // The screen shape the view is framed for (width / height), or 0 for none. A screen narrower
    // than this opens the vertical field (verticalFieldOfView) so that the view is still as wide
    // as it is at this shape: a taller phone sees more above and below, never less to the sides.
    // A wider screen (a tablet, landscape) keeps fieldOfView and sees more to the sides.
    float referenceAspect = 0.0f;
    float nearClipPlane   = 0.3f;
    float farClipPlane    = 1000.0f;
    Vec4  backgroundColor{0.55f, 0.75f, 0.95f, 1.0f};

    // The camera the game sees through: the first enabled camera tagged "MainCamera", else the
    // first enabled camera.
    static Camera* main();

    // x, y in screen pixels (origin bottom-left), z the depth from the camera in world units.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // Screen pixels to 0–1 across the screen; z passes through.
    Vec3 ScreenToViewportPoint(Vec3 screen) const;
    Vec3 ViewportToScreenPoint(Vec3 viewport) const;
    // A world point at depth z (x, y in screen pixels).
    Vec3 ScreenToWorldPoint(Vec3 screen) const;

    float aspect() const; // screen width / height
    // The vertical field of view in degrees on the screen now: fieldOfView, opened on screens
    // narrower than referenceAspect. What the projection, ScreenToWorldPoint and the world-space
    // canvases use.
    float verticalFieldOfView() const;
    Mat4  viewMatrix() const;
    Mat4  projectionMatrix() const;

    void Awake() override;
    void OnDestroy() override;

private:
    // World-to-screen runs for every world label and coin each frame: the matrices are kept until
    // the camera's transform, its lens or the screen changes.
    struct Cache {
        uint64_t stamp = 0;
        float    fov = 0, referenceAspect = 0, nearClip = 0, farClip = 0;
        int      width = 0, height = 0;
        Mat4     view{1.0f}, projection{1.0f}, viewProjection{1.0f};
    };
    const Cache&  Matrices() const;
    mutable Cache m_cache;
    mutable bool  m_cacheValid = false;
};

} // namespace rr
