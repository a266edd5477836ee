#pragma once
// The window mode of ramrun: opens the window and runs the frame loop at the display's rate.
#include "app/options.h"

#include <functional>

namespace rr {

// Runs until the window closes or the game quits; returns the exit status (2 when there is no
// display or the fonts are missing, with a one-line message on stderr).
// `beforeFrame` (may be empty) is called before each frame with the game time that frame will
// have, as in the headless driver: an input script feeds the pointer there. With an input script
// (--input) or a --screenshot the frames use the fixed time 1/fps, so a scripted run shows exactly
// what the headless run computes, and the user's pointer is ignored during an input script;
// otherwise frames follow real elapsed time. Focus loss pauses only unscripted play (the game's
// pause screen; a tap resumes).
// --seconds ends the run at that game time, as headless.
int RunWindow(const Options& options, const std::function<void(double frameTime)>& beforeFrame);

#ifdef __EMSCRIPTEN__
// The web build's window mode: the page's canvas, its frames run by the browser (one per
// requestAnimationFrame, handed back to the browser after each). Never returns: the stack of the
// caller stays as it is, and `finished(status)` runs once the game ends (quit, --seconds).
// A hidden tab pauses as a lost focus does on the desktop.
[[noreturn]] void RunInBrowser(const Options& options, std::function<void(double frameTime)> beforeFrame,
                               std::function<void(int status)> finished);
#endif

} // namespace rr
