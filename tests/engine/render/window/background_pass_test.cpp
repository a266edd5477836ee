// The background pass in a real window (Xvfb under `make test`): drawing the sky, the ground and
// the roads painted into it with no depth test, and the roads' depth only where something lies
// behind them, gives the picture of the depth written everywhere: what is sunk below a road stays
// hidden under it, whether it is opaque, see-through or a puff of particles, reaches behind the
// camera or is seen past a road's side. Under a near-opaque interface panel it is left out.
#include "engine/camera/camera.h"
#include "engine/platform/window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/draw_list.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace rr {
namespace {

constexpr int kW = 540, kH = 960;

class BackgroundPassTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        OpenWindow(kW, kH);
    }
    // A frame drawn with the ground's depth written everywhere (false) or only where needed.
    FrameImage Draw(bool whereNeeded, bool aroundInterface = true) {
        window->renderer()->SetGroundDepthWhereNeeded(whereNeeded);
        window->renderer()->SetBackgroundAroundInterface(aroundInterface);
        return DrawFrame();
    }
};

struct Thing {
    Vec3 pos, scale;
    bool transparent = false;
};
struct Case {
    const char*        name;
    Vec3               camera;     // looking 15° down along +z
    float              roadX;      // one road along z, 2.5 wide, its top 0.01 below the ground's
    std::vector<Thing> things;     // red boxes
    Vec3               puffs{-99}; // a still red puff here (none when far off)
    bool               behind;     // something lies behind the road: its depth is written somewhere
};

TEST_F(BackgroundPassTest, RoadDepthOnlyWhereNeededGivesThePictureOfDepthEverywhere) {
    const Case cases[] = {
        {"nothing below the road: boxes standing on it", {0, 4, -10}, 0, {{{0, 0.5f, 5}, Vec3(1)}}, Vec3(-99), false},
        {"a box sunk below the road", {0, 4, -10}, 0, {{{0, -0.3f, 4}, {0.8f, 0.5f, 0.8f}}}, Vec3(-99), true},
        {"a box half sunk into the road, and a kerb along its edge under the camera",
         {0, 4, -10},
         0,
         {{{0.5f, 0.2f, 6}, {1.0f, 0.5f, 1.0f}}, {{1.3f, 0.0f, 30}, {0.14f, 0.06f, 100}}},
         Vec3(-99),
         true},
        {"a see-through box sunk halfway",
         {0, 4, -10},
         0,
         {{{-0.4f, 0, 3}, {0.8f, 0.6f, 0.8f}, true}},
         Vec3(-99),
         true},
        {"a puff straddling the road", {0, 4, -10}, 0, {}, {0.3f, 0.0f, 2}, true},
        {"a box in the road under its edge, seen through its side from off to the side",
         {-3, 2, -10},
         0,
         {{{-0.9f, -0.15f, 4}, {0.6f, 0.24f, 3}}},
         Vec3(-99),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleEmitter* puff = nullptr;
        LoadScene([&](Scene& s) {
            test::AddMainCamera(s, c.camera, {15.0f, 0.0f, 0.0f});
            test::AddLight(s, {50.0f, 20.0f, 0.0f});
            SceneObject* road = s.CreateObject("Road");
            road->transform()->SetPosition({c.roadX, -0.05f, 40});
            road->transform()->SetLocalScale({2.5f, 0.08f, 120});
            road->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.3f, 0.32f, 0.4f, 1));
            for (const Thing& t : c.things) {
                SceneObject* o = s.CreateObject("Red");
                o->transform()->SetPosition(t.pos);
                o->transform()->SetLocalScale(t.scale);
                auto* r        = o->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.95f, 0.1f, 0.1f, 1));
                r->castShadow  = false;
                r->transparent = t.transparent;
                if (t.transparent) r->color.a = 0.6f;
            }
            if (c.puffs.x > -90.0f) {
                SceneObject* o = s.CreateObject("Puff");
                o->transform()->SetPosition(c.puffs);
                puff = o->AddComponent<ParticleEmitter>();
                test::MakeStill(*puff);
                puff->startColor = puff->endColor = Vec4(0.95f, 0.1f, 0.1f, 1);
                puff->startSize = puff->endSize = 0.8f;
            }
        });
        RenderSettings& rs = RenderSettings::Current();
        rs.groundPlane     = true;
        rs.fog = true, rs.fogStart = 15.0f, rs.fogEnd = 70.0f;
        if (puff) puff->Burst(1);
        const FrameImage everywhere = Draw(false);
        const FrameImage needed     = Draw(true);
        EXPECT_EQ(stats.painted, 1) << "the road is painted into the ground";
        EXPECT_EQ(stats.groundDepthPixels > 0.0, c.behind);
        EXPECT_LT(test::PixelsOff(needed, everywhere, 3), 40);
        EXPECT_LT(test::PixelsOff(needed, everywhere, 16), 20); // the odd pixel along an edge
    }
}

// Under a panel that lets almost nothing through, neither the scene nor the background is drawn:
// the picture is the one drawn with the background everywhere, to the 1/128 of it the panel lets
// through; under a see-through panel the background is drawn, and so is it without a panel.
TEST_F(BackgroundPassTest, BackgroundIsLeftOutUnderAPanelThatHidesTheScene) {
    LoadScene([&](Scene& s) {
        test::AddMainCamera(s, {0.0f, 4.0f, -10.0f}, {15.0f, 0.0f, 0.0f});
        SceneObject* road = s.CreateObject("Road");
        road->transform()->SetPosition({0.0f, -0.05f, 40});
        road->transform()->SetLocalScale({2.5f, 0.08f, 120});
        road->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.3f, 0.32f, 0.4f, 1));
    });
    RenderSettings::Current().groundPlane = true;
    // Panels side by side count as one (a board is many panels): the background is left out
    // under more than either covers.
    const struct Case {
        const char*       name;
        float             alpha;       // the panels'
        std::vector<Vec4> panels;      // x0, y0, x1, y1
        double            leftOutOver; // pixels; -1: none left out
    } cases[] = {
        {"a near-opaque panel", 0.995f, {{40.5f, 200.25f, 500, 700}}, 0},
        {"two near-opaque panels side by side", 0.995f, {{40, 200, 270, 700}, {270, 200, 500, 700}}, 230.0 * 500},
        {"a see-through panel", 0.5f, {{40.5f, 200.25f, 500, 700}}, -1},
        {"no panel", 0.0f, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiDrawList ui;
        for (const Vec4& r : c.panels) {
            UiDrawCmd panel;
            panel.min = {r.x, r.y}, panel.max = {r.z, r.w}, panel.sprite = "white";
            panel.color = {0.2f, 0.3f, 0.7f, c.alpha};
            ui.cmds.push_back(panel);
        }
        window->renderer()->SetUiDrawList(&ui);
        const FrameImage whole = Draw(true, false);
        // Frames of another colour before, so that a pixel left undrawn shows.
        RenderSettings::Current().skyGradient = false;
        Camera::main()->backgroundColor       = {1, 0, 1, 1};
        for (int i = 0; i < 2; ++i) Draw(true, true);
        RenderSettings::Current().skyGradient = true;
        const FrameImage around               = Draw(true, true);
        if (c.leftOutOver >= 0.0) EXPECT_GT(stats.backgroundLeftOutPixels, c.leftOutOver);
        else EXPECT_EQ(stats.backgroundLeftOutPixels, 0.0);
        EXPECT_LE(test::WorstDifference(whole, around).worst, c.leftOutOver >= 0.0 ? 2 : 0);
        window->renderer()->SetUiDrawList(nullptr);
    }
}

} // namespace
} // namespace rr
