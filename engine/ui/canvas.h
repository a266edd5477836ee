#pragma once
// Canvas: the root of an interface. CanvasGroup: alpha and interactivity for a subtree.
// RectMask2D: clips a subtree to a rectangle (a scroll view's viewport).
//
// Screen-space canvas (the default). Reference resolution 1080×1920, portrait. The canvas scale
// is the one number that turns canvas units into screen pixels:
//     scaleFactor = (W / 1080)^(1 - m) * (H / 1920)^m,   m = matchWidthOrHeight
// with W×H the screen in pixels (Screen::width/height). The default m = 0 matches the width: a
// portrait phone always shows the full 1080 units across, and a taller phone gets more room at
// top and bottom (m = 0.5 is the usual geometric blend).
// screenMatchMode Expand instead fits the whole reference rectangle into the screen's safe area
// (Screen::safeArea(), engine/input/input.h):
//     scaleFactor = min(safeW / 1080, safeH / 1920)
// so every layout made for 1080×1920 fits at any shape: a taller phone gets room at top and
// bottom, a tablet or a landscape screen at the sides. The scale enters in exactly one place:
// the canvas object's Transform, which the interface system keeps at position (W/2, H/2, 0),
// no rotation, scale (s, s, s). Its rectangle is (W, H) / s canvas units, pivot in the centre.
//
// World-space canvas (renderMode WorldSpace): a label in the 3D world, e.g. above a wall. Each
// layout pass the canvas object's world position is projected with its camera (worldCamera, or
// Camera::main() when empty) through Camera::WorldToScreenPoint; the canvas is drawn there facing
// the camera, with canvas units scaled by distance:
//     pixels per canvas unit = lossyScale.x * H / (2 * depth * tan(verticalFieldOfView / 2))
// (so a canvas with scale 0.01 makes 100 canvas units one world unit wide at any distance). It is
// hidden when the point is behind the camera or nearer than its near clip plane. World-space
// canvases are drawn before the screen-space ones (farthest first); their rectangle is the
// canvas object's own RectTransform.
#include "engine/camera/camera.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/ui/rect_transform.h"

#include <cstdint>

namespace rr {

enum class RenderMode { ScreenSpaceOverlay, WorldSpace };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

class Canvas : public Component {
public:
    static constexpr Vec2 kReferenceResolution{1080.0f, 1920.0f};

    RenderMode      renderMode          = RenderMode::ScreenSpaceOverlay;
    int             sortingOrder        = 0; // screen-space canvases draw in ascending order (ties: creation order)
    Vec2            referenceResolution = kReferenceResolution;
    ScreenMatchMode screenMatchMode     = ScreenMatchMode::MatchWidthOrHeight;
    float           matchWidthOrHeight  = 0.0f; // 0 width, 1 height (MatchWidthOrHeight only)
    Ref<Camera>     worldCamera;                // world space only; empty = Camera::main()

    // The scale factor for a screen of w×h pixels.
    static float ScaleFactorFor(Vec2 screen, Vec2 reference, float match);
    // The Expand scale: the reference rectangle fits inside a safe area of this size.
    static float ExpandFactorFor(Vec2 safeArea, Vec2 reference);

    // Pixels per canvas unit now: the screen-space scale, or for a world-space canvas the
    // distance scale of this frame (0 while hidden).
    float scaleFactor() const;
    // The canvas rectangle in canvas units, relative to its pivot.
    UiRect rect() const;
    // Canvas units → screen pixels.
    Mat4 localToScreenMatrix() const;
    // Drawn this frame (screen space: always; world space: in front of its camera).
    bool isVisible() const;
    // Depth from the camera of a world-space canvas (0 for screen space).
    float depth() const;
    // No ancestor carries a Canvas. A nested canvas is laid out as a plain element of its root.
    // (Looked up again only when the shape of the scene changed.)
    bool isRootCanvas() const;
    // The camera a world-space canvas projects with.
    Camera* projectionCamera() const;
    // The outermost Canvas on `t` or above it (nullptr: none).
    static Canvas* RootOf(const Transform* t);

    // isVisible(), depth() and localToScreenMatrix() of a root canvas at once, with one projection
    // of a world-space canvas: what every layout pass asks of every root.
    struct RootView {
        bool  visible = false;
        float depth   = 0.0f;
        Mat4  toScreen{1.0f};
    };
    RootView ViewAsRoot() const;

    // Puts the canvas object's Transform on the screen (screen space); the interface system
    // calls it every layout pass, Awake calls it once so positions read right from the start.
    void PlaceOnScreen();

    void Awake() override;

private:
    struct Projection {
        bool  visible = false;
        Vec2  point{0.0f};
        float depth = 0.0f;
        float scale = 0.0f;
    };
    Projection  Project() const;
    static Mat4 ToScreen(const Projection& p);

    mutable bool     m_root   = true;
    mutable uint64_t m_rootAt = 0; // SceneShape::structure() m_root was worked out at
};

// Alpha and interactivity for an object and everything under it; groups multiply.
class CanvasGroup : public Component {
public:
    float alpha          = 1.0f;
    bool  interactable   = true; // false: no widget under it reacts
    bool  blocksRaycasts = true; // false: the pointer passes through everything under it
};

// Children are drawn and hit only inside this object's rectangle.
class RectMask2D : public Component {};

} // namespace rr
