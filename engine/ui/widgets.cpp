/*
 * Turns clicks and drags into widget values, and values into the places of the widgets' parts.
 * Sliders and scrollbars measure a pointer position as a fraction of their track, pass it to a
 * setter that limits and stores it, then write it into the anchors of their child rectangles
 * before subscribers hear of it. A scroll view has no parts of its own to draw: it measures its
 * content against its viewport, shifts the content, and leaves its position to its scrollbar when
 * it has one.
 */
#include "engine/ui/widgets.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

namespace rr {
namespace {
// The result indexes a Vec2: 0 is x, 1 is y. y grows upwards here, so top-to-bottom counts as
// reversed just as right-to-left does.
int AxisOf(SliderDirection d) { return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1; }
bool Reversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }
int  AxisOf(ScrollbarDirection d) {
     return d == ScrollbarDirection::LeftToRight || d == ScrollbarDirection::RightToLeft ? 0 : 1;
}
bool Reversed(ScrollbarDirection d) {
    return d == ScrollbarDirection::RightToLeft || d == ScrollbarDirection::TopToBottom;
}
// NaN has to be caught first, as std::clamp would hand it back unchanged.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

RectTransform* ParentRectOf(RectTransform* rt) {
    if (!rt || !rt->transform()->parent()) return nullptr;
    return rt->transform()->parent()->gameObject()->GetComponent<RectTransform>();
}

// Where a screen point falls along `axis` of an element's rectangle, 0 at its min edge.
bool FractionAlong(const RectTransform* rt, Vec2 screen, int axis, float& t) {
    Vec2 local;
    if (!rt || !rt->ScreenToLocalPoint(screen, local)) return false;
    UiRect r   = rt->rect();
    float  len = r.size()[axis];
    if (len == 0.0f) return false;
    // Not clamped: with the min edge at -50 and a length of 200, a local 0 gives 0.25, and a point
    // beyond the far edge gives more than 1.
    t = (local[axis] - r.min[axis]) / len;
    return true;
}
} // namespace

// ---- Selectable -------------------------------------------------------------------------------------
bool Selectable::IsInteractable() const {
    if (!m_interactable || !isActiveAndEnabled()) return false;
    // The object itself and its ancestors all have a say: one enabled group that is not
    // interactable blocks everything below it, and a group further down cannot lift that.
    for (const Transform* t = transform(); t; t = t->parent())
        for (auto* g : t->gameObject()->GetComponents<CanvasGroup>())
            if (g->enabled() && !g->interactable) return false;
    return true;
}

Graphic* Selectable::ResolvedTargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

Vec4 Selectable::currentTint() const {
    // Disabled outranks pressed, so a widget switched off while held shows the disabled colour.
    if (!IsInteractable()) return disabledColor;
    return m_pressed ? pressedColor : normalColor;
}

// ---- Button -----------------------------------------------------------------------------------------
void Button::Click() {
    // Calls from code pass the same test as the pointer: a button that is not interactable tells
    // nobody.
    if (!IsInteractable()) return;
    s_anyClick.OnNext(Unit{});
    m_onClick.OnNext(Unit{});
}

// ---- Toggle -----------------------------------------------------------------------------------------
void Toggle::SetIsOn(bool on) {
    // Setting the state it already has is silent, so a handler that sets the same value again does
    // not loop.
    if (on == m_isOn) return;
    m_isOn = on;
    UpdateGraphic();
    m_changed.OnNext(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    // No test for an unchanged value here: the graphic is brought into line even when the state
    // stays the same.
    m_isOn = on;
    UpdateGraphic();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    s_anyClick.OnNext(Unit{});
    SetIsOn(!m_isOn);
}

void Toggle::UpdateGraphic() const {
    if (Graphic* g = graphic.Get()) g->SetEnabled(m_isOn);
}
void Toggle::Awake() { UpdateGraphic(); }
// Repeated after Awake, so a graphic assigned between the two still gets the right state.
void Toggle::Start() { UpdateGraphic(); }

// ---- Slider -----------------------------------------------------------------------------------------
float Slider::Clamp(float v) const {
    // std::clamp needs its bounds in order, and a slider may have its min above its max.
    float lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (m_whole) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    v = Clamp(v);
    // The parts may have to move though the value stays: at value 5, raising the max from 10 to 20
    // takes the handle from 0.5 to 0.25, with no notification.
    if (v == m_value) {
        UpdateVisuals();
        return;
    }
    m_value = v;
    UpdateVisuals();
    if (notify) m_changed.OnNext(v);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::SetMinValue(float v) {
    m_min = v;
    // The value is fitted to the new range at once, and subscribers hear of it if it changes.
    // Moving both bounds goes through a range in between: from 0..1 at value 0, min 5 gives 1,
    // then max 10 gives 5, two notifications.
    Set(m_value, true);
}
void Slider::SetMaxValue(float v) {
    m_max = v;
    Set(m_value, true);
}
void Slider::SetWholeNumbers(bool on) {
    m_whole = on;
    Set(m_value, true);
}

float Slider::normalizedValue() const {
    // Equal bounds would divide by zero. Swapped bounds work: min 10, max 0 and value 4 give 0.6.
    if (m_max == m_min) return 0.0f;
    return Clamp01((m_value - m_min) / (m_max - m_min));
}
void Slider::SetNormalizedValue(float t) { SetValue(m_min + (m_max - m_min) * Clamp01(t)); }

void Slider::UpdateVisuals() const {
    const int   axis = AxisOf(direction);
    const float t    = normalizedValue();
    const bool  rev  = Reversed(direction);
    if (RectTransform* fill = fillRect.Get()) {
        Vec2 mn(0.0f), mx(1.0f);
        // At 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed; across the axis it keeps
        // the full 0 to 1.
        mn[axis] = rev ? 1.0f - t : 0.0f;
        mx[axis] = rev ? 1.0f : t;
        if (fill->anchorMin() != mn || fill->anchorMax() != mx) fill->SetAnchors(mn, mx);
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vec2 mn(0.0f), mx(1.0f);
        mn[axis] = mx[axis] = rev ? 1.0f - t : t;
        if (handle->anchorMin() != mn || handle->anchorMax() != mx) handle->SetAnchors(mn, mx);
    }
}

void Slider::SetFromPointer(Vec2 screen) {
    // The handle's and fill's anchors are fractions of their parent's rectangle, so the pointer is
    // measured in that same rectangle; otherwise the handle would not land under it.
    RectTransform* track = ParentRectOf(handleRect.Get());
    if (!track) track = ParentRectOf(fillRect.Get());
    if (!track) track = GetComponent<RectTransform>();
    float t = 0.0f;
    if (!FractionAlong(track, screen, AxisOf(direction), t)) return;
    t = Clamp01(t);
    SetNormalizedValue(Reversed(direction) ? 1.0f - t : t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}
void Slider::OnDrag(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

// ---- Scrollbar --------------------------------------------------------------------------------------
void Scrollbar::Set(float v, bool notify) {
    v = Clamp01(v);
    if (v == m_value) {
        UpdateVisuals();
        return;
    }
    m_value = v;
    UpdateVisuals();
    if (notify) m_changed.OnNext(v);
}
void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }
void Scrollbar::SetSize(float s) {
    // The value stays and nobody is notified, but the handle moves, since its travel depends on
    // its size.
    m_size = Clamp01(s);
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() const {
    RectTransform* handle = handleRect.Get();
    if (!handle) return;
    const int   axis     = AxisOf(direction);
    // The handle can travel only the part of the track it does not cover. Size 0.25 at value 0.2
    // moves it 0.15: anchors 0.15 to 0.4, or 0.6 to 0.85 when reversed.
    const float movement = m_value * (1.0f - m_size);
    Vec2        mn(0.0f), mx(1.0f);
    if (Reversed(direction)) {
        mn[axis] = 1.0f - movement - m_size;
        mx[axis] = 1.0f - movement;
    } else {
        mn[axis] = movement;
        mx[axis] = movement + m_size;
    }
    if (handle->anchorMin() != mn || handle->anchorMax() != mx) handle->SetAnchors(mn, mx);
}

bool Scrollbar::TrackPoint(Vec2 screen, float& along, UiRect& track) const {
    RectTransform* rt = ParentRectOf(handleRect.Get());
    if (!rt) rt = GetComponent<RectTransform>();
    if (!rt) return false;
    track = rt->rect();
    return FractionAlong(rt, screen, AxisOf(direction), along);
}

void Scrollbar::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    float  along = 0.0f;
    UiRect track;
    if (!TrackPoint(e.position, along, track)) return;
    const int axis = AxisOf(direction);
    m_grab         = m_size * 0.5f; // on the track: the handle's centre jumps to the pointer
    if (RectTransform* handle = handleRect.Get()) {
        float lo = handle->anchorMin()[axis], hi = handle->anchorMax()[axis];
        if (along >= lo && along <= hi) m_grab = along - lo; // on the handle: it keeps its grip
    }
    // With size 0.2 and value 0.5 the handle spans 0.4 to 0.6. A press at 0.45 grips it at 0.05
    // and leaves the value alone; a press at 0.9 grips it at 0.1 and gives 1.
    OnDrag(e);
}

void Scrollbar::OnDrag(const PointerEventData& e) {
    if (!IsInteractable()) return;
    float  along = 0.0f;
    UiRect track;
    if (!TrackPoint(e.position, along, track)) return;
    if (m_size >= 1.0f) return;      // the handle fills the track: nothing to scroll
    float start    = along - m_grab; // where the handle's low edge goes
    // Undoes the placing in UpdateVisuals, where the low edge of a reversed handle is 1 - movement
    // - size. A drag past either end is clamped in Set.
    float movement = Reversed(direction) ? 1.0f - start - m_size : start;
    SetValue(movement / (1.0f - m_size));
}

// ---- ScrollRect -------------------------------------------------------------------------------------
RectTransform* ScrollRect::ViewportRect() const {
    if (RectTransform* v = viewport.Get()) return v;
    return GetComponent<RectTransform>();
}

namespace {
// The content's vertical extent in the viewport's local units.
bool ContentSpan(RectTransform* content, RectTransform* view, float& lo, float& hi) {
    UiRect r = content->rect();
    Vec3   a = view->transform()->InverseTransformPoint(content->transform()->TransformPoint(Vec3(r.min, 0.0f)));
    Vec3   b = view->transform()->InverseTransformPoint(content->transform()->TransformPoint(Vec3(r.max, 0.0f)));
    // A negative scale can swap the two corners, hence the min and max.
    lo       = std::min(a.y, b.y);
    hi       = std::max(a.y, b.y);
    return std::isfinite(lo) && std::isfinite(hi);
}
} // namespace

bool ScrollRect::Measure(float& contentHeight, float& viewHeight) const {
    RectTransform* c = content.Get();
    RectTransform* v = ViewportRect();
    if (!c || !v) return false;
    float lo = 0.0f, hi = 0.0f;
    if (!ContentSpan(c, v, lo, hi)) return false;
    contentHeight = hi - lo;
    viewHeight    = v->rect().height();
    return true;
}

float ScrollRect::verticalNormalizedPosition() const {
    // With a scrollbar its value is the only position: m_position is then neither read nor
    // written.
    if (Scrollbar* bar = verticalScrollbar.Get()) return bar->value();
    return m_position;
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    v = Clamp01(v);
    if (Scrollbar* bar = verticalScrollbar.Get()) bar->SetValue(v);
    else m_position = v;
    UpdateContent();
}

void ScrollRect::UpdateContent() {
    if (!vertical) return;
    RectTransform* c = content.Get();
    RectTransform* v = ViewportRect();
    // Content that is its own viewport would chase itself, so it is left alone.
    if (!c || !v || c == v) return;
    float lo = 0.0f, hi = 0.0f;
    if (!ContentSpan(c, v, lo, hi)) return;
    const UiRect view   = v->rect();
    const float  height = hi - lo;
    const float  hidden = height - view.height();
    if (Scrollbar* bar = verticalScrollbar.Get())
        bar->SetSize(height > 0.0f ? std::min(1.0f, view.height() / height) : 1.0f);
    const float pos = verticalNormalizedPosition();
    // 1 puts the content's top at the viewport's top, 0 its bottom at the viewport's bottom.
    const float wantLo = hidden > 0.0f ? view.min.y - pos * hidden : view.max.y - height;
    // For a view from -50 to 50 and content 300 high, 200 is hidden: position 1 wants the low edge
    // at -250, position 0 at -50. Content 60 high goes to -10, against the top, whatever the
    // position. The step is taken from where the content is now, so repeated calls do not add up.
    const float dy     = wantLo - lo;
    if (std::abs(dy) < 1e-4f) return;
    // The move, from the viewport's units into those of the content's parent.
    Vec2 d(0.0f, dy);
    if (Transform* parent = c->transform()->parent()) {
        // Two points are converted and subtracted so that the offset between the two spaces
        // cancels, leaving only scale and rotation.
        Vec3 p0 = parent->InverseTransformPoint(v->transform()->TransformPoint(Vec3(0.0f)));
        Vec3 p1 = parent->InverseTransformPoint(v->transform()->TransformPoint(Vec3(0.0f, dy, 0.0f)));
        d       = Vec2(p1 - p0);
    }
    c->SetAnchoredPosition(c->anchoredPosition() + d);
}

// Nothing to record: OnDrag works from each event's delta, not from where the drag began.
void ScrollRect::OnBeginDrag(const PointerEventData&) {}

void ScrollRect::OnDrag(const PointerEventData& e) {
    RectTransform* v = ViewportRect();
    if (!vertical || !v) return;
    float contentHeight = 0.0f, viewHeight = 0.0f;
    if (!Measure(contentHeight, viewHeight)) return;
    const float hidden = contentHeight - viewHeight;
    // Content that fits does not scroll, and the division by hidden below needs it above zero.
    if (hidden <= 0.0f) return;
    Mat4  m      = v->localToScreenMatrix();
    // Dragging up 20 pixels at 2 pixels per unit is 10 units; with 200 hidden the position drops
    // by 0.05, which raises the content by those same 10 units.
    float pixels = glm::length(Vec2(m[1][0], m[1][1])); // screen pixels per viewport unit, vertically
    if (pixels <= 0.0f) return;
    // Content follows the finger: dragging up shows what is further down.
    SetVerticalNormalizedPosition(verticalNormalizedPosition() - e.delta.y / pixels / hidden);
}

} // namespace rr
