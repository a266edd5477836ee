#include "app/run_window.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/scene/frame_loop.h"

#include <chrono>
#include <cstdio>

namespace rr {

int RunWindow(const Options& o, const std::function<void(double)>& beforeFrame) {
    const bool   screenshot = !o.screenshotFile.empty();
    const bool   scripted   = !o.inputFile.empty();
    const bool   fixedStep  = scripted || screenshot;
    const double fixedDt    = 1.0 / o.fps;

    WindowConfig cfg;
    cfg.width  = o.windowWidth;
    cfg.height = o.windowHeight;
    // A screenshot run renders as fast as it can; nobody watches it.
    cfg.vsync = o.vsync && !screenshot;
    std::string error;
    auto        window = Window::Open(cfg, error);
    if (!window) {
        std::fprintf(stderr, "ramrun: %s\n", error.c_str());
        return 2;
    }
    window->SetUserInput(!scripted);

    using Clock    = std::chrono::steady_clock;
    auto last      = Clock::now();
    bool wasPaused = false;
    int  pauses    = window->pauseCount();
    int  status    = 0;
    while (window->PumpEvents()) {
        // Focus loss pauses play: one more frame, in which the game hears of it and puts up its
        // pause screen, then no frames until the focus is back (game time stands still); the game
        // stays paused under its pause screen until a tap. A scripted run goes on.
        if (!fixedStep) {
            const bool away = window->paused();
            // A loss and its return between two frames still pauses the game.
            if (window->pauseCount() != pauses) pauses = window->pauseCount(), Input::FeedFocus(false);
            Input::FeedFocus(!away);
            if (away) {
                if (wasPaused) continue;
                wasPaused = true;
            } else if (wasPaused) {
                // The time spent away is not game time: resume with one nominal frame.
                wasPaused = false;
                last      = Clock::now() - std::chrono::microseconds(static_cast<long>(1e6 / window->refreshRate()));
            }
        }
        auto   now = Clock::now();
        double dt  = std::chrono::duration<double>(now - last).count();
        last       = now;
        if (fixedStep) dt = fixedDt;
        if (beforeFrame) beforeFrame(Time::timeAsDouble() + dt * Time::timeScale());
        FrameLoop::Frame(dt);

        // The frame shown at game time S is the first one at or past it.
        if (screenshot && Time::timeAsDouble() + 1e-9 >= o.screenshotAt) {
            FrameImage img = window->renderer()->ReadPixels();
            if (o.screenshotWidth > 0) img = img.ScaledToWidth(o.screenshotWidth);
            std::string err;
            if (!img.SavePng(o.screenshotFile, err)) {
                std::fprintf(stderr, "ramrun: --screenshot: %s\n", err.c_str());
                status = 1;
            } else Log("screenshot at " + std::to_string(Time::timeAsDouble()) + " s: " + o.screenshotFile);
            break;
        }
        window->Swap();
        if (o.seconds >= 0 && Time::timeAsDouble() + fixedDt * 0.5 >= o.seconds) break;
    }
    window.reset(); // runs the shutdown hooks
    return status;
}

} // namespace rr
