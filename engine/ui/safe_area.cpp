#include "engine/ui/safe_area.h"

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"

namespace rr {

UiRect SafeArea::Target() const {
    if (fit == Fit::WholeScreen)
        return UiRect{Vec2(0.0f), Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()))};
    const ScreenArea safe = Screen::safeArea();
    return UiRect{safe.min, safe.max};
}

void SafeArea::FitInto(const UiRect& parentOnScreen) {
    auto* rt = gameObject()->GetComponent<RectTransform>();
    if (!rt) return;
    const Vec2 size = parentOnScreen.size();
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return; // a parent of no size (a minimised window)
    const UiRect target = Target();
    const Vec2   lo     = (target.min - parentOnScreen.min) / size;
    const Vec2   hi     = (target.max - parentOnScreen.min) / size;
    // Worked out the same way from the same screen each pass: equal bits mean nothing to do, and
    // the subtree keeps its stamps.
    if (rt->anchorMin() == lo && rt->anchorMax() == hi && rt->sizeDelta() == Vec2(0.0f) &&
        rt->anchoredPosition() == Vec2(0.0f))
        return;
    rt->SetAnchors(lo, hi);
    rt->SetSizeDelta(Vec2(0.0f));
    rt->SetAnchoredPosition(Vec2(0.0f));
}

} // namespace rr
