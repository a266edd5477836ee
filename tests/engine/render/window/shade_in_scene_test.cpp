// A see-through shade over the whole screen at the bottom of the interface (the result screens')
// folded into the scene's colours gives the picture it gives blended over the scene: over the
// sky, the fogged ground, a painted road, opaque and see-through meshes, a blob shadow and
// blended and additive particles. Any other bottom quad is blended as before.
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

namespace rr {
namespace {

// Draws one small portrait scene twice for each list of interface quads, first with folding of the
// shade switched off and then on, and compares the two pictures. The fixture builds the scene and
// its fog once, and its draw helper sets the renderer's switch before asking for a frame. The
// frame's stats tell separately whether a fold took place, since equal pictures alone would not
// show it.
constexpr int kW = 360, kH = 640;

class ShadeInSceneTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        OpenWindow(kW, kH);
        // A fatal assertion in OpenWindow leaves only that function, so without this check the
        // setup would go on to load a scene with no window.
        if (HasFatalFailure()) return;
        LoadScene([&](Scene& s) {
            test::AddMainCamera(s, {0.0f, 4.0f, -10.0f}, {15.0f, 0.0f, 0.0f});
            test::AddLight(s, {50.0f, 20.0f, 0.0f});
            SceneObject* road = s.CreateObject("Road");
            road->transform()->SetPosition({0.0f, -0.05f, 40.0f});
            road->transform()->SetLocalScale({2.5f, 0.08f, 120.0f});
            road->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.3f, 0.32f, 0.4f, 1.0f));
            auto box = [&](Vec3 at, Vec4 color, bool transparent) {
                SceneObject* o = s.CreateObject("Box");
                o->transform()->SetPosition(at);
                o->transform()->SetLocalScale(Vec3(1.5f));
                auto* r        = o->AddComponent<MeshRenderer>(Mesh::Box(), color);
                r->castShadow  = !transparent;
                r->transparent = transparent;
            };
            // About 12.5 units from the camera at z -10, nearer than the fog's start at 15; the
            // next box is about 40 away, between start and end.
            box({-2.0f, 1.2f, 2.0f}, Vec4(0.95f, 0.2f, 0.1f, 1.0f), false);
            box({2.0f, 0.75f, 30.0f}, Vec4(0.1f, 0.8f, 0.3f, 1.0f), false); // in the fog
            box({0.5f, 1.0f, 0.0f}, Vec4(0.2f, 0.4f, 1.0f, 0.5f), true);
            // One emitter for each blend mode, because a fold has to treat them differently: under
            // a shade of opacity 0.84 an additive puff may only be scaled by 0.16, while an
            // alpha-blended one must also take on the shade's colour.
            for (ParticleBlend blend : {ParticleBlend::Alpha, ParticleBlend::Additive}) {
                SceneObject* o = s.CreateObject("Puff");
                o->transform()->SetPosition({blend == ParticleBlend::Alpha ? -1.0f : 1.5f, 2.5f, 1.0f});
                ParticleEmitter* p = o->AddComponent<ParticleEmitter>();
                test::MakeStill(*p);
                p->startColor = p->endColor = Vec4(1.0f, 0.7f, 0.2f, 0.8f);
                p->startSize = p->endSize = 1.5f;
                p->blend                  = blend;
                puffs.push_back(p);
            }
        });
        RenderSettings& rs = RenderSettings::Current();
        rs.groundPlane     = true;
        rs.fog = true, rs.fogStart = 15.0f, rs.fogEnd = 70.0f;
        for (ParticleEmitter* p : puffs) p->Burst(1);
    }
    FrameImage Draw(bool shadeInScene) {
        window->renderer()->SetShadeInScene(shadeInScene);
        return DrawFrame();
    }
    std::vector<ParticleEmitter*> puffs;
};

UiDrawCmd Quad(Vec2 lo, Vec2 hi, Vec4 color) {
    UiDrawCmd c;
    c.min = lo, c.max = hi, c.sprite = "white", c.color = color;
    return c;
}

TEST_F(ShadeInSceneTest, TheShadeFoldedIntoTheSceneGivesThePictureItGivesBlendedOverIt) {
    const Vec2 screen(kW, kH);
    // The shade lets 16% of the scene through: a red of 1.0 blends to 0.04 * 0.84 + 1.0 * 0.16,
    // about 0.19.
    const Vec4 shade(0.04f, 0.05f, 0.14f, 0.84f), board(0.12f, 0.16f, 0.36f, 1.0f);
    // A fold is expected when the shade is the first command, covers the window and has an alpha
    // below 1. The last three cases each break one of these; the first of them ends at 630 of 640
    // rows.
    const struct Case {
        const char*            name;
        std::vector<UiDrawCmd> cmds;
        bool                   folded;
    } cases[] = {
        {"the result screens' shade, a board on it",
         {Quad({0, 0}, screen, shade), Quad({40, 200}, {320, 440}, board)},
         true},
        {"a light reddish shade", {Quad({0, 0}, screen, {0.8f, 0.2f, 0.1f, 0.3f})}, true},
        {"a shade reaching past the screen", {Quad({-20, -20}, screen + Vec2(20), shade)}, true},
        {"a shade short of the screen's edge", {Quad({0, 0}, screen - Vec2(0, 10), shade)}, false},
        {"a quad under the shade", {Quad({10, 10}, {100, 100}, {1, 1, 1, 0.5f}), Quad({0, 0}, screen, shade)}, false},
        {"a shade that hides the scene", {Quad({0, 0}, screen, {0.04f, 0.05f, 0.14f, 1.0f})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiDrawList list;
        list.cmds = c.cmds;
        window->renderer()->SetUiDrawList(&list);
        const FrameImage blended = Draw(false);
        // Fatal, because a reference picture that was itself folded would make the comparison
        // below prove nothing.
        ASSERT_EQ(stats.shadeInScene, 0);
        const FrameImage folded = Draw(true);
        EXPECT_EQ(stats.shadeInScene, c.folded ? 1 : 0);
        const test::FrameDifference d = test::WorstDifference(folded, blended);
        EXPECT_LE(d.worst, 2) << "one rounding instead of two; at x " << d.x(kW) << ", y from the top " << d.y(kW);
    }
    // The last list was local to the loop body, so the renderer must not keep its address.
    window->renderer()->SetUiDrawList(nullptr);
}

} // namespace
} // namespace rr
