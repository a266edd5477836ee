// The particle pass in a real window (Xvfb under `make test`): soft round puffs drawn on quads that
// reach only as far as their opacity shows (Renderer::SetParticlesTrimmed) give the picture of
// quads reaching to their edge.
#include "engine/camera/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/draw_list.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

namespace rr {
namespace {

constexpr int kW = 540, kH = 960;

class ParticlePassTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        OpenWindow(kW, kH);
    }
    FrameImage Draw(bool trimmed) {
        window->renderer()->SetParticlesTrimmed(trimmed);
        return DrawFrame();
    }
};

// Rows of puffs, near to far into the fog, from faint (a few 255ths) to opaque, alpha-blended and
// additive, over the sky, the ground and boxes, some stacked; and the same under a result
// screen's shade folded into the scene (additive ones capped at its white).
TEST_F(ParticlePassTest, TrimmedPuffsDrawTheSamePicture) {
    LoadScene([](Scene& s) {
        test::AddMainCamera(s, {0.0f, 3.0f, -8.0f}, {10.0f, 0.0f, 0.0f});
        test::AddLight(s, {40.0f, 30.0f, 0.0f});
        const float alphas[] = {0.004f, 0.02f, 0.08f, 0.3f, 0.7f, 1.0f};
        for (int row = 0; row < 5; ++row) {
            const float  z   = static_cast<float>(row * row) * 6.0f;
            SceneObject* box = s.CreateObject("Box");
            box->transform()->SetPosition({0.0f, 0.8f, z + 1.0f});
            box->transform()->SetLocalScale({6.0f, 1.6f, 0.5f});
            box->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.3f, 0.5f, 0.8f, 1));
            for (int k = 0; k < 6; ++k) {
                SceneObject* fx = s.CreateObject("Puff");
                fx->transform()->SetPosition(
                    {(static_cast<float>(k) - 2.5f) * (1.2f + 0.6f * static_cast<float>(row)), 1.5f, z});
                auto* e = fx->AddComponent<ParticleEmitter>();
                test::MakeStill(*e);
                e->blend     = (row + k) % 2 ? ParticleBlend::Additive : ParticleBlend::Alpha;
                e->startSize = e->endSize = 1.0f + 0.8f * static_cast<float>(row);
                e->startColor = e->endColor = Vec4(0.95f, 0.55f + 0.05f * static_cast<float>(k), 0.2f, alphas[k]);
                e->radius                   = 0.2f; // a cluster, stacked
            }
        }
    });
    RenderSettings::Current().fogStart = 10.0f, RenderSettings::Current().fogEnd = 90.0f;
    for (ParticleEmitter* e : ParticleEmitter::All()) e->Burst(3);
    for (bool shade : {false, true}) {
        SCOPED_TRACE(shade ? "under a shade" : "no shade");
        UiDrawList ui;
        if (shade) {
            UiDrawCmd quad;
            quad.min = {0, 0}, quad.max = {kW, kH}, quad.sprite = "white", quad.color = {0.05f, 0.05f, 0.1f, 0.84f};
            ui.cmds.push_back(quad);
        }
        window->renderer()->SetUiDrawList(&ui);
        const FrameImage whole       = Draw(false);
        const double     wholePixels = stats.particlePixels;
        const FrameImage trimmed     = Draw(true);
        EXPECT_EQ(stats.shadeInScene, shade ? 1 : 0);
        EXPECT_LT(stats.particlePixels, wholePixels * 0.9);
        const test::FrameDifference off = test::WorstDifference(whole, trimmed);
        EXPECT_EQ(off.worst, 0) << "at " << off.x(kW) << ", " << off.y(kW) << ", " << test::PixelsOff(whole, trimmed, 0)
                                << " pixels off";
        window->renderer()->SetUiDrawList(nullptr);
    }
}

} // namespace
} // namespace rr
