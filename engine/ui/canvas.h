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

#include <bit>
#include <cstdint>

namespace rr {

namespace ui_detail {
// A watch the layout pass sets on a canvas it leaves out of its passes until something that could
// bring the canvas back changes: the canvas's switches, or those of a group on its object or the
// group's alpha. The first such change after the pass set it takes the canvas back into the next
// pass (UiSystem) and clears it; a watch from before the canvases last came or went is ignored.
class ParkWatch {
public:
    void Set(uint32_t slot, uint64_t epoch) { m_slot = slot, m_epoch = epoch; }
    bool set() const { return m_epoch != 0; }
    void Fire() {
        if (m_epoch) Unpark(m_slot, m_epoch);
        m_epoch = 0;
    }
    static void Unpark(uint32_t slot, uint64_t epoch); // engine/ui/ui_system.cpp

private:
    uint32_t m_slot  = 0;
    uint64_t m_epoch = 0; // 0: not set
};

// A CanvasGroup's alpha: read and written as a float; a write of other bits fires the group's
// watch, so a label faded out to nothing stays out of the layout pass until its alpha changes.
class GroupAlpha {
public:
    GroupAlpha(float v = 1.0f) : m_value(v) {}
    GroupAlpha& operator=(float v) {
        if (m_watch.set() && std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(m_value)) m_watch.Fire();
        m_value = v;
        return *this;
    }
    GroupAlpha& operator=(const GroupAlpha&) = delete;
    float       get() const { return m_value; }
                operator float() const { return m_value; }
    ParkWatch&  watch() { return m_watch; } // for the layout pass

private:
    float     m_value;
    ParkWatch m_watch;
};
} // namespace ui_detail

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

    ui_detail::ParkWatch& parkWatch() { return m_parkWatch; } // for the layout pass

private:
    void OnSwitched() override { m_parkWatch.Fire(); }
    struct Projection {
        bool  visible = false;
        Vec2  point{0.0f};
        float depth = 0.0f;
        float scale = 0.0f;
    };
    Projection  Project() const;
    static Mat4 ToScreen(const Projection& p);

    mutable bool         m_root   = true;
    mutable uint64_t     m_rootAt = 0; // SceneShape::structure() m_root was worked out at
    ui_detail::ParkWatch m_parkWatch;
};

// Alpha and interactivity for an object and everything under it; groups multiply.
class CanvasGroup : public Component {
public:
    ui_detail::GroupAlpha alpha          = 1.0f;
    bool                  interactable   = true; // false: no widget under it reacts
    bool                  blocksRaycasts = true; // false: the pointer passes through everything under it

private:
    void OnSwitched() override { alpha.watch().Fire(); }
};

// Children are drawn and hit only inside this object's rectangle.
class RectMask2D : public Component {};

} // namespace rr
