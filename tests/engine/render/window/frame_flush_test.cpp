// The frame handed to the driver after the background pass (Renderer::SetFlushAfterBackground) in a
// real window (Xvfb under `make test`): the frame drawn in two parts is the frame drawn whole,
// under a small interface (where the early flush happens) and a large one (where it does not).
#include "engine/camera/camera.h"
#include "engine/platform/window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/draw_list.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace rr {
namespace {

constexpr int kW = 270, kH = 480;

class FrameFlushTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        RenderSettings::Current().groundPlane = true;
        OpenWindow(kW, kH);
        if (HasFatalFailure()) return;
        LoadScene([](Scene& s) {
            test::AddMainCamera(s, {0.0f, 4.0f, -10.0f}, {15.0f, 0.0f, 0.0f});
            for (int i = 0; i < 6; ++i) {
                SceneObject* box = s.CreateObject("Box");
                box->transform()->SetPosition(
                    {static_cast<float>(i % 3) * 2.5f - 2.5f, 0.8f, 2.0f + static_cast<float>(i / 3) * 4.0f});
                MeshRenderer* r =
                    box->AddComponent<MeshRenderer>(i % 2 ? Mesh::RoundedBox() : Mesh::Box(),
                                                    Vec4(0.2f + 0.15f * static_cast<float>(i), 0.6f, 0.3f, 1));
                r->castShadow = true;
                if (i == 4) r->transparent = true, r->color.a = 0.5f;
            }
        });
    }
    FrameImage Draw(bool flushEarly) {
        window->renderer()->SetFlushAfterBackground(flushEarly);
        return DrawFrame();
    }
};

UiDrawCmd Plain(Vec2 lo, Vec2 hi, Vec4 color) {
    UiDrawCmd c;
    c.min = lo, c.max = hi, c.sprite = "white", c.color = color;
    return c;
}

TEST_F(FrameFlushTest, FrameInTwoPartsIsTheFrameWhole) {
    struct Case {
        const char* name;
        UiDrawList  ui;
        bool        flushes; // the interface covers under half the screen
    };
    UiDrawCmd label;
    label.kind = UiDrawCmd::Kind::Text, label.min = {10, 420}, label.max = {260, 470}, label.text = "1250",
    label.fontSize = 40;
    Case cases[]   = {
          {"a small interface", UiDrawList{{label, Plain({10, 10}, {120, 60}, {1, 0.8f, 0.2f, 0.9f})}}, true},
          // (short of the top: a shade over the whole screen would go into the scene)
          {"a large interface", UiDrawList{{Plain({0, 0}, {kW, kH - 40}, {0, 0, 0.2f, 0.6f}), label}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->renderer()->SetUiDrawList(&c.ui);
        Draw(true); // glyphs rasterised, buffers at their size
        const FrameImage whole = Draw(false), parts = Draw(true);
        EXPECT_EQ(window->renderer()->stats().uiPixels < 0.5 * kW * kH, c.flushes);
        ASSERT_EQ(parts.rgba.size(), whole.rgba.size());
        size_t differ = 0;
        for (size_t i = 0; i < parts.rgba.size(); ++i) differ += parts.rgba[i] != whole.rgba[i];
        EXPECT_EQ(differ, 0u);
    }
}

} // namespace
} // namespace rr
