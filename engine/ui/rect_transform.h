#pragma once
// RectTransform: the rectangle of an interface element inside its parent's rectangle.
//
// It sits on a UI scene object next to its Transform and drives that Transform: the local
// position (x, y) is always the pivot's place in the parent's rectangle, i.e.
//     localPosition.xy = parentRect.min + parentRect.size * lerp(anchorMin, anchorMax, pivot)
//                        + anchoredPosition
// and a screen-space canvas's Transform is the screen itself (its position is the screen centre
// in pixels and its scale the canvas scale factor), so `transform()->position()` of every element
// under a screen-space canvas reads SCREEN PIXELS, origin bottom-left. Writing the Transform's
// position directly (a coin flying across the screen) is fine too: the anchored position is
// taken back from it the next time it is read or laid out.
//
// Units: the rectangle, sizeDelta and anchoredPosition are in the parent's units, which under a
// canvas are canvas (reference-resolution) units; the canvas scale turns them into pixels. Local
// rotation and scale are the Transform's. Children keep their index order (the Transform's),
// which is also the drawing order.
#include "engine/core/math.h"
#include "engine/scene/component.h"

#include <array>
#include <cstdint>

namespace rr {

class Canvas;

// An axis-aligned rectangle.
struct UiRect {
    Vec2  min{0.0f}, max{0.0f};
    Vec2  size() const { return max - min; }
    Vec2  center() const { return (min + max) * 0.5f; }
    float xMin() const { return min.x; }
    float yMin() const { return min.y; }
    float xMax() const { return max.x; }
    float yMax() const { return max.y; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool  Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class RectTransform : public Component {
public:
    // ---- Layout values (parent's units)
    Vec2 anchorMin() const { return m_anchorMin; }
    Vec2 anchorMax() const { return m_anchorMax; }
    Vec2 pivot() const { return m_pivot; }
    Vec2 anchoredPosition() const;
    Vec2 sizeDelta() const { return m_sizeDelta; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    void SetPivot(Vec2 v);
    void SetAnchoredPosition(Vec2 v);
    void SetSizeDelta(Vec2 v);
    // Sets sizeDelta so that the rectangle gets this size with the current anchors.
    void SetSize(Vec2 size);
    // Anchors and pivot at one point of the parent (0–1), e.g. {0.5, 1} for top-centre.
    void SetAnchorPoint(Vec2 point);
    // Anchors stretched over the whole parent, with zero offsets.
    void Stretch();

    // ---- Pose forwarded to the Transform
    Vec3  localScale() const;
    void  SetLocalScale(Vec3 s);
    float localRotationZ() const; // degrees, counter-clockwise
    void  SetLocalRotationZ(float degrees);

    // ---- Derived
    // The rectangle in its own local units, relative to its pivot (so min = -pivot * size).
    UiRect rect() const;
    // The parent's rectangle: the canvas's, another element's, or an empty one at the origin when
    // the parent is not an interface object.
    UiRect parentRect() const;
    // Where the pivot sits in screen pixels (origin bottom-left); for a world-space canvas it is
    // the projected point.
    Vec2 worldPivot() const;
    // The screen-pixel corners, counter-clockwise from bottom-left: BL, BR, TR, TL.
    std::array<Vec2, 4> GetWorldCorners() const;
    // The screen-pixel bounding box of the corners.
    UiRect worldRect() const;
    // A screen point in this element's local units (relative to its pivot); empty when the
    // element is not on a visible canvas.
    bool ScreenToLocalPoint(Vec2 screen, Vec2& local) const;
    // Local units → screen pixels (includes the canvas scale or, on a world canvas, the
    // projection). Outside a canvas it is the Transform's world matrix.
    Mat4 localToScreenMatrix() const;

    // The root canvas this element is drawn on (nullptr when none).
    Canvas* canvas() const;

    // A copy with the same layout values (copying a scene object).
    Component* CopyTo(SceneObject& target) const override;

    // Re-applies the layout values to the Transform (the interface system does this each pass).
    void Apply();
    // rect() and Apply() for an element below a root canvas (not a root canvas's own object),
    // with the parent's rectangle (what parentRect() gives) already at hand: the layout pass
    // walks down from each canvas and hands it on, so no element measures all its parents again.
    UiRect rect(const UiRect& parent) const;
    void   Apply(const UiRect& parent);

private:
    friend class Canvas;
    class Edit;
    // A layout value: read as a plain value; written only inside an Edit, which catches up with a
    // moved Transform first and lays the element out again when it ends, so no setter can write
    // one and forget either.
    template <class T> class Laid {
    public:
        Laid(T v) : m_value(v) {}
        Laid& operator=(const Laid&) = delete;
              operator T() const { return m_value; }

    private:
        friend class RectTransform::Edit;
        T m_value;
    };
    // The one way to set layout values: `Edit e(*this); e.Set(m_pivot, v);`. `subtree`: the
    // children's rectangles may change too (anchors, pivot, size), so they are laid out again
    // as well; otherwise only this element moves (its anchored position).
    class Edit {
    public:
        explicit Edit(RectTransform& rt, bool subtree = true) : m_rt(rt), m_subtree(subtree) { rt.Sync(); }
        ~Edit() { m_subtree ? m_rt.Changed() : m_rt.Moved(); }
        Edit(const Edit&)                              = delete;
        Edit&                   operator=(const Edit&) = delete;
        template <class T> void Set(Laid<T>& field, T v) { field.m_value = v; }
        void                    SetAnchored(Vec2 v) { m_rt.m_anchored = v; }

    private:
        RectTransform& m_rt;
        bool           m_subtree;
    };

    void Sync() const;
    // Apply here and below: a change of this rectangle moves the children at once, so positions
    // read right even before the first layout pass.
    void ApplyTree();
    void Changed(); // layout values were set: ApplyTree, and the subtree counts as touched
    void Moved();   // the anchored position was set: Apply, and the subtree counts as touched
    Vec2 AnchorReference() const;
    Vec2 AnchorReference(const UiRect& parent) const;
    void Place(Vec2 reference); // the pivot at `reference` + the anchored position

    Laid<Vec2> m_anchorMin{Vec2(0.5f)}, m_anchorMax{Vec2(0.5f)}, m_pivot{Vec2(0.5f)};
    Laid<Vec2> m_sizeDelta{Vec2(100.0f, 100.0f)};
    // The anchored position as the layout last worked it out: taken back from the Transform when
    // someone moved it (Sync, Place), set by an Edit.
    mutable Vec2 m_anchored{0.0f};
    mutable Vec2 m_written{0.0f};
    mutable bool m_synced = false;
    // What the last placing was worked out from: the Transform's stamp right after it, the
    // reference point and the anchored position. The same again places the pivot where it is,
    // so it is left as it is (and the Transform keeps its stamp: nothing below it moved).
    uint64_t m_placedStamp = 0;
    Vec2     m_placedReference{0.0f}, m_placedAnchored{0.0f};
};

// The local-to-screen matrix of any transform under a canvas (its world matrix outside one).
Mat4 UiLocalToScreen(const Transform* t);
// A screen point in the local units of the element with that local-to-screen matrix; false when the
// matrix squashes the element flat.
bool UiScreenToLocal(const Mat4& localToScreen, Vec2 screen, Vec2& local);

} // namespace rr
