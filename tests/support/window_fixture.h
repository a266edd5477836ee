#pragma once
// A scene test with a real window (Xvfb under `make test`): OpenWindow in SetUp, and a TearDown
// that leaves nothing of the window, its interface list, ImGui or the render settings behind for
// the next test.
#include "engine/platform/window.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rr::test {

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
