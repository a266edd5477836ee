#pragma once
// The primary pointer (mouse button 1 or the first touch finger), the screen size and its safe
// area. Positions are in pixels with the origin at the bottom-left of the screen.
// The platform layer or an input script feeds it; the frame loop turns the feed into the
// per-frame flags at the start of each frame.
#include "engine/core/math.h"

namespace rr {

// How far in from each edge of the screen the interface keeps its text and buttons, in pixels:
// a notch or a camera hole at the top, a home bar at the bottom, rounded corners. The platform
// sets it where it can tell (or `--safe-area` does); 0 all round by default.
struct ScreenInsets {
    int  top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const ScreenInsets&) const = default;
};

// The part of the screen inside the insets, in pixels (origin bottom-left).
struct ScreenArea {
    Vec2 min{0.0f}, max{0.0f};
    Vec2 size() const { return max - min; }
    bool operator==(const ScreenArea&) const = default;
};

class Input {
public:
    // ---- Read by the game
    static bool GetMouseButton(int button = 0) { return button == 0 && s_held; }        // held
    static bool GetMouseButtonDown(int button = 0) { return button == 0 && s_pressed; } // pressed this frame
    static bool GetMouseButtonUp(int button = 0) { return button == 0 && s_released; }  // released this frame
    static Vec2 mousePosition() { return s_position; }

    // ---- Fed by the platform or a script (any number of times between frames)
    static void FeedDown(Vec2 position);
    static void FeedUp(Vec2 position);
    static void FeedMove(Vec2 position);
    static void SetScreenSize(int width, int height);
    static void SetSafeAreaInsets(ScreenInsets insets);
    // The app's focus: false while the window has lost it or the app is in the background.
    static void FeedFocus(bool focused);

    // ---- The app's focus, as of this frame's start
    static bool focused() { return s_focused; }
    static bool focusLost() { return s_focusLost; } // lost since the last frame (even if already back)

    // ---- A pause: while frozen, the game's reads above stand still (no press, no release, the held
    // flag and the position as they were) and the pointer shows only in the raw reads, for the
    // pause screen. The first frame after the thaw ends a press held into the pause with a release
    // if the finger came up meanwhile, so no run is left charging; a press made during the pause
    // never reaches the game.
    static void SetFrozen(bool frozen);
    static bool frozen() { return s_frozen; }
    static bool rawPressed() { return s_rawPressed; }
    static bool rawReleased() { return s_rawReleased; }
    static bool rawHeld() { return s_rawHeld; }

    // ---- Called by the frame loop at the start of a frame
    static void BeginFrame();
    static void Reset();
    static bool feedHeld() { return s_feedHeld; }
    // The feed since the last frame start, as the next frame will see it (input recording).
    static bool feedPressed() { return s_feedPressed; }
    static bool feedReleased() { return s_feedReleased; }
    static Vec2 feedPosition() { return s_feedPosition; }

private:
    friend class Screen;
    static inline bool         s_held = false, s_pressed = false, s_released = false;
    static inline bool         s_feedHeld = false, s_feedPressed = false, s_feedReleased = false;
    static inline Vec2         s_position{0.0f}, s_feedPosition{0.0f};
    static inline bool         s_rawHeld = false, s_rawPressed = false, s_rawReleased = false;
    static inline bool         s_focused = true, s_focusLost = false, s_feedFocused = true, s_feedFocusLost = false;
    static inline bool         s_frozen = false, s_thawing = false;
    static inline int          s_width = 1080, s_height = 1920;
    static inline ScreenInsets s_insets;
};

class Screen {
public:
    static int width() { return Input::s_width; }
    static int height() { return Input::s_height; }
    // The insets as set (SetSafeAreaInsets), whatever the screen's size.
    static ScreenInsets safeAreaInsets() { return Input::s_insets; }
    // The safe area of the screen now. Insets that would leave less than half of the width or the
    // height (a window resized very small) are scaled down to leave half, in proportion.
    static ScreenArea safeArea();
};

} // namespace rr
