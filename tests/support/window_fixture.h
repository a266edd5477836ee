#pragma once
// A scene test with a real window (Xvfb under `make test`): OpenWindow in SetUp, and a TearDown
// that leaves nothing of the window, its interface list, ImGui or the render settings behind for
// the next test.
#include "engine/camera/camera.h"
#include "engine/platform/window.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace rr::test {

// How two frames of one size differ in colour (a frame is shown opaque: alpha is left out).
inline int ChannelOff(const FrameImage& a, const FrameImage& b, size_t pixel) {
    int d = 0;
    for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(a.rgba[pixel * 4 + k] - b.rgba[pixel * 4 + k]));
    return d;
}
struct FrameDifference {
    int worst   = 0; // the largest difference of a colour channel
    int worstAt = 0; // the pixel it is at, row by row from the top left
    int x(int width) const { return worstAt % width; }
    int y(int width) const { return worstAt / width; }
};
inline FrameDifference WorstDifference(const FrameImage& a, const FrameImage& b) {
    FrameDifference d;
    for (size_t p = 0; p < std::min(a.rgba.size(), b.rgba.size()) / 4; ++p)
        if (const int off = ChannelOff(a, b, p); off > d.worst) d.worst = off, d.worstAt = static_cast<int>(p);
    return d;
}
// The pixels whose colour differs by more than `tolerance` in a channel.
inline int PixelsOff(const FrameImage& a, const FrameImage& b, int tolerance) {
    int n = 0;
    for (size_t p = 0; p < std::min(a.rgba.size(), b.rgba.size()) / 4; ++p) n += ChannelOff(a, b, p) > tolerance;
    return n;
}

// An emitter that makes no particles of its own: those Burst makes stay where they are born,
// as they are born, for a hundred seconds.
inline void MakeStill(ParticleEmitter& e) {
    e.looping = false, e.playOnAwake = false, e.rate = 0, e.radius = 0;
    e.gravity = 0, e.drag = 0, e.speed = 0, e.speedJitter = 0, e.spread = 0;
    e.lifetime = 100, e.lifetimeJitter = 0, e.spinSpeed = 0;
}

// The scene's main camera at `position`, turned by `euler` (degrees).
inline Camera* AddMainCamera(Scene& s, Vec3 position, Vec3 euler) {
    SceneObject* cam = s.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition(position);
    cam->transform()->SetEulerAngles(euler);
    return cam->AddComponent<Camera>();
}

// A light turned by `euler` (degrees), so that the faces of what it lights differ.
inline Light* AddLight(Scene& s, Vec3 euler) {
    SceneObject* light = s.CreateObject("Light");
    light->transform()->SetEulerAngles(euler);
    return light->AddComponent<Light>();
}

class WindowSceneTest : public SceneTest {
protected:
    // Opens a window of w × h without vsync; a failure fails the test with the platform's reason.
    void OpenWindow(int w, int h) {
        WindowConfig cfg;
        cfg.width  = w;
        cfg.height = h;
        cfg.vsync  = false;
        std::string error;
        window = Window::Open(cfg, error);
        ASSERT_TRUE(window) << error;
    }
    // One frame drawn and shown: its pixels, read before the swap, and the renderer's counts of
    // it in `stats`.
    FrameImage DrawFrame() {
        window->PumpEvents();
        Frame();
        FrameImage img = window->renderer()->ReadPixels();
        stats          = window->renderer()->stats();
        window->Swap();
        return img;
    }
    void TearDown() override {
        if (window) window->renderer()->SetUiDrawList(nullptr);
        window.reset();
        ImGuiLayer::Uninstall();
        RenderSettings::Reset();
        SceneTest::TearDown();
    }

    std::unique_ptr<Window> window;
    RenderStats             stats; // of the last DrawFrame
};

} // namespace rr::test
