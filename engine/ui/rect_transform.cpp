/*
 * Turns anchors, pivot, size delta and anchored position into a local position on the Transform
 * and a rectangle measured from the pivot, and maps points between that space and the screen. The
 * Transform can also be moved directly, so the last position written is remembered and a
 * difference is taken back into the anchored position. Parents must be placed before children, as
 * a child's anchors are read against its parent's rectangle. Rectangles are worked out on each
 * call by walking up the parents, unless the caller passes the parent's in.
 */
#include "engine/ui/rect_transform.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

namespace rr {
namespace {
Mat4 LocalMatrix(const Transform* t) {
    return glm::translate(Mat4(1.0f), t->localPosition()) * glm::mat4_cast(t->localRotation()) *
           glm::scale(Mat4(1.0f), t->localScale());
}

// A root screen-space canvas drives its own object's rectangle.
bool IsScreenCanvasRoot(const SceneObject* obj, Canvas*& canvas) {
    // Set even when the answer is false: parentRect() still uses the canvas it finds here.
    canvas = obj->GetComponent<Canvas>();
    return canvas && canvas->renderMode == RenderMode::ScreenSpaceOverlay && canvas->isRootCanvas();
}
} // namespace

// The root canvas's own local matrix is left out of the product, since its localToScreenMatrix()
// stands for it. With no canvas above, the result is the plain world matrix.
Mat4 UiLocalToScreen(const Transform* t) {
    Canvas* root = Canvas::RootOf(t);
    if (!root) return t->localToWorldMatrix();
    Mat4 local(1.0f);
    for (const Transform* p = t; p && p != root->transform(); p = p->parent()) local = LocalMatrix(p) * local;
    return root->localToScreenMatrix() * local;
}

// ---- Keeping the Transform and the layout values in step ------------------------------------------
void RectTransform::Sync() const {
    Vec3 lp = transform()->localPosition();
    Vec2 xy(lp.x, lp.y);
    // The comparison is exact on purpose: m_written holds the very floats last stored, so any
    // difference is a move from outside.
    if (m_synced && xy == m_written) return;
    // First use, or someone moved the Transform: the anchored position follows it.
    m_anchored = xy - AnchorReference();
    m_written  = xy;
    m_synced   = true;
}

void RectTransform::Apply() {
    // A root canvas places its own object (on the screen, or in the world it is projected from).
    if (auto* c = gameObject()->GetComponent<Canvas>(); c && c->isRootCanvas()) return;
    Place(AnchorReference());
}

// Spares the walk up the parents when the caller, such as the layout pass, already has the
// parent's rectangle.
void RectTransform::Apply(const UiRect& parent) { Place(AnchorReference(parent)); }

// Returns early when the Transform, the reference and the anchored position are as the last
// placing left them, so repeated layout passes write nothing.
void RectTransform::Place(Vec2 reference) {
    Transform* t = transform();
    if (m_synced && t->localStamp() == m_placedStamp && reference == m_placedReference &&
        m_anchored == m_placedAnchored)
        return;
    Vec3 lp = t->localPosition();
    Vec2 xy(lp.x, lp.y);
    // First use, or someone moved the Transform: the anchored position follows it (as Sync).
    if (!m_synced || xy != m_written) {
        // An outside move wins over the stored value: with the reference at (100, 50) and the
        // Transform moved to (130, 40), the anchored position becomes (30, -10) and the element
        // stays put.
        m_anchored = xy - reference;
        m_synced   = true;
    }
    xy = reference + m_anchored;
    t->SetLocalPosition(Vec3(xy, lp.z));
    m_written         = xy;
    // Read after the write above, so that this write does not count as an outside move next time.
    m_placedStamp     = t->localStamp();
    m_placedReference = reference;
    m_placedAnchored  = m_anchored;
}

Component* RectTransform::CopyTo(SceneObject& target) const {
    auto* copy = target.AddComponent<RectTransform>();
    copy->SetAnchors(m_anchorMin, m_anchorMax);
    copy->SetPivot(m_pivot);
    copy->SetSizeDelta(m_sizeDelta);
    // Read through the getter, which syncs first, so a Transform moved directly is copied where it
    // stands.
    copy->SetAnchoredPosition(anchoredPosition());
    return copy;
}

void RectTransform::ApplyTree() {
    Apply();
    for (Transform* child : transform()->children())
        if (auto* rt = child->gameObject()->GetComponent<RectTransform>()) rt->ApplyTree();
}

void RectTransform::Changed() {
    ApplyTree();
    transform()->TouchTree(); // the rectangles here and below may have changed, the pose or not
}

// Enough for a change of position: rect() does not depend on it, so the children's references hold
// and they need no placing.
void RectTransform::Moved() {
    Apply();
    transform()->TouchTree();
}

Vec2 RectTransform::AnchorReference() const { return AnchorReference(parentRect()); }

// The point between the two anchors at the pivot's fraction, in the parent's pivot space. For a
// parent from (-400, -300) to (400, 300), both anchors at (1, 1) give (400, 300); anchors (0, 0)
// and (1, 1) with a centred pivot give (0, 0).
Vec2 RectTransform::AnchorReference(const UiRect& pr) const {
    return pr.min + pr.size() * glm::mix(anchorMin(), anchorMax(), pivot());
}

Vec2 RectTransform::anchoredPosition() const {
    Sync();
    return m_anchored;
}

void RectTransform::SetAnchorMin(Vec2 v) { Edit(*this).Set(m_anchorMin, v); }
void RectTransform::SetAnchorMax(Vec2 v) { Edit(*this).Set(m_anchorMax, v); }
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    Edit e(*this);
    e.Set(m_anchorMin, min);
    e.Set(m_anchorMax, max);
}
void RectTransform::SetPivot(Vec2 v) { Edit(*this).Set(m_pivot, v); }
void RectTransform::SetAnchoredPosition(Vec2 v) { Edit(*this, false).SetAnchored(v); }
void RectTransform::SetSizeDelta(Vec2 v) { Edit(*this).Set(m_sizeDelta, v); }
// Solves rect() for the size delta: under a parent 800 wide with anchors 0 to 1, a width of 300
// stores -500. The size follows the parent again when that is resized.
void RectTransform::SetSize(Vec2 size) { SetSizeDelta(size - parentRect().size() * (anchorMax() - anchorMin())); }
// The pivot moves along with the anchors, so an anchored position of zero puts the element flush
// with that corner or edge of the parent.
void RectTransform::SetAnchorPoint(Vec2 point) {
    Edit e(*this);
    e.Set(m_anchorMin, point);
    e.Set(m_anchorMax, point);
    e.Set(m_pivot, point);
}
void RectTransform::Stretch() {
    Edit e(*this);
    e.Set(m_anchorMin, Vec2(0.0f));
    e.Set(m_anchorMax, Vec2(1.0f));
    e.Set(m_sizeDelta, Vec2(0.0f));
    e.SetAnchored(Vec2(0.0f));
}

Vec3  RectTransform::localScale() const { return transform()->localScale(); }
void  RectTransform::SetLocalScale(Vec3 s) { transform()->SetLocalScale(s); }
// The angle of the turned right axis, from -180 to 180: a rotation set as 270 reads back as about
// -90.
float RectTransform::localRotationZ() const {
    Vec3 x = transform()->localRotation() * kRight;
    return glm::degrees(std::atan2(x.y, x.x));
}
void RectTransform::SetLocalRotationZ(float degrees) {
    transform()->SetLocalRotation(glm::angleAxis(glm::radians(degrees), Vec3(0.0f, 0.0f, 1.0f)));
}

// ---- Rectangles -------------------------------------------------------------------------------------
UiRect RectTransform::rect() const {
    Canvas* c = nullptr;
    if (IsScreenCanvasRoot(gameObject(), c)) return c->rect();
    return rect(parentRect());
}

// The pivot is the origin: size (200, 50) with pivot (0.5, 0) gives (-100, 0) to (100, 50).
UiRect RectTransform::rect(const UiRect& parent) const {
    Vec2   size = parent.size() * (anchorMax() - anchorMin()) + sizeDelta();
    UiRect r;
    r.min = -pivot() * size;
    r.max = r.min + size;
    return r;
}

UiRect RectTransform::parentRect() const {
    const Transform* p = transform()->parent();
    if (!p) return UiRect{};
    const SceneObject* po = p->gameObject();
    Canvas*            c  = nullptr;
    if (IsScreenCanvasRoot(po, c)) return c->rect();
    if (auto* rt = po->GetComponent<RectTransform>()) return rt->rect();
    // A canvas that is no screen-space root and has no RectTransform beside it.
    if (c) return c->rect();
    return UiRect{};
}

Mat4    RectTransform::localToScreenMatrix() const { return UiLocalToScreen(transform()); }
Canvas* RectTransform::canvas() const { return Canvas::RootOf(transform()); }

// The local origin is the pivot, so its image on the screen is the matrix applied to zero.
Vec2 RectTransform::worldPivot() const {
    Vec4 p = localToScreenMatrix() * Vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return Vec2(p.x, p.y);
}

std::array<Vec2, 4> RectTransform::GetWorldCorners() const {
    Mat4   m = localToScreenMatrix();
    UiRect r = rect();
    auto   f = [&](float x, float y) {
        Vec4 p = m * Vec4(x, y, 0.0f, 1.0f);
        return Vec2(p.x, p.y);
    };
    // Counter-clockwise from the local lower left; a rotated element's first corner need not be
    // the lowest on screen.
    return {f(r.min.x, r.min.y), f(r.max.x, r.min.y), f(r.max.x, r.max.y), f(r.min.x, r.max.y)};
}

// The upright box around the corners, larger than the element when it is turned: a square of side
// 100 at 45 degrees gives about 141.
UiRect RectTransform::worldRect() const {
    auto   c = GetWorldCorners();
    UiRect out{c[0], c[0]};
    for (Vec2 p : c) {
        out.min = glm::min(out.min, p);
        out.max = glm::max(out.max, p);
    }
    return out;
}

bool RectTransform::ScreenToLocalPoint(Vec2 screen, Vec2& local) const {
    Canvas* c = canvas();
    if (!c || !c->isVisible()) return false;
    return UiScreenToLocal(localToScreenMatrix(), screen, local);
}

// Inverts the matrix by hand: with scale 2 and offset (100, 50), the screen point (140, 70) gives
// (20, 10).
bool UiScreenToLocal(const Mat4& m, Vec2 screen, Vec2& local) {
    // The 2D part of the matrix: interface elements turn only about the screen's normal.
    const float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
    const float det = a * d - b * c;
    // A scale of zero flattens the element and leaves no inverse; `local` is then not written.
    if (std::abs(det) < 1e-12f) return false;
    const Vec2 v(screen.x - m[3][0], screen.y - m[3][1]);
    local = Vec2((d * v.x - b * v.y) / det, (-c * v.x + a * v.y) / det);
    return true;
}

} // namespace rr
