// The interface and the pointer: hit testing and handing presses, drags and releases to the widgets.
#include "engine/ui/ui_system_state.h"

namespace rr {

// ---- Hit testing and pointer routing -------------------------------------------------------------
const UiSystem::State::Element* UiSystem::State::Hit(Vec2 screen) const {
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        const Element& e = elements[it->element];
        if (!it->graphic->raycastTarget() || !e.blocksRaycasts) continue;
        if (e.clipped && !e.clip.Contains(screen)) continue;
        Vec2 local;
        if (!UiScreenToLocal(e.toScreen, screen, local)) continue;
        if (e.rect.Contains(local)) return &e;
    }
    return nullptr;
}

SceneObject* UiSystem::Raycast(Vec2 screen) {
    UiSystem* s = instance();
    if (!s) return nullptr;
    s->m_state->Collect();
    const State::Element* e = s->m_state->Hit(screen);
    return e ? e->object : nullptr;
}

namespace {
// The first enabled pointer target on `obj` or above it (up to its canvas) that takes presses
// (or drags).
PointerTarget* Handler(SceneObject* obj, bool forDrag) {
    for (Transform* t = obj ? obj->transform() : nullptr; t; t = t->parent()) {
        for (auto& up : t->gameObject()->components())
            if (auto* p = dynamic_cast<PointerTarget*>(up.get());
                p && p->enabled() && (forDrag ? p->takesDrag() : p->takesPress()))
                return p;
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isRootCanvas()) break;
    }
    return nullptr;
}
} // namespace

void UiSystem::State::Press(Vec2 pos) {
    const Element* hit = Hit(pos);
    SceneObject*   obj = hit ? hit->object : nullptr;
    PointerTarget* p   = Handler(obj, false);
    PointerTarget* d   = Handler(obj, true);
    // A widget that does not react still holds the pointer: nothing behind it gets the press.
    press            = p && p->IsInteractable() ? p : nullptr;
    drag             = d && d->IsInteractable() ? d : nullptr;
    eligibleForClick = press.Get() != nullptr;
    dragging         = false;
    pressPosition = lastPosition = pos;

    PointerEventData e{pos, pos, Vec2(0.0f)};
    if (PointerTarget* t = press.Get()) t->OnPointerDown(e);
    // A slider or scroll bar drags from the press on; a scroll view behind a button waits for
    // the pointer to travel, so a tap stays a tap.
    if (PointerTarget* t = drag.Get(); t && t == press.Get()) {
        dragging = true;
        t->OnBeginDrag(e);
    }
}

void UiSystem::State::Drag(Vec2 pos) {
    PointerTarget* t = drag.Get();
    if (!t) return;
    if (!dragging) {
        if (glm::length(pos - pressPosition) < ScrollRect::kDragThreshold) return;
        dragging = true;
        if (t != press.Get()) eligibleForClick = false; // the scroll view took over: no click
        t->OnBeginDrag({pos, pressPosition, Vec2(0.0f)});
        if (!(t = drag.Get())) return;
    }
    if (pos != lastPosition) {
        PointerEventData e{pos, pressPosition, pos - lastPosition};
        lastPosition = pos;
        t->OnDrag(e);
    }
}

void UiSystem::State::Release(Vec2 pos) {
    Drag(pos);
    if (PointerTarget* t = drag.Get(); t && dragging) t->OnEndDrag({pos, pressPosition, Vec2(0.0f)});
    drag     = nullptr;
    dragging = false;

    Ref<PointerTarget> pressed = press;
    press                      = nullptr;
    PointerTarget* t           = pressed.Get();
    if (!t) return;
    PointerEventData e{pos, pressPosition, Vec2(0.0f)};
    t->OnPointerUp(e);
    // A click needs the release over the same widget it was pressed on.
    Collect();
    const Element* hit = Hit(pos);
    if (eligibleForClick && (t = pressed.Get()) && hit && Handler(hit->object, false) == t && t->IsInteractable())
        t->OnPointerClick(e);
    eligibleForClick = false;
}

void UiSystem::PreUpdate() {
    State&     s        = *m_state;
    const Vec2 pos      = Input::mousePosition();
    const bool pressed  = Input::GetMouseButtonDown();
    const bool released = Input::GetMouseButtonUp();
    const bool held     = Input::GetMouseButton();
    // The pass of the last Render still stands unless a press needs a hit test now (a release
    // lays out for its own test) or it may be out of date: the layout is idempotent, and the
    // setters of the widgets and rectangles apply at once, so a second pass between that
    // Render and the Updates changes nothing the game reads. (It was most of the interface's
    // cost per frame.)
    if (pressed || s.PassOutOfDate()) s.Collect();
    if (pressed && released && held) {
        // Up, then down again between two frames: finish the old press first.
        s.Release(pos);
        s.Collect();
        s.Press(pos);
        return;
    }
    if (pressed) s.Press(pos);
    if (held && !pressed) s.Drag(pos);
    if (released) s.Release(pos);
}

} // namespace rr
