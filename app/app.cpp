#include "app/app.h"

#include "app/game_setup.h"
#include "app/input_scripts.h"
#include "app/options.h"
#include "app/run_window.h"
#include "engine/core/excerpt.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/headless.h"
#include "engine/platform/window.h"
#include "engine/render/imgui_layer.h"
#include "engine/scene/frame_loop.h"
#include "game/core/message_trace.h"

#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace rr {

int RunApp(int argc, char** argv) {
    std::string error;
    auto        opts = ParseOptions(argc, argv, error);
    if (!opts) {
        std::fprintf(stderr, "ramrun: %s\n", error.c_str());
        return 2;
    }
    if (opts->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (opts->seed) Random::Seed(*opts->seed);
    // SDL 2 cannot tell a safe area on any platform we build for: the command line gives it.
    Input::SetSafeAreaInsets(opts->safeArea);
    SetLogTimePrefix(opts->logTime);
    if (!opts->checkLevels.empty()) return CheckLevelFiles(opts->checkLevels);

    if (!opts->headless && !Window::DisplayAvailable(error)) {
        std::fprintf(stderr, "ramrun: %s\n", error.c_str());
        return 2;
    }
    InputScripts scripts;
    if (!scripts.Open(*opts)) return 2;

    // ImGui works headless too (OnGUI may call it).
    ImGuiLayer::Install();
    // Every publication from the first scene's load on, so `startGame` … `stopGame` are all there.
    Subscription trace;
    if (opts->traceMessages) trace = TraceMessages();
    // The levels, the settings store, the servers and the first scene.
    if (!SetUpGame(*opts)) {
        ImGuiLayer::Uninstall();
        return 2;
    }

    // After the last frame: what the run says and leaves, then the game goes down.
    auto end = [&](int status, bool atLimit) {
        trace.Dispose();
        const int scriptStatus = scripts.Close(atLimit, opts->maxSeconds);
        ShutDownGame();
        ImGuiLayer::Uninstall();
        return status != 0 ? status : scriptStatus;
    };
    if (!opts->headless) {
#ifdef __EMSCRIPTEN__
        // The browser runs the frames; this frame of the stack stays while they run.
        RunInBrowser(*opts, scripts.Hook(), [end](int status) mutable { emscripten_force_exit(end(status, false)); });
#else
        return end(RunWindow(*opts, scripts.Hook()), false);
#endif
    }
    // Without --seconds the run ends at the latest at its game-time limit (and after as many
    // frames, should game time stand still), so a `wait` nobody answers cannot hang it.
    HeadlessDriver driver(opts->fps);
    scripts.Attach(driver);
    // With --seconds too: game time stands still while the game is paused (a script's `pause`
    // that no tap resumes), so the frames are capped at the game-time limit's worth on top.
    const bool limited = opts->seconds < 0;
    const long frames  = static_cast<long>(((limited ? 0.0 : opts->seconds) + opts->maxSeconds) * opts->fps) + 1;
    driver.RunUntil(limited ? opts->maxSeconds : opts->seconds, frames);
    const bool atLimit = limited && !FrameLoop::quitRequested();
    if (!limited && !FrameLoop::quitRequested() && Time::timeAsDouble() + 0.5 / opts->fps < opts->seconds)
        LogWarning("the headless run ended after " + std::to_string(frames) + " frames with game time at " +
                   ShortNumber(Time::timeAsDouble()) + " s, short of --seconds " + ShortNumber(opts->seconds) +
                   ": the game stood paused");
    if (atLimit && !scripts.scripted())
        LogWarning("the headless run ended at its game-time limit of " + ShortNumber(opts->maxSeconds) +
                   " s (--max-seconds)");
    return end(0, atLimit);
}

} // namespace rr
