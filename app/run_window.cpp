#include "app/run_window.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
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
    int  status    = 0;
    while (window->PumpEvents()) {
        // Focus loss pauses play: no frames, game time stands still. A recorded run goes on.
        if (!fixedStep && window->paused()) {
            wasPaused = true;
            continue;
        }
        auto   now = Clock::now();
        double dt  = std::chrono::duration<double>(now - last).count();
        last       = now;
        if (wasPaused) {
            // The time spent paused is not game time: resume with one nominal frame.
            dt        = 1.0 / window->refreshRate();
            wasPaused = false;
        }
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
