// What cannot show is not sent (Renderer::SetLeaveOutUnseen), in a real window (Xvfb under `make
// test`): meshes, blob shadows and particles wholly behind an interface panel that hides the
// scene, and meshes in view by their bounding sphere but off the screen by their box. The frame is
// the one drawn with all of them sent.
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

class LeaveOutUnseenTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        OpenWindow(kW, kH);
        LoadScene([](Scene& s) {
            test::AddMainCamera(s, {0.0f, 4.0f, -10.0f}, {15.0f, 0.0f, 0.0f});
            test::AddLight(s, {40.0f, 30.0f, 0.0f});
            // A grid of boxes and spheres with blob shadows, and puffs of both kinds among them:
            // some wholly behind the panel below, some across its edges, some clear of it.
            for (int row = 0; row < 6; ++row)
                for (int col = 0; col < 7; ++col) {
                    const Vec3   at(static_cast<float>(col - 3) * 1.6f, 0.5f, static_cast<float>(row) * 3.0f);
                    SceneObject* o = s.CreateObject("Thing");
                    o->transform()->SetPosition(at);
                    o->transform()->SetLocalScale(Vec3(0.7f));
                    auto* r =
                        o->AddComponent<MeshRenderer>((row + col) % 2 ? Mesh::Box() : Mesh::Sphere(),
                                                      Vec4(0.9f, 0.4f + 0.08f * static_cast<float>(col), 0.3f, 1));
                    r->castShadow   = true;
                    SceneObject* fx = s.CreateObject("Puff");
                    fx->transform()->SetPosition(at + Vec3(0.6f, 1.0f, 0.0f));
                    auto* e = fx->AddComponent<ParticleEmitter>();
                    test::MakeStill(*e);
                    e->blend     = (row + col) % 3 ? ParticleBlend::Alpha : ParticleBlend::Additive;
                    e->startSize = e->endSize = 0.8f;
                    e->startColor = e->endColor = Vec4(0.3f, 0.8f, 0.9f, 0.6f);
                }
            // A long bar whose bounding sphere reaches into the view while the bar lies off its left.
            SceneObject* bar = s.CreateObject("Bar");
            bar->transform()->SetPosition({-16.0f, 0.5f, 4.0f});
            bar->transform()->SetEulerAngles({0.0f, 60.0f, 0.0f});
            bar->transform()->SetLocalScale({30.0f, 0.3f, 0.3f});
            bar->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.2f, 0.9f, 0.2f, 1));
        });
        for (ParticleEmitter* e : ParticleEmitter::All()) e->Burst(4);
    }
    // A frame drawn after frames of nothing but magenta, so that a pixel it leaves undrawn shows.
    FrameImage Draw(bool leaveOut) {
        RenderSettings::Current().skyGradient = false;
        const Vec4 background                 = Camera::main()->backgroundColor;
        Camera::main()->backgroundColor       = {1, 0, 1, 1};
        for (RenderPass pass : {RenderPass::Opaque, RenderPass::Shadows, RenderPass::Particles})
            window->renderer()->SetPassEnabled(pass, false);
        for (int i = 0; i < 3; ++i) DrawFrame();
        for (RenderPass pass : {RenderPass::Opaque, RenderPass::Shadows, RenderPass::Particles})
            window->renderer()->SetPassEnabled(pass, true);
        RenderSettings::Current().skyGradient = true;
        Camera::main()->backgroundColor       = background;
        window->renderer()->SetLeaveOutUnseen(leaveOut);
        return DrawFrame();
    }
};

TEST_F(LeaveOutUnseenTest, WhatIsLeftOutCouldNotShow) {
    const struct Case {
        const char* name;
        float       alpha; // the panel's (none at 0)
        bool        hides; // it lets at most 1/128 of the scene through
    } cases[] = {
        {"a near-opaque panel", 0.995f, true},
        {"a see-through panel", 0.6f, false},
        {"no panel", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiDrawList ui;
        if (c.alpha > 0.0f) {
            UiDrawCmd panel;
            panel.min = {120.5f, 430.25f}, panel.max = {420, 560}, panel.sprite = "white";
            panel.color = {0.2f, 0.3f, 0.7f, c.alpha};
            ui.cmds.push_back(panel);
        }
        window->renderer()->SetUiDrawList(&ui);
        const FrameImage            all     = Draw(false);
        const RenderStats           sentAll = stats;
        const FrameImage            some    = Draw(true);
        const test::FrameDifference off     = test::WorstDifference(all, some);
        EXPECT_EQ(off.worst, 0) << "at " << off.x(kW) << ", " << off.y(kW);
        EXPECT_EQ(sentAll.meshesBehindUi + sentAll.particlesBehindUi + sentAll.shadowsBehindUi, 0);
        if (c.hides) {
            EXPECT_GT(stats.meshesBehindUi, 3);
            EXPECT_GT(stats.shadowsBehindUi, 3);
            EXPECT_GE(stats.particlesBehindUi, 4); // a puff
            EXPECT_LT(stats.meshInstances, sentAll.meshInstances);
        } else {
            EXPECT_EQ(stats.meshesBehindUi + stats.particlesBehindUi + stats.shadowsBehindUi, 0);
        }
        // Some of the things stand across the panel's edges and are drawn.
        EXPECT_GT(stats.meshInstances, 10);
        EXPECT_EQ(stats.culled, sentAll.culled + 1); // the bar
        EXPECT_EQ(stats.particles + stats.particlesBehindUi, sentAll.particles);
        window->renderer()->SetUiDrawList(nullptr);
    }
}

} // namespace
} // namespace rr
