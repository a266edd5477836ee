#include "engine/input/input.h"

#include "engine/core/frame_hooks.h"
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

void Input::BeginFrame() {
    // A press and a release between two frames both count: a quick tap is never lost.
    s_pressed      = s_feedPressed;
    s_released     = s_feedReleased;
    s_held         = s_feedHeld;
    s_position     = s_feedPosition;
    s_feedPressed  = false;
    s_feedReleased = false;
}

void Input::Reset() {
    s_held = s_pressed = s_released = false;
    s_feedHeld = s_feedPressed = s_feedReleased = false;
    s_position = s_feedPosition = Vec2(0.0f);
}

// The pointer's flags of the frame, at its start (engine/core/frame_hooks.h).
[[maybe_unused]] const bool kBeginFrameHooked = FrameHooks::Add(FrameHook::FrameStart, &Input::BeginFrame);

} // namespace rr
