#include "engine/input/input.h"

#include "engine/core/frame_hooks.h"

#include <algorithm>

namespace rr {

void Input::FeedDown(Vec2 p) {
    s_feedPosition = p;
    if (!s_feedHeld) s_feedPressed = true;
    s_feedHeld = true;
}

void Input::FeedUp(Vec2 p) {
    s_feedPosition = p;
    if (s_feedHeld) s_feedReleased = true;
    s_feedHeld = false;
}

void Input::FeedMove(Vec2 p) { s_feedPosition = p; }

void Input::SetScreenSize(int width, int height) {
    s_width  = width;
    s_height = height;
}

void Input::FeedFocus(bool focused) {
    if (s_feedFocused && !focused) s_feedFocusLost = true;
    s_feedFocused = focused;
}

void Input::SetFrozen(bool frozen) {
    if (s_frozen && !frozen) s_thawing = true;
    s_frozen = frozen;
}

void Input::SetSafeAreaInsets(ScreenInsets insets) {
    insets.top    = std::max(insets.top, 0);
    insets.bottom = std::max(insets.bottom, 0);
    insets.left   = std::max(insets.left, 0);
    insets.right  = std::max(insets.right, 0);
    s_insets      = insets;
}

ScreenArea Screen::safeArea() {
    const ScreenInsets in = Input::s_insets;
    const Vec2         screen(static_cast<float>(std::max(width(), 0)), static_cast<float>(std::max(height(), 0)));
    // Near edge and far edge of one axis, shrunk together when they would take more than half.
    const auto axis = [](float length, int nearInset, int farInset) {
        float       lo = static_cast<float>(nearInset), hi = static_cast<float>(farInset);
        const float most = length * 0.5f;
        if (lo + hi > most) {
            const float k = most / (lo + hi);
            lo *= k, hi *= k;
        }
        return Vec2(lo, length - hi);
    };
    const Vec2 x = axis(screen.x, in.left, in.right), y = axis(screen.y, in.bottom, in.top);
    return ScreenArea{Vec2(x.x, y.x), Vec2(x.y, y.y)};
}

void Input::BeginFrame() {
    // A press and a release between two frames both count: a quick tap is never lost.
    s_rawPressed    = s_feedPressed;
    s_rawReleased   = s_feedReleased;
    s_rawHeld       = s_feedHeld;
    s_focused       = s_feedFocused;
    s_focusLost     = s_feedFocusLost;
    s_feedPressed   = false;
    s_feedReleased  = false;
    s_feedFocusLost = false;
    if (s_frozen) {
        s_pressed = s_released = false;
        return;
    }
    if (s_thawing) {
        // Whatever happened during the pause stays there: a press held into it goes on only if
        // the finger is still down, and ends with a release otherwise.
        s_thawing      = false;
        const bool was = s_held;
        s_held         = was && s_rawHeld;
        s_pressed      = false;
        s_released     = was && !s_held;
        s_position     = s_feedPosition;
        return;
    }
    s_pressed  = s_rawPressed;
    s_released = s_rawReleased;
    s_held     = s_rawHeld;
    s_position = s_feedPosition;
}

void Input::Reset() {
    s_held = s_pressed = s_released = false;
    s_feedHeld = s_feedPressed = s_feedReleased = false;
    s_rawHeld = s_rawPressed = s_rawReleased = false;
    s_position = s_feedPosition = Vec2(0.0f);
    s_focused = s_feedFocused = true;
    s_focusLost = s_feedFocusLost = false;
    s_frozen = s_thawing = false;
}

// The pointer's flags of the frame, at its start (engine/core/frame_hooks.h).
[[maybe_unused]] const bool kBeginFrameHooked = FrameHooks::Add(FrameHook::FrameStart, &Input::BeginFrame);

} // namespace rr
