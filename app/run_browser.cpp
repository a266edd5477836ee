// The frame loop of the web build (see RunInBrowser in run_window.h).
#ifdef __EMSCRIPTEN__
#include "app/run_window.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/audio.h"
#include "engine/platform/window.h"
#include "engine/scene/frame_loop.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace rr {
namespace {

// For the page and its tests (docs/web.md): when the first frame was presented.
// clang-format off
EM_JS(void, RamrunFirstFrame, (), {
    var page = (typeof window !== 'undefined') ? window : {};
    page.ramrun = page.ramrun || { log: [] };
    page.ramrun.firstFrameMs = performance.now();
});
// clang-format on

struct BrowserRun {
    Options                     options;
    std::function<void(double)> beforeFrame;
    std::function<void(int)>    finished;
    std::unique_ptr<Window>     window;
    double                      lastMs      = 0.0;
    bool                        wasPaused   = false;
    int                         pauses      = 0;
    bool                        firstShown  = false;
    bool                        soundOpened = false;
};
std::unique_ptr<BrowserRun> g_run;

void End(int status) {
    emscripten_cancel_main_loop();
    auto run = std::move(g_run);
    run->window.reset(); // runs the shutdown hooks
    if (run->finished) run->finished(status);
}

void Frame() {
    BrowserRun& r         = *g_run;
    const bool  fixedStep = !r.options.inputFile.empty();
    if (!r.window->PumpEvents()) return End(0);
    // A hidden tab gets no frames at all, so the pause may show only in the count.
    // The game hears of the pause in the next frame it gets and puts up its pause screen.
    if (r.window->pauseCount() != r.pauses) {
        r.pauses    = r.window->pauseCount();
        r.wasPaused = true;
        if (!fixedStep) Input::FeedFocus(false);
    }
    if (!fixedStep) Input::FeedFocus(!r.window->paused());
    if (!fixedStep && r.window->paused()) {
        r.wasPaused = true;
        return;
    }
    const double now = emscripten_get_now();
    double       dt  = (now - r.lastMs) / 1000.0;
    r.lastMs         = now;
    if (r.wasPaused) {
        // The time spent hidden is not game time: resume with one nominal frame.
        dt          = 1.0 / r.window->refreshRate();
        r.wasPaused = false;
    }
    if (fixedStep) dt = 1.0 / r.options.fps;
    if (r.beforeFrame) r.beforeFrame(Time::timeAsDouble() + dt * Time::timeScale());
    FrameLoop::Frame(dt);
    r.window->Swap();
    if (r.firstShown && !r.soundOpened) Audio::Open(true), r.soundOpened = true; // see SetUpGame
    if (!r.firstShown) RamrunFirstFrame(), r.firstShown = true;
    if (r.options.seconds >= 0 && Time::timeAsDouble() + 0.5 / r.options.fps >= r.options.seconds) End(0);
}

} // namespace

void RunInBrowser(const Options& o, std::function<void(double)> beforeFrame, std::function<void(int)> finished) {
    g_run              = std::make_unique<BrowserRun>();
    g_run->options     = o;
    g_run->beforeFrame = std::move(beforeFrame);
    g_run->finished    = std::move(finished);

    // The window is the canvas as the page lays it out (full screen, portrait).
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    WindowConfig cfg;
    cfg.width  = std::max(64, static_cast<int>(cssW));
    cfg.height = std::max(64, static_cast<int>(cssH));
    std::string error;
    g_run->window = Window::Open(cfg, error);
    if (!g_run->window) {
        std::fprintf(stderr, "ramrun: %s\n", error.c_str());
        auto run = std::move(g_run);
        if (run->finished) run->finished(2);
        emscripten_force_exit(2);
    }
    g_run->window->SetUserInput(o.inputFile.empty());
    g_run->pauses = g_run->window->pauseCount();
    g_run->lastMs = emscripten_get_now();
    // 0 frames per second: the browser's own rate. `true`: this call does not return.
    emscripten_set_main_loop(Frame, 0, true);
    __builtin_unreachable();
}

} // namespace rr
#endif
