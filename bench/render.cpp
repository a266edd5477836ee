// Frame cost of the window mode: a 1080×1920 window (vsync off), 300 lit boxes turning, 20
// particle emitters and a full canvas of interface (40 text and sprite commands), each frame
// being the whole FrameLoop::Frame plus the buffer swap. Reports the median frame time in ms
// and heap allocations per frame (after a warm-up), and the process's CPU time per frame. Run
// under a display (tools/with-display.sh); LP_NUM_THREADS sets llvmpipe's threads.
#include "alloc_counter.h"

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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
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
double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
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

} // namespace
} // namespace rr

BENCHMARK_MAIN();
