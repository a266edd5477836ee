// Frame cost of the window mode at 1080×1920 (vsync off), each frame being the whole
// FrameLoop::Frame plus the buffer swap. Run under a display (tools/with-display.sh);
// LP_NUM_THREADS sets llvmpipe's threads (2 for a phone-like figure).
//   BM_GameFrame: the game itself, level 1 played from the start screen through the race, the
//     fire-hose stage and the win screen by bench/game_run.txt (the script of docs/performance.md's
//     screenshots); the median frame over the whole play and per phase.
//   BM_RenderFrame: a made-up scene by parts: 300 lit boxes turning, 20 particle emitters and a
//     full canvas of interface (40 text and sprite commands); the median frame time in ms and
//     heap allocations per frame (after a warm-up), and the process's CPU time per frame.
#include "alloc_counter.h"
#include "race_bot.h"

#include "app/game_setup.h"
#include "app/input_scripts.h"
#include "app/options.h"

#include "content/game_effects.h"
#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/platform/window.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"
#include "game/core/message.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace rr {
namespace {

class Spin : public Component {
public:
    float speed = 30.0f;
    void  Update() override {
        Vec3 e = transform()->localEulerAngles();
        e.y += speed * Time::deltaTime();
        transform()->SetLocalEulerAngles(e);
    }
};

int g_parts = 7; // 1 meshes, 2 particles, 4 interface

void BuildScene(Scene& s) {
    SceneObject* cam = s.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 7, -12});
    cam->transform()->SetEulerAngles({20, 0, 0});
    cam->AddComponent<Camera>();
    SceneObject* light = s.CreateObject("Light");
    light->transform()->SetEulerAngles({50, 30, 0});
    light->AddComponent<Light>();
    // The ground as the game draws it: endless, with the sky.
    RenderSettings::Reset();
    RenderSettings::Current().groundPlane = true;
    RenderSettings::Current().groundColor = {0.55f, 0.75f, 0.45f};
    // 300 boxes in two lanes of walls and scenery, some rounded, some glass.
    for (int i = 0; i < ((g_parts & 1) ? 300 : 0); ++i) {
        SceneObject* o = s.CreateObject("Box" + std::to_string(i));
        float        x = static_cast<float>(i % 10) * 1.6f - 7.2f, z = static_cast<float>(i / 10) * 3.0f;
        o->transform()->SetPosition({x, 0.6f, z});
        o->transform()->SetLocalScale({1.0f, 1.2f, 0.6f});
        MeshPtr       mesh = i % 3 == 0 ? Mesh::RoundedBox() : Mesh::Box();
        MeshRenderer* r =
            o->AddComponent<MeshRenderer>(mesh, Vec4(0.3f + 0.07f * static_cast<float>(i % 10), 0.4f, 0.7f, 1));
        r->castShadow = i % 5 == 0;
        if (i % 25 == 0) r->transparent = true, r->color.a = 0.5f;
        o->AddComponent<Spin>()->speed = 20.0f + static_cast<float>(i % 7) * 10.0f;
    }
    for (int i = 0; i < ((g_parts & 2) ? 20 : 0); ++i) {
        SceneObject* o = s.CreateObject("Fx" + std::to_string(i));
        o->transform()->SetPosition(
            {static_cast<float>(i % 5) * 3.0f - 6.0f, 0.5f, static_cast<float>(i / 5) * 8.0f + 2.0f});
        ParticleEmitter* e = o->AddComponent<ParticleEmitter>();
        switch (i % 4) {
        case 0: e->ApplyFlame(); break;
        case 1: e->ApplyDust(); break;
        case 2: e->ApplySmoke(); break;
        default: ApplyWater(*e); break;
        }
        e->looping = true, e->playOnAwake = true;
        if (e->rate <= 0.0f) e->rate = 30;
    }
}

// A HUD-like canvas: 20 labels and 20 sprites over a 1080×1920 screen.
UiDrawList BuildCanvas() {
    UiDrawList  list;
    const char* texts[] = {"Level 12",   "1250",  "GREAT", "TOO STRONG", "<color=yellow>x3</color> bonus",
                           "Tap to run", "00:07", "Best 4"};
    for (int i = 0; i < 20; ++i) {
        UiDrawCmd panel;
        panel.sprite = i % 4 == 0 ? "panel" : i % 4 == 1 ? "coin" : i % 4 == 2 ? "star" : "bar";
        float y      = 1880.0f - static_cast<float>(i) * 92.0f;
        panel.min = {40, y - 80}, panel.max = {i % 4 == 3 ? 1040.0f : 200.0f, y};
        panel.color = {1, 1, 1, 0.9f};
        if (i % 4 == 3) panel.fill = FillMethod::Horizontal, panel.fillAmount = 0.6f;
        list.cmds.push_back(panel);
        UiDrawCmd t;
        t.kind = UiDrawCmd::Kind::Text, t.text = texts[i % 8];
        t.min = {220, y - 80}, t.max = {1040, y}, t.fontSize = 48 + static_cast<float>(i % 3) * 12,
        t.align = TextAlign::MiddleLeft;
        list.cmds.push_back(t);
    }
    return list;
}

// CPU time of the whole process, llvmpipe's threads included: the work a frame takes, which a
// loaded machine disturbs far less than the wall-clock median.
double ProcessCpuMs(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void BM_RenderFrame(benchmark::State& state) {
    WindowConfig cfg;
    cfg.width = 1080, cfg.height = 1920, cfg.vsync = false, cfg.title = "Ramrun bench";
    std::string error;
    auto        window = Window::Open(cfg, error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    g_parts = static_cast<int>(state.range(0));
    SceneManager::SetBuildList({SceneDesc{"Bench", BuildScene}});
    SceneManager::LoadScene(0);
    SceneManager::ProcessPendingLoad();
    UiDrawList canvas = (g_parts & 4) ? BuildCanvas() : UiDrawList{};
    window->renderer()->SetUiDrawList(&canvas);

    double swapMs = 0.0; // with the pass timing on: the swap alone, the GL work being done by then
    auto   frame  = [&] {
        window->PumpEvents();
        FrameLoop::Frame(1.0 / 60.0);
        const auto s0 = std::chrono::steady_clock::now();
        window->Swap();
        swapMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
    };
    for (int i = 0; i < 60; ++i) frame(); // warm-up: uploads, glyphs, buffers at their size
    // RAMRUN_BENCH_SHOT=DIR saves the warmed-up frame of each variant, to look at what is measured.
    if (const char* dir = std::getenv("RAMRUN_BENCH_SHOT")) {
        FrameLoop::Frame(1.0 / 60.0);
        std::string err, path = std::string(dir) + "/render-" + std::to_string(g_parts) + ".png";
        if (!window->renderer()->ReadPixels().SavePng(path, err)) std::fprintf(stderr, "%s\n", err.c_str());
        window->Swap();
    }

    // RAMRUN_BENCH_PASSES=1 reports each pass's mean ms (timed with glFinish, which slows the frame).
    const bool passTiming = std::getenv("RAMRUN_BENCH_PASSES") != nullptr;
    window->renderer()->SetPassTiming(passTiming);
    double passSum[static_cast<int>(RenderPass::Count)] = {};

    std::vector<double> ms;
    ms.reserve(100000);
    swapMs              = 0.0;
    const long   before = bench::Allocations();
    const double cpu0   = ProcessCpuMs();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        for (int p = 0; p < static_cast<int>(RenderPass::Count); ++p)
            passSum[p] += window->renderer()->stats().passMs[p];
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const long   allocs = bench::Allocations() - before;
    const double cpu    = ProcessCpuMs() - cpu0;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["p90_ms"]    = ms.empty() ? 0.0 : ms[ms.size() * 9 / 10];
    state.counters["allocs_per_frame"] =
        ms.empty() ? 0.0 : static_cast<double>(allocs) / static_cast<double>(ms.size());
    state.counters["cpu_ms"]     = ms.empty() ? 0.0 : cpu / static_cast<double>(ms.size());
    state.counters["draw_calls"] = window->renderer()->stats().drawCalls;
    state.counters["particles"]  = window->renderer()->stats().particles;
    state.counters["culled"]     = window->renderer()->stats().culled;
    if (passTiming && !ms.empty()) state.counters["ms_swap"] = swapMs / static_cast<double>(ms.size());
    if (passTiming && !ms.empty())
        for (int p = 0; p < static_cast<int>(RenderPass::Count); ++p)
            state.counters[std::string("ms_") + RenderPassName(static_cast<RenderPass>(p))] =
                passSum[p] / static_cast<double>(ms.size());
    window->renderer()->SetUiDrawList(nullptr);
    SceneManager::UnloadActive();
    window.reset();
    ImGuiLayer::Uninstall();
    FrameLoop::ResetTime();
}
// Arg: the parts drawn (1 meshes, 2 particles, 4 interface); 7 is the whole frame, 0 the sky and
// ground only.
BENCHMARK(BM_RenderFrame)
    ->Arg(7)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// ---- The game -----------------------------------------------------------------------------------------
// The phases of a play, told apart by the hub: the start screen and the camera's flight to the
// runner, the race (run .. the finish line), the fire-hose stage (.. stopGame), the win screen.
enum class Phase { Menu, Race, Stage, Result, Count };
constexpr int                        kPhases     = static_cast<int>(Phase::Count);
constexpr std::array<const char*, 4> kPhaseNames = {"menu", "race", "stage", "result"};

// What the breakdown leaves out of a frame: nothing, or one pass.
constexpr std::array<RenderPass, 6> kSkippable = {RenderPass::Background, RenderPass::Opaque,
                                                  RenderPass::Shadows,    RenderPass::Transparent,
                                                  RenderPass::Particles,  RenderPass::Interface};

double Median(std::vector<double> v) { return bench::Quantile(std::move(v), 0.5); }

// The interface's pixels by kind (RenderStats): ui_<kind>_screens.
constexpr std::array<const char*, 6> kUiKinds = {"sprite", "glyph", "label", "plain", "group", "world"};

// RAMRUN_BENCH_AB=leave_out:KIND's test of a command (see BM_GameFrame).
bool LeftOut(const std::string& kinds, const UiDrawCmd& c) {
    const bool text = c.kind == UiDrawCmd::Kind::Text, plain = !text && (c.sprite.empty() || c.sprite == "white");
    for (size_t at = 0; at <= kinds.size();) {
        const size_t      plus = std::min(kinds.find('+', at), kinds.size());
        const std::string k    = kinds.substr(at, plus - at);
        at                     = plus + 1;
        if ((k == "text" && text) || (k == "world" && c.world) || (k == "world_text" && text && c.world) ||
            (k == "screen_text" && text && !c.world) || (k == "plain" && plain) ||
            (k == "sprites" && !text && !plain) || (k.rfind("sprite=", 0) == 0 && !text && c.sprite == k.substr(7)) ||
            (k.rfind("except=", 0) == 0 && (text || c.sprite != k.substr(7))))
            return true;
    }
    return false;
}

std::string GameScript() {
    if (const char* s = std::getenv("RAMRUN_BENCH_SCRIPT")) return s;
    return std::string(RAMRUN_BENCH_DIR) + "/game_run.txt";
}

std::vector<double> ShotTimes() {
    std::vector<double> at = {5.6, 8.3, 24.5, 31.0}; // the race's start, a wall breaking, the hose, the win
    if (const char* list = std::getenv("RAMRUN_BENCH_SHOT_AT")) {
        at.clear();
        for (std::string t = list; !t.empty();) {
            const size_t comma = t.find(',');
            at.push_back(std::atof(t.substr(0, comma).c_str()));
            t = comma == std::string::npos ? "" : t.substr(comma + 1);
        }
    }
    return at;
}

// The game as a player sees it: one play of bench/game_run.txt per iteration, in a fresh data
// folder (no progress from the play before), at 1/60 s frames. Reports the median frame over the
// play and per phase (menu_ms, race_ms, stage_ms, result_ms), the whole frames each phase holds
// (menu_frames ...), and the means of draw calls, culled renderers, particles and renderers painted
// into the ground; particle_screens, ui_screens and ui_hidden_screens are the pixels the particles
// and the interface cover and those of the scene the interface hides, ground_depth_screens those
// where the roads' depth is written, background_left_out_screens those of the background under
// an interface panel, in screens.
//   RAMRUN_BENCH_BREAKDOWN=1: frame by frame in turn, the whole frame and the frame without each
//     pass (the sky and ground, opaque, shadows, transparent, particles, interface); a pass's cost
//     is median(whole) − median(without it), per phase: without_<pass>_<phase>_ms; bare_<phase>_ms
//     is the frame with none of them, no_ui_shortcuts_<phase>_ms the whole frame with the
//     interface drawn without its shortcuts (Renderer::SetInterfaceShortcuts). The frames of one
//     turn are neighbours, so the load of the machine falls on all alike.
//   RAMRUN_BENCH_NO_UI_SHORTCUTS=1: the interface drawn without its shortcuts, layer by layer
//     (Renderer::SetInterfaceShortcuts), to measure what they save.
//   RAMRUN_BENCH_PASSES=1: each pass timed (Renderer::SetPassTiming, which finishes the GL work
//     after every pass and so slows the frame): pass_<pass>_ms its mean wall-clock ms, cpu_<pass>_ms
//     the game thread's CPU ms in it (the renderer's calls, the driver's vertex work and binning);
//     cpu_loop_ms the game thread's CPU ms of the whole frame loop, cpu_swap_ms of the swap.
//   RAMRUN_BENCH_PRESENT_NOW=1: each frame shown at its swap (Window::SetPresentLate(false)), not
//     at the next frame's render step; the breakdown always shows them so.
//   RAMRUN_BENCH_BARE=1: every frame bare (no pass drawn), to measure what a frame costs around its
//     passes (with RAMRUN_BENCH_AB=late, say).
//   RAMRUN_BENCH_AB=SWITCH: blocks of 8 frames in turn with a switch on and off, each block's first
//     frame (which carries the switch) left out: ab_on_<phase>_ms and ab_off_<phase>_ms their
//     medians. SWITCH: late (the frame shown at the next frame's render step, Window::SetPresentLate),
//     flush_background (the frame handed to the driver after the background under a small interface,
//     Renderer::SetFlushAfterBackground), bracket (both of those), plain_blends (the interface's plain quads
//     premultiplied or written, Renderer::SetInterfacePlainBlends), ground_depth (the background drawn with no depth
//     test and the roads' depth only where something lies behind them, or every pixel's depth
//     written, Renderer::SetGroundDepthWhereNeeded), detail_by_size (small round meshes drawn with
//     fewer triangles, Renderer::SetMeshDetailBySize), vertex_fog (flat faces' fog per vertex
//     where that is exact, Renderer::SetFogPerVertexWhereExact), meshes (both of those),
//     label_bakes (steady labels drawn as one baked quad each, Renderer::SetInterfaceLabelBakes),
//     background_around_ui (the background left
//     out under the largest rectangle the interface's panels that hide the scene cover,
//     Renderer::SetBackgroundAroundInterface), shade_in_scene (a result screen's shade folded
//     into the scene's colours or blended over them, Renderer::SetShadeInScene), prepare_first
//     (the frame before shown once this frame's CPU work is done, just before its first draw, or
//     as soon as its interface is laid out, Renderer::SetPrepareBeforePresent), leave_out_unseen
//     (what cannot show is not sent: meshes, blob shadows and particles wholly behind the
//     interface's panels that hide the scene, meshes off the screen by their box,
//     Renderer::SetLeaveOutUnseen), group_bakes (runs of the interface's commands that stay as
//     they are drawn as one picture each, Renderer::SetInterfaceGroupBakes),
//     leave_out:KIND (for finding what the interface's pieces cost: on, the interface's commands
//     of that kind are not drawn, Renderer::SetInterfaceLeaveOut; KIND: text, world (the world-space
//     canvases' commands), world_text, screen_text, plain (plain quads), sprites (all the others),
//     sprite=NAME, or except=NAME (all but the sprites of that name); several joined by '+' leave
//     out each), moving_groups (small moving groups made into a picture every frame,
//     Renderer::SetInterfaceMovingGroups), particle_trim (soft particles' quads only as large as
//     their opacity shows, Renderer::SetParticlesTrimmed).
//   RAMRUN_BENCH_OFF=SWITCH: one of RAMRUN_BENCH_AB's switches off for the whole play (for the
//     screenshots to compare with).
//   RAMRUN_BENCH_COUNT=1: every 8th frame counted (Renderer::SetCountFragments; those frames are
//     not timed): per phase, count_<phase>_<what> the mean a counted frame of the particles drawn
//     and left out (faded, off screen, behind the interface, thinned), those under a pixel, their
//     pixels, the opaque pass's fragments rasterised and shaded and the pixels they cover, the
//     mesh triangles sent and the meshes left out behind the interface; and on stderr the opaque
//     triangles sent a frame by mesh kind.
//   RAMRUN_BENCH_WHOLE_BACKGROUND=1: every frame's background drawn over the whole screen with every
//     pixel's depth written (ground_depth and background_around_ui off), to take the screenshots
//     to compare with.
//   RAMRUN_BENCH_SHOT=DIR saves the frames at the game times of RAMRUN_BENCH_SHOT_AT (default
//     5.6,8.3,24.5,31) as DIR/game-T.png; RAMRUN_BENCH_SECONDS=S ends each play at game time S.
void BM_GameFrame(benchmark::State& state) {
    const bool        breakdown     = std::getenv("RAMRUN_BENCH_BREAKDOWN") != nullptr;
    const bool        noUiShortcuts = std::getenv("RAMRUN_BENCH_NO_UI_SHORTCUTS") != nullptr;
    const bool        passTiming    = std::getenv("RAMRUN_BENCH_PASSES") != nullptr;
    const bool        allBare       = std::getenv("RAMRUN_BENCH_BARE") != nullptr;
    const bool        presentNow    = std::getenv("RAMRUN_BENCH_PRESENT_NOW") != nullptr;
    const std::string abSwitch = std::getenv("RAMRUN_BENCH_AB") && !breakdown ? std::getenv("RAMRUN_BENCH_AB") : "";
    const char*       shotDir  = std::getenv("RAMRUN_BENCH_SHOT");
    const bool        wholeBackground = std::getenv("RAMRUN_BENCH_WHOLE_BACKGROUND") != nullptr;
    const bool        counting        = std::getenv("RAMRUN_BENCH_COUNT") != nullptr;
    // [phase]: the counted frames' sums, in the order of kCountNames; triangles by mesh kind.
    constexpr std::array<const char*, 13>                       kCountNames = {"particles",
                                                                               "particles_faded",
                                                                               "particles_off_screen",
                                                                               "particles_behind_ui",
                                                                               "particles_thinned",
                                                                               "particles_tiny",
                                                                               "particle_pixels",
                                                                               "opaque_rasterised",
                                                                               "opaque_shaded",
                                                                               "opaque_covered",
                                                                               "mesh_triangles",
                                                                               "meshes_behind_ui",
                                                                               "frames"};
    std::array<std::array<double, kCountNames.size()>, kPhases> counts{};
    std::array<std::map<std::string, double>, kPhases>          trianglesByMesh;
    const double endTime = std::getenv("RAMRUN_BENCH_SECONDS") ? std::atof(std::getenv("RAMRUN_BENCH_SECONDS")) : 1e9;
    const std::vector<double> shotTimes = ShotTimes();
    const std::string         leftOut   = abSwitch.rfind("leave_out:", 0) == 0 ? abSwitch.substr(10) : "";
    const std::function<bool(const UiDrawCmd&)> leaveOut = [leftOut](const UiDrawCmd& c) {
        return LeftOut(leftOut, c);
    };
    const int skippable = static_cast<int>(kSkippable.size());
    const int bare = skippable + 1, plainUi = skippable + 2;
    const int turns = breakdown ? 3 + skippable : 1;
    // [turn][phase]: turn 0 the whole frame, turn k without kSkippable[k - 1], then the frame with
    // none of them (the bare frame: the clear, the swap and the frame loop), then the whole frame
    // with the interface drawn without its shortcuts.
    std::vector<std::array<std::vector<double>, kPhases>>        ms(static_cast<size_t>(turns));
    std::vector<double>                                          whole;
    long                                                         drawCalls = 0, culled = 0, particles = 0, frames = 0;
    double                                                       particlePixels = 0.0, cpuMs = 0.0, mainCpuMs = 0.0;
    double                                                       uiPixels = 0.0, uiHiddenPixels = 0.0;
    std::array<std::array<double, kUiKinds.size() + 1>, kPhases> uiKindPixels{}; // [phase][kUiKinds, all]
    std::array<long, kPhases>                                    uploadRows{}, uploadFrames{};
    double                                                       groundDepthPixels = 0.0, backgroundLeftOut = 0.0;
    long                                                         painted = 0, meshTriangles = 0;
    constexpr int                                                kPasses = static_cast<int>(RenderPass::Count);
    std::array<std::array<std::vector<double>, kPhases>, 2>      abMs; // [on][phase]
    std::array<std::vector<double>, 2>                           abAll;
    std::array<std::array<double, kPhases>, 2>                   abCpu{}; // [on][phase]: all threads' CPU ms
    constexpr int                                                kAbBlock = 8;
    double passMs[kPasses] = {}, passCpuMs[kPasses] = {}, loopCpuMs = 0.0, swapCpuMs = 0.0;
    bench::SilenceLog();
    for (auto _ : state) {
        char dataDir[] = "/tmp/ramrun-bench-XXXXXX";
        if (!mkdtemp(dataDir)) return state.SkipWithError("cannot make a data folder in /tmp");
        Options o;
        o.inputFile   = GameScript();
        o.dataDir     = dataDir;
        o.noAnalytics = true;
        o.seed        = 1;
        Random::Seed(*o.seed);
        InputScripts scripts;
        if (!scripts.Open(o)) return state.SkipWithError(("cannot read " + o.inputFile).c_str());
        ImGuiLayer::Install();
        if (!SetUpGame(o)) return state.SkipWithError("the game does not set up");
        WindowConfig cfg;
        cfg.width = 1080, cfg.height = 1920, cfg.vsync = false, cfg.title = "Ramrun bench";
        std::string error;
        auto        window = Window::Open(cfg, error);
        if (!window) return state.SkipWithError(error.c_str());
        window->SetUserInput(false);
        // The breakdown's frames are told apart whole: each is shown before the next one starts.
        window->SetPresentLate(!presentNow && !breakdown);
        Renderer& renderer = *window->renderer();
        renderer.SetGroundDepthWhereNeeded(!wholeBackground);
        renderer.SetBackgroundAroundInterface(!wholeBackground);
        renderer.SetPassTiming(passTiming);

        // RAMRUN_BENCH_AB's switches by name (on or off).
        const auto setSwitch = [&](const std::string& name, bool on) {
            if (name == "late") window->SetPresentLate(on);
            if (name == "flush_background" || name == "bracket") renderer.SetFlushAfterBackground(on);
            if (name == "bracket") window->SetPresentLate(on);
            if (name == "plain_blends") renderer.SetInterfacePlainBlends(on);
            if (name == "ground_depth") renderer.SetGroundDepthWhereNeeded(on);
            if (name == "background_around_ui") renderer.SetBackgroundAroundInterface(on);
            if (name == "detail_by_size" || name == "meshes") renderer.SetMeshDetailBySize(on);
            if (name == "vertex_fog" || name == "meshes") renderer.SetFogPerVertexWhereExact(on);
            if (name == "label_bakes") renderer.SetInterfaceLabelBakes(on);
            if (name == "shade_in_scene") renderer.SetShadeInScene(on);
            if (name == "prepare_first") renderer.SetPrepareBeforePresent(on);
            if (name == "leave_out_unseen") renderer.SetLeaveOutUnseen(on);
            if (name == "group_bakes") renderer.SetInterfaceGroupBakes(on);
            if (name == "moving_groups") renderer.SetInterfaceMovingGroups(on);
            if (name == "particle_trim") renderer.SetParticlesTrimmed(on);
            if (name.rfind("leave_out:", 0) == 0)
                renderer.SetInterfaceLeaveOut(on ? leaveOut : std::function<bool(const UiDrawCmd&)>());
        };
        if (const char* off = std::getenv("RAMRUN_BENCH_OFF")) setSwitch(off, false);
        Phase        phase = Phase::Menu;
        Subscription hub   = Messages().Subscribe([&](const MessageController& m) {
            if (m.ID() == MessageService::run) phase = Phase::Race;
            if (m.ID() == MessageService::viewToFire || m.ID() == MessageService::viewToShot) phase = Phase::Stage;
            if (m.ID() == MessageService::stopGame) phase = Phase::Result;
        });
        const auto   hook  = scripts.Hook();
        const double dt    = 1.0 / 60.0;
        size_t       shot  = 0;
        const double cpu0 = ProcessCpuMs(), main0 = ProcessCpuMs(RUSAGE_THREAD);
        long         played = 0;
        for (int turn = 0; window->PumpEvents() && !FrameLoop::quitRequested() && Time::timeAsDouble() < endTime;
             turn     = (turn + 1) % turns, ++played) {
            const bool abOn       = (played / kAbBlock) % 2 == 0;
            const bool blockStart = played % kAbBlock == 0;
            if (!abSwitch.empty() && blockStart) setSwitch(abSwitch, abOn);
            const bool shotDue =
                shotDir && shot < shotTimes.size() && Time::timeAsDouble() + dt + 1e-9 >= shotTimes[shot];
            if (shotDue) turn = 0; // a screenshot shows the whole frame
            for (size_t k = 0; k < kSkippable.size(); ++k)
                renderer.SetPassEnabled(kSkippable[k], turn != static_cast<int>(k) + 1 && turn != bare && !allBare);
            renderer.SetInterfaceShortcuts(!noUiShortcuts && turn != plainUi);
            const bool countDue = counting && played % kAbBlock == kAbBlock - 1 && !shotDue;
            renderer.SetCountFragments(countDue);
            const int    counted  = static_cast<int>(phase); // a frame counts for the phase it starts in
            const auto   t0       = std::chrono::steady_clock::now();
            const double allCpu0  = ProcessCpuMs();
            const double cpuStart = ProcessCpuMs(RUSAGE_THREAD);
            if (hook) hook(Time::timeAsDouble() + dt * Time::timeScale());
            FrameLoop::Frame(dt);
            const double cpuLoop = ProcessCpuMs(RUSAGE_THREAD);
            if (shotDue) {
                char name[32];
                std::snprintf(name, sizeof name, "/game-%.1f.png", shotTimes[shot++]);
                std::string err;
                if (!renderer.ReadPixels().SavePng(shotDir + std::string(name), err))
                    std::fprintf(stderr, "%s\n", err.c_str());
            }
            const double cpuSwap = ProcessCpuMs(RUSAGE_THREAD);
            window->Swap();
            const double frameMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (shotDue) continue; // the read-back is not the frame's
            if (countDue) {
                const RenderStats& st                    = renderer.stats();
                auto&              c                     = counts[static_cast<size_t>(counted)];
                const double       v[kCountNames.size()] = {double(st.particles),
                                                            double(st.particlesFaded),
                                                            double(st.particlesOffScreen),
                                                            double(st.particlesBehindUi),
                                                            double(st.particlesThinned),
                                                            double(st.particlesTiny),
                                                            st.particlePixels,
                                                            st.opaqueRasterised,
                                                            st.opaqueShaded,
                                                            st.opaqueCovered,
                                                            double(st.meshTriangles),
                                                            double(st.meshesBehindUi),
                                                            1.0};
                for (size_t k = 0; k < kCountNames.size(); ++k) c[k] += v[k];
                for (const auto& [name, n] : st.trianglesByMesh)
                    trianglesByMesh[static_cast<size_t>(counted)][name] += n;
                continue; // counting is not the frame's work
            }
            if (turn == 0 && passTiming) {
                loopCpuMs += cpuLoop - cpuStart, swapCpuMs += ProcessCpuMs(RUSAGE_THREAD) - cpuSwap;
                for (int p = 0; p < kPasses; ++p)
                    passMs[p] += renderer.stats().passMs[p], passCpuMs[p] += renderer.stats().passCpuMs[p];
            }
            ms[static_cast<size_t>(turn)][static_cast<size_t>(counted)].push_back(frameMs);
            if (!abSwitch.empty() && !blockStart) {
                abMs[abOn ? 1 : 0][static_cast<size_t>(counted)].push_back(frameMs);
                abAll[abOn ? 1 : 0].push_back(frameMs);
                abCpu[abOn ? 1 : 0][static_cast<size_t>(counted)] += ProcessCpuMs() - allCpu0;
            }
            if (turn != 0) continue;
            whole.push_back(frameMs);
            const RenderStats& st = renderer.stats();
            drawCalls += st.drawCalls, culled += st.culled, particles += st.particles, ++frames;
            painted += st.painted;
            meshTriangles += st.meshTriangles;
            particlePixels += st.particlePixels;
            uiPixels += st.uiPixels, uiHiddenPixels += st.uiHiddenPixels;
            const double kinds[] = {st.uiSpritePixels, st.uiGlyphPixels, st.uiLabelPixels,
                                    st.uiPlainPixels,  st.uiGroupPixels, st.uiWorldPixels};
            auto&        byKind  = uiKindPixels[static_cast<size_t>(counted)];
            for (size_t k = 0; k < kUiKinds.size(); ++k) byKind[k] += kinds[k];
            byKind.back() += st.uiPixels;
            uploadRows[static_cast<size_t>(counted)] += st.uiUploadRows;
            uploadFrames[static_cast<size_t>(counted)] += st.uiUploadRows > 0;
            groundDepthPixels += st.groundDepthPixels, backgroundLeftOut += st.backgroundLeftOutPixels;
        }
        cpuMs += ProcessCpuMs() - cpu0;
        mainCpuMs += ProcessCpuMs(RUSAGE_THREAD) - main0;
        hub.Dispose();
        window.reset(); // runs the shutdown hooks, as the program does
        (void)scripts.Close(false, o.maxSeconds);
        ShutDownGame();
        ImGuiLayer::Uninstall();
        FrameLoop::ResetTime();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    if (frames == 0) return;
    const double n              = static_cast<double>(frames);
    state.counters["median_ms"] = Median(whole);
    state.counters["p90_ms"]    = bench::Quantile(whole, 0.9);
    for (int p = 0; p < kPhases; ++p) {
        const std::string phaseName       = kPhaseNames[static_cast<size_t>(p)];
        state.counters[phaseName + "_ms"] = Median(ms[0][static_cast<size_t>(p)]);
        // How many of the play's whole frames each phase holds: what the median is made of.
        state.counters[phaseName + "_frames"] =
            static_cast<double>(ms[0][static_cast<size_t>(p)].size()) / static_cast<double>(state.iterations());
        for (int t = 1; t < turns; ++t)
            state.counters[(t == plainUi ? std::string("no_ui_shortcuts")
                            : t == bare
                                ? std::string("bare")
                                : std::string("without_") + RenderPassName(kSkippable[static_cast<size_t>(t - 1)])) +
                           "_" + phaseName + "_ms"] = Median(ms[static_cast<size_t>(t)][static_cast<size_t>(p)]);
    }
    state.counters["frames"] = n / static_cast<double>(state.iterations());
    // The process's CPU time (llvmpipe's threads included) per frame: what a frame costs, which
    // a loaded machine disturbs less than the wall clock (without the breakdown only).
    // main_cpu_ms: the game's own thread alone (the frame loop, the renderer's calls and llvmpipe's
    // vertex work and binning, which run there before its threads shade the pixels).
    if (!breakdown) state.counters["cpu_ms"] = cpuMs / n, state.counters["main_cpu_ms"] = mainCpuMs / n;
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / n;
    state.counters["culled"]     = static_cast<double>(culled) / n;
    state.counters["particles"]  = static_cast<double>(particles) / n;
    // Roads painted into the ground by the background pass rather than drawn as meshes.
    state.counters["painted"] = static_cast<double>(painted) / n;
    // The mesh renderers' triangles a frame (with SetMeshDetailBySize, the small round ones fewer).
    state.counters["mesh_triangles"] = static_cast<double>(meshTriangles) / n;
    // In screens: 1.0 is as many pixels as the screen has.
    state.counters["particle_screens"] = particlePixels / n / (1080.0 * 1920.0);
    // The interface's shapes, and what of the scene its near-opaque panels hide, in screens.
    state.counters["ui_screens"]        = uiPixels / n / (1080.0 * 1920.0);
    state.counters["ui_hidden_screens"] = uiHiddenPixels / n / (1080.0 * 1920.0);
    // Per phase: the interface's pixels by kind (ui_<kind>_<phase>_screens, ui_all_... the whole
    // interface) and its text's texture uploads (rows a frame, the share of frames with one).
    for (size_t p = 0; p < static_cast<size_t>(kPhases); ++p) {
        const double      frames = std::max<double>(1.0, static_cast<double>(ms[0][p].size()));
        const std::string phase  = kPhaseNames[p];
        for (size_t k = 0; k <= kUiKinds.size(); ++k)
            state
                .counters[std::string("ui_") + (k < kUiKinds.size() ? kUiKinds[k] : "all") + "_" + phase + "_screens"] =
                uiKindPixels[p][k] / frames / (1080.0 * 1920.0);
        state.counters["ui_upload_rows_" + phase]   = static_cast<double>(uploadRows[p]) / frames;
        state.counters["ui_upload_frames_" + phase] = static_cast<double>(uploadFrames[p]) / frames;
    }
    // Where the background wrote the depth of the roads painted into the ground, in screens.
    state.counters["ground_depth_screens"] = groundDepthPixels / n / (1080.0 * 1920.0);
    // The background left out under the interface's panels, in screens.
    state.counters["background_left_out_screens"] = backgroundLeftOut / n / (1080.0 * 1920.0);
    if (!abSwitch.empty())
        for (int on = 0; on < 2; ++on) {
            const std::string way       = on ? "ab_on" : "ab_off";
            state.counters[way + "_ms"] = Median(abAll[static_cast<size_t>(on)]);
            for (int p = 0; p < kPhases; ++p)
                state.counters[way + "_" + kPhaseNames[static_cast<size_t>(p)] + "_ms"] =
                    Median(abMs[static_cast<size_t>(on)][static_cast<size_t>(p)]);
            // All threads' CPU a frame (the driver's threads shading the frame before too, so a
            // block's first frame carries a little of the other way's): what the load disturbs less.
            for (int p = 0; p < kPhases; ++p) {
                const auto& frames = abMs[static_cast<size_t>(on)][static_cast<size_t>(p)];
                state.counters[way + "_cpu_" + kPhaseNames[static_cast<size_t>(p)] + "_ms"] =
                    frames.empty()
                        ? 0.0
                        : abCpu[static_cast<size_t>(on)][static_cast<size_t>(p)] / static_cast<double>(frames.size());
            }
        }
    if (counting)
        for (int p = 0; p < kPhases; ++p) {
            const auto&  c      = counts[static_cast<size_t>(p)];
            const double frames = std::max(1.0, c.back());
            for (size_t k = 0; k + 1 < kCountNames.size(); ++k)
                state.counters[std::string("count_") + kPhaseNames[static_cast<size_t>(p)] + "_" + kCountNames[k]] =
                    c[k] / frames;
            std::vector<std::pair<double, std::string>> kinds;
            for (const auto& [name, n] : trianglesByMesh[static_cast<size_t>(p)]) kinds.push_back({n / frames, name});
            std::sort(kinds.rbegin(), kinds.rend());
            std::fprintf(stderr, "%s: opaque triangles a frame by mesh kind:", kPhaseNames[static_cast<size_t>(p)]);
            for (const auto& [n, name] : kinds) std::fprintf(stderr, " %s %.0f", name.c_str(), n);
            std::fprintf(stderr, "\n");
        }
    if (passTiming) {
        for (int p = 0; p < kPasses; ++p) {
            const std::string pass                 = RenderPassName(static_cast<RenderPass>(p));
            state.counters["pass_" + pass + "_ms"] = passMs[p] / n;
            state.counters["cpu_" + pass + "_ms"]  = passCpuMs[p] / n;
        }
        state.counters["cpu_loop_ms"] = loopCpuMs / n, state.counters["cpu_swap_ms"] = swapCpuMs / n;
    }
}
// One play is about 2,200 frames; --benchmark_repetitions=N gives the medians of N plays.
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace rr

BENCHMARK_MAIN();
