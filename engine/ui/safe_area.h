#pragma once
// SafeArea: keeps an interface element on the part of the screen a player can read and touch.
//
// Each layout pass sets the element's anchors from where its parent lies on the screen, with
// zero offsets, so that its rectangle is
//   - Fit::Inside:      the screen's safe area (Screen::safeArea(): the screen less the notch,
//                       the home bar and the rounded corners, engine/input/input.h);
//   - Fit::WholeScreen: the whole screen, even when its parent is kept inside: a backdrop that
//                       shades the scene to the edges behind a panel that keeps its text inside.
// A panel fitted Inside lays its children out in the safe area; with the canvas's Expand scale
// (engine/ui/canvas.h) that area holds at least the whole reference rectangle. A new screen size
// or new insets (the window resized, the platform telling of a notch) apply in the next pass.
// The parent must be upright and unscaled on the screen (a panel under the canvas is).
#include "engine/scene/component.h"
#include "engine/ui/rect_transform.h"

namespace rr {

class SafeArea : public Component {
public:
    enum class Fit { Inside, WholeScreen };
    Fit fit = Fit::Inside;

    // The screen rectangle (pixels) this element is to cover now.
    UiRect Target() const;
    // Sets the anchors for a parent covering `parentOnScreen` (pixels); the layout pass calls it
    // before it places the element. Nothing is touched when they are already right.
    void FitInto(const UiRect& parentOnScreen);
};

} // namespace rr
