// Renders small known scenes in a real window (Xvfb under `make test`) and checks colours at
// known places. Tolerant of rasterisation: each check reads a small neighbourhood and compares
// hues or brightness, never exact values.
#include "app/run_window.h"
#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/platform/window.h"
#include "engine/render/gui.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/ui.h"
#include "tests/support/window_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

// Under the sanitizers: the X, D-Bus and Mesa libraries keep allocations alive to the end of the
// process by design; leak checks belong to the headless tests, memory errors are still caught here.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace rr {
namespace {

constexpr int kW = 540, kH = 960;

// The mean colour of the 5×5 pixels around a point (bottom-left origin).
Vec4 Around(const FrameImage& img, Vec2 p) {
    Vec4 sum(0.0f);
    int  n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            sum += img.At(x, y);
            ++n;
        }
    return n ? sum / static_cast<float>(n) : Vec4(0.0f);
}
float Brightness(Vec4 c) { return (c.r + c.g + c.b) / 3.0f; }
// The channel `k` clearly leads the other two.
bool Dominant(Vec4 c, int k, float margin = 0.15f) {
    for (int j = 0; j < 3; ++j)
        if (j != k && c[k] < c[j] + margin) return false;
    return true;
}
std::string Show(Vec4 c) {
    char b[64];
    std::snprintf(b, sizeof b, "(%.2f %.2f %.2f)", static_cast<double>(c.r), static_cast<double>(c.g),
                  static_cast<double>(c.b));
    return b;
}
std::string OutPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

class RenderWindowTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        RenderSettings::Current().fog = false;
        OpenWindow(kW, kH);
        if (HasFatalFailure()) return;
        ASSERT_EQ(window->drawableWidth(), kW);
        ASSERT_EQ(window->drawableHeight(), kH);
    }
    // Camera at (0, 4, -10) looking down 15° along +z.
    static Camera* AddCamera(Scene& s) {
        SceneObject* cam = s.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0.0f, 4.0f, -10.0f});
        cam->transform()->SetEulerAngles({15.0f, 0.0f, 0.0f});
        return cam->AddComponent<Camera>();
    }
    static MeshRenderer* AddMesh(Scene& s, const char* name, MeshPtr mesh, Vec3 pos, Vec4 color,
                                 Vec3 scale = Vec3(1.0f)) {
        SceneObject* o = s.CreateObject(name);
        o->transform()->SetPosition(pos);
        o->transform()->SetLocalScale(scale);
        return o->AddComponent<MeshRenderer>(std::move(mesh), color);
    }
    Vec2 ScreenOf(Vec3 world) const {
        Vec3 p = Camera::main()->WorldToScreenPoint(world);
        return Vec2(p.x, p.y);
    }
};

// Boxes of known colours land where the camera maths says, on the correct side (the view is
// left-handed), lit on the faces that face the light, and a glass pane tints what is behind it.
TEST_F(RenderWindowTest, SceneColoursLandWhereTheCameraMathsSays) {
    LoadScene([](Scene& s) {
        AddCamera(s);
        test::AddLight(s, {50.0f, 20.0f, 0.0f});
        AddMesh(s, "Ground", Mesh::Plane(), {0, 0, 10}, {0.9f, 0.9f, 0.9f, 1}, {40, 1, 60});
        AddMesh(s, "Red", Mesh::Box(), {-2.5f, 1, 2}, {0.9f, 0.1f, 0.1f, 1});
        AddMesh(s, "Green", Mesh::RoundedBox(), {2.5f, 1, 2}, {0.1f, 0.85f, 0.1f, 1});
        AddMesh(s, "Blue", Mesh::Sphere(), {0, 1, 2}, {0.1f, 0.2f, 0.95f, 1}, Vec3(1.5f));
        AddMesh(s, "Hidden", Mesh::Box(), {0, 1, -30}, {1, 1, 0, 1}); // behind the camera
        // A glass pane in front of a yellow cylinder.
        AddMesh(s, "Yellow", Mesh::Cylinder(), {0, 3.2f, 4}, {0.95f, 0.85f, 0.1f, 1}, {1, 1, 1});
        MeshRenderer* glass =
            AddMesh(s, "Glass", Mesh::Box(), {0, 3.2f, 2.5f}, {0.2f, 0.4f, 1.0f, 0.5f}, {2, 1.5f, 0.1f});
        glass->transparent = true;
        // Switched off: must not be drawn.
        AddMesh(s, "Off", Mesh::Box(), {-2.5f, 1, 1}, {1, 0, 1, 1}, Vec3(1.2f))->SetEnabled(false);
    });
    FrameImage  img = DrawFrame();
    std::string err;
    ASSERT_TRUE(img.SavePng(OutPath("ramrun_scene.png"), err)) << err;

    Vec2 red = ScreenOf({-2.5f, 1, 2}), green = ScreenOf({2.5f, 1, 2}), blue = ScreenOf({0, 1, 2});
    EXPECT_LT(red.x, kW / 2.0f); // -x is the left of the screen
    EXPECT_GT(green.x, kW / 2.0f);
    EXPECT_TRUE(Dominant(Around(img, red), 0)) << Show(Around(img, red));
    EXPECT_TRUE(Dominant(Around(img, green), 1)) << Show(Around(img, green));
    EXPECT_TRUE(Dominant(Around(img, blue), 2)) << Show(Around(img, blue));

    // The sphere's face toward the camera is what is drawn (with wrong culling its inside shows,
    // whose normals point away and read dark): the light comes from behind the camera's side.
    EXPECT_GT(Brightness(Around(img, blue)), 0.3f);

    // Glass: the yellow seen through blue glass is less yellow than the unglazed top of it.
    Vec4 through = Around(img, ScreenOf({0, 3.2f, 2.45f}));
    EXPECT_GT(through.b, 0.3f) << Show(through);
    EXPECT_GT(through.r, 0.3f) << Show(through);

    // Sky gradient: the top of the screen is bluer than red.
    Vec4 sky = Around(img, {kW / 2.0f, kH - 5.0f});
    EXPECT_GT(sky.b, sky.r + 0.2f) << Show(sky);

    // Everything switched on but the box behind the camera is drawn; that one is left out.
    EXPECT_EQ(window->renderer()->stats().meshInstances, 6);
    EXPECT_EQ(window->renderer()->stats().culled, 1);
}

// A box flagged for a blob shadow darkens the ground right below it, and only there.
TEST_F(RenderWindowTest, BlobShadowDarkensTheGroundBelow) {
    LoadScene([](Scene& s) {
        AddCamera(s);
        AddMesh(s, "Ground", Mesh::Plane(), {0, 0, 10}, {0.9f, 0.9f, 0.9f, 1}, {40, 1, 60});
        AddMesh(s, "Floating", Mesh::Box(), {0, 1.2f, 6}, {0.8f, 0.3f, 0.1f, 1}, Vec3(0.8f))->castShadow = true;
        AddMesh(s, "NoShadow", Mesh::Box(), {3, 1.2f, 6}, {0.8f, 0.3f, 0.1f, 1}, Vec3(0.8f));
        // Far scenery fades into the fog.
        for (int i = 0; i < 8; ++i)
            AddMesh(s, "Far", Mesh::Cone(),
                    {-6.0f + 4.0f * static_cast<float>(i % 4), 1.5f, 40.0f + 25.0f * static_cast<float>(i / 4)},
                    {0.2f, 0.5f, 0.25f, 1}, {3, 3, 3});
    });
    RenderSettings::Current().fog = true;
    FrameImage  img               = DrawFrame();
    std::string err;
    ASSERT_TRUE(img.SavePng(OutPath("ramrun_shadow.png"), err)) << err;
    // Look just in front of the box, where the shadow disc (radius ~0.45) is not hidden by it.
    Vec4 shaded = Around(img, ScreenOf({0, 0, 5.75f}));
    Vec4 plain  = Around(img, ScreenOf({3, 0, 5.75f}));
    Vec4 open   = Around(img, ScreenOf({-3, 0, 5.75f}));
    EXPECT_LT(Brightness(shaded), Brightness(plain) - 0.1f) << Show(shaded) << " vs " << Show(plain);
    EXPECT_NEAR(Brightness(plain), Brightness(open), 0.05f);
}

// The endless ground: lit ground colour near the camera, fading into the fog toward the horizon,
// with the sky above; meshes and blob shadows draw over it.
TEST_F(RenderWindowTest, EndlessGroundFadesIntoTheFogAndMeshesStandOnIt) {
    LoadScene([](Scene& s) {
        AddCamera(s);
        AddMesh(s, "Box", Mesh::Box(), {0, 0.5f, 4}, {0.1f, 0.2f, 0.95f, 1});
        AddMesh(s, "Floating", Mesh::Box(), {3, 1.2f, 6}, {0.8f, 0.8f, 0.8f, 1}, Vec3(0.8f))->castShadow = true;
        // Fog on a long road (worked out per pixel) and on a small box far away (per vertex).
        AddMesh(s, "Road", Mesh::Box(), {-1.5f, 0.0f, 100}, {0.1f, 0.1f, 0.1f, 1}, {1.0f, 0.02f, 200});
        AddMesh(s, "FarBox", Mesh::Box(), {3, 1, 90}, {0.1f, 0.1f, 0.1f, 1}, Vec3(2.0f));
    });
    RenderSettings& rs = RenderSettings::Current();
    rs.groundPlane     = true;
    rs.groundColor     = {0.9f, 0.15f, 0.1f};
    rs.fog = true, rs.fogStart = 20.0f, rs.fogEnd = 60.0f;
    FrameImage  img = DrawFrame();
    std::string err;
    ASSERT_TRUE(img.SavePng(OutPath("ramrun_ground.png"), err)) << err;

    Vec4 near = Around(img, ScreenOf({-3, 0, 2}));
    EXPECT_TRUE(Dominant(near, 0)) << Show(near);
    // Beyond the fog's end the ground is the fog colour.
    Vec4 far = Around(img, ScreenOf({0, 0, 120}));
    EXPECT_NEAR(far.r, rs.fogColor.r, 0.06f) << Show(far);
    EXPECT_NEAR(far.b, rs.fogColor.b, 0.06f) << Show(far);
    Vec4 sky = Around(img, {kW / 2.0f, kH - 5.0f});
    EXPECT_GT(sky.b, sky.r + 0.2f) << Show(sky);
    EXPECT_TRUE(Dominant(Around(img, ScreenOf({0, 0.5f, 3.5f})), 2));
    // The dark road is dark near the camera, fog beyond the fog's end; so is the far box.
    EXPECT_LT(Brightness(Around(img, ScreenOf({-1.5f, 0.01f, 2}))), 0.2f);
    Vec4 farRoad = Around(img, ScreenOf({-1.5f, 0.01f, 80})), farBox = Around(img, ScreenOf({3, 1, 89}));
    EXPECT_NEAR(Brightness(farRoad), Brightness(Vec4(rs.fogColor, 1)), 0.06f) << Show(farRoad);
    EXPECT_NEAR(Brightness(farBox), Brightness(Vec4(rs.fogColor, 1)), 0.06f) << Show(farBox);
    Vec4 shaded = Around(img, ScreenOf({3, 0, 5.75f}));
    Vec4 plain  = Around(img, ScreenOf({-3, 0, 5.75f}));
    EXPECT_LT(Brightness(shaded), Brightness(plain) - 0.05f) << Show(shaded) << " vs " << Show(plain);

    // From below the ground there is none: the sky fades to the fog colour.
    Camera::main()->transform()->SetPosition({0.0f, -1.0f, -10.0f});
    Vec4 under = Around(DrawFrame(), {kW / 2.0f, 20.0f});
    EXPECT_FALSE(Dominant(under, 0)) << Show(under);
}

// Roads lying flat on the endless ground are painted into it by the background pass: the frame
// must look as it does with them drawn as meshes (but for rounding along their edges and in the
// fog's gradient) — lit, fogged, their sides that face the camera, hiding what lies below them,
// under what stands on them — whether they reach behind the camera, off the screen's side, turn
// about their up axis or the view rolls. Roads that overlap on screen are drawn as meshes.
TEST_F(RenderWindowTest, RoadsPaintedIntoTheGroundLookAsDrawnAsMeshes) {
    struct Road {
        MeshPtr mesh;
        Vec3    pos, scale;
        float   turn; // degrees about the up axis
    };
    const MeshPtr box = Mesh::Box(), plane = Mesh::Plane();
    const struct Case {
        const char*       name;
        std::vector<Road> roads;
        float             roll;
        Vec3              sunk; // a red box below the first road
        int               painted;
    } cases[] = {
        {"two lanes from behind the camera into the fog",
         {{box, {-1.2f, -0.04f, 60}, {2.0f, 0.08f, 160}, 0}, {box, {1.2f, -0.04f, 60}, {2.0f, 0.08f, 160}, 0}},
         0,
         {-1.2f, -0.4f, 3},
         2},
        {"a plane turned across the view, off the screen's side",
         {{plane, {1.5f, 0.0f, 12}, {3.0f, 1.0f, 40}, 25}},
         0,
         {1.5f, -0.4f, 12},
         1},
        {"a lane under a rolling view", {{box, {0.5f, -0.04f, 30}, {2.5f, 0.08f, 90}, -8}}, 1, {0, -0.4f, 4}, 1},
        {"crossing roads: drawn as meshes",
         {{box, {0, -0.04f, 20}, {2.0f, 0.08f, 60}, 0}, {box, {0, -0.03f, 8}, {30.0f, 0.06f, 2.0f}, 0}},
         0,
         {0, -0.4f, 4},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadScene([&](Scene& s) {
            AddCamera(s)->transform()->SetEulerAngles({15.0f, 0.0f, c.roll});
            test::AddLight(s, {50.0f, 20.0f, 0.0f});
            for (const Road& r : c.roads)
                AddMesh(s, "Road", r.mesh, r.pos, {0.3f, 0.32f, 0.4f, 1}, r.scale)
                    ->transform()
                    ->SetEulerAngles({0.0f, r.turn, 0.0f});
            AddMesh(s, "Standing", Mesh::Box(), {0.5f, 0.5f, 5}, {0.1f, 0.2f, 0.95f, 1});
            AddMesh(s, "Sunk", Mesh::Box(), c.sunk, {0.95f, 0.1f, 0.1f, 1}, {0.8f, 0.5f, 0.8f});
        });
        RenderSettings& rs = RenderSettings::Current();
        rs.groundPlane     = true;
        rs.fog = true, rs.fogStart = 15.0f, rs.fogEnd = 70.0f;
        window->renderer()->SetPaintFlatOnGround(false);
        const FrameImage meshes = DrawFrame();
        window->renderer()->SetPaintFlatOnGround(true);
        const FrameImage painted = DrawFrame();
        EXPECT_EQ(window->renderer()->stats().painted, c.painted);
        std::string       err;
        const std::string stem = OutPath("ramrun_painted_" + std::to_string(&c - cases));
        EXPECT_TRUE(painted.SavePng(stem + ".png", err) && meshes.SavePng(stem + "_meshes.png", err)) << err;
        EXPECT_LT(test::PixelsOff(painted, meshes, 3), kW * kH / 100);
        EXPECT_LT(test::PixelsOff(painted, meshes, 16), 100); // the odd pixel along an edge
    }
}

// Additive sparks show as bright points where the emitter is; the simulation ran in Update.
TEST_F(RenderWindowTest, ParticlesAreDrawnAtTheEmitter) {
    ParticleEmitter* emitter = nullptr;
    LoadScene([&](Scene& s) {
        Camera* cam          = AddCamera(s);
        cam->backgroundColor = {0, 0, 0, 1};
        SceneObject* fx      = s.CreateObject("Flame");
        fx->transform()->SetPosition({0, 2, 3});
        emitter = fx->AddComponent<ParticleEmitter>();
        emitter->ApplyFlame();
        emitter->rate = 200;
    });
    RenderSettings::Current().skyGradient = false;
    for (int i = 0; i < 20; ++i) DrawFrame();
    EXPECT_GT(emitter->particleCount(), 20);
    FrameImage img  = DrawFrame();
    Vec4       glow = Around(img, ScreenOf({0, 2.4f, 3}));
    Vec4       away = Around(img, {20.0f, 20.0f});
    EXPECT_GT(Brightness(glow), 0.25f) << Show(glow);
    EXPECT_LT(Brightness(away), 0.05f);
    EXPECT_GT(window->renderer()->stats().particles, 20);
}

// One still particle per case, each where the camera maths puts it: its shape on the screen (a
// round puff falls off to nothing at its edge; a spark stretches along its motion, also with the
// view mirrored left-handed) and the fog it is seen through (a blended puff half-way turns half to
// the fog colour, an additive one past the fog's end is not drawn at all).
struct StillParticle {
    const char*   name;
    Vec3          at;
    float         size;
    Vec4          color;
    ParticleBlend blend;
    ParticleShape shape;
    Vec3          velocity;
};
TEST_F(RenderWindowTest, ParticlesKeepTheirShapeAndTakeTheFog) {
    const StillParticle parts[] = {
        {"near red puff", {-2, 3, 5}, 2.0f, {1, 0, 0, 1}, ParticleBlend::Alpha, ParticleShape::Soft, {}},
        {"green spark moving right",
         {3, 3, 5},
         0.6f,
         {0, 1, 0, 1},
         ParticleBlend::Additive,
         ParticleShape::Spark,
         {10, 0, 0}},
        {"blue puff half-way into the fog",
         {3, 3, 31},
         3.0f,
         {0, 0, 1, 1},
         ParticleBlend::Alpha,
         ParticleShape::Soft,
         {}},
        {"yellow glow past the fog", {-3, 3, 75}, 4.0f, {1, 1, 0, 1}, ParticleBlend::Additive, ParticleShape::Soft, {}},
    };
    std::vector<ParticleEmitter*> emitters;
    LoadScene([&](Scene& s) {
        AddCamera(s)->backgroundColor = {0, 0, 0, 1};
        for (const StillParticle& c : parts) {
            SceneObject* o = s.CreateObject(c.name);
            o->transform()->SetPosition(c.at);
            ParticleEmitter* e = o->AddComponent<ParticleEmitter>();
            test::MakeStill(*e);
            e->direction  = glm::length(c.velocity) > 0 ? c.velocity : Vec3(0, 1, 0);
            e->speed      = glm::length(c.velocity);
            e->startColor = e->endColor = c.color;
            e->startSize = e->endSize = c.size;
            e->blend = c.blend, e->shape = c.shape;
            emitters.push_back(e);
        }
    });
    RenderSettings& rs = RenderSettings::Current();
    rs.skyGradient     = false;
    rs.fog = true, rs.fogStart = 20.0f, rs.fogEnd = 60.0f;
    for (ParticleEmitter* e : emitters) e->Burst(1);
    FrameImage  img = DrawFrame();
    std::string err;
    ASSERT_TRUE(img.SavePng(OutPath("ramrun_particles.png"), err)) << err;
    EXPECT_EQ(window->renderer()->stats().particles, 3) << "the one past the fog is left out";
    const Transform* cam   = Camera::main()->transform();
    const Vec3       right = cam->right(), up = cam->up();
    // The particle of case k as drawn, and the colour at `along` (right, up) half-sizes off it.
    auto at = [&](int k, Vec2 along) {
        const Particle& p = emitters[static_cast<size_t>(k)]->particles().at(0);
        return Around(img, ScreenOf(p.position + (right * along.x + up * along.y) * (0.5f * p.size)));
    };
    EXPECT_GT(at(0, {0, 0}).r, 0.9f) << Show(at(0, {0, 0}));
    EXPECT_NEAR(at(0, {0.4f, 0}).r, 0.7f, 0.1f) << Show(at(0, {0.4f, 0})); // (1 - 0.4²)²
    EXPECT_NEAR(at(0, {0, -0.4f}).r, 0.7f, 0.1f) << Show(at(0, {0, -0.4f}));
    EXPECT_LT(Brightness(at(0, {1.15f, 0})), 0.03f) << Show(at(0, {1.15f, 0}));
    // The spark at 10 units/s is 2.2 times as long as it is wide, along its motion.
    EXPECT_GT(at(1, {1.4f, 0}).g, 0.3f) << Show(at(1, {1.4f, 0}));
    EXPECT_GT(at(1, {-1.4f, 0}).g, 0.3f) << Show(at(1, {-1.4f, 0}));
    EXPECT_LT(Brightness(at(1, {0, 1.4f})), 0.03f) << Show(at(1, {0, 1.4f}));
    // Half-way into the fog: half blue, half the fog's colour.
    const Vec4 fogged = at(2, {0, 0}), half = glm::mix(Vec4(0, 0, 1, 1), Vec4(rs.fogColor, 1), 0.5f);
    EXPECT_NEAR(fogged.r, half.r, 0.08f) << Show(fogged);
    EXPECT_NEAR(fogged.g, half.g, 0.08f) << Show(fogged);
    EXPECT_LT(Brightness(at(3, {0, 0})), 0.03f) << Show(at(3, {0, 0}));
}

// Forty faint puffs on one spot stack forty deep: half of them are drawn, each more opaque, and
// the spot is as white as all forty would make it.
TEST_F(RenderWindowTest, ADeepCloudIsDrawnThinnedAndCoversTheSame) {
    ParticleEmitter* cloud = nullptr;
    LoadScene([&](Scene& s) {
        AddCamera(s)->backgroundColor = {0, 0, 0, 1};
        SceneObject* o                = s.CreateObject("Cloud");
        o->transform()->SetPosition({0, 3, 5});
        cloud          = o->AddComponent<ParticleEmitter>();
        cloud->looping = false, cloud->playOnAwake = false, cloud->rate = 0, cloud->radius = 0;
        cloud->speed = 0, cloud->speedJitter = 0, cloud->gravity = 0, cloud->lifetime = 100, cloud->lifetimeJitter = 0;
        cloud->startColor = cloud->endColor = {1, 1, 1, 0.05f};
        cloud->startSize = cloud->endSize = 2.0f;
    });
    RenderSettings::Current().skyGradient = false;
    cloud->Burst(40);
    const Vec4 spot = Around(DrawFrame(), ScreenOf(cloud->particles().at(0).position));
    EXPECT_NEAR(window->renderer()->stats().particles, 40.0f * kParticleLeastShare, 1.0f);
    EXPECT_NEAR(Brightness(spot), 1.0f - std::pow(0.95f, 40.0f), 0.04f) << Show(spot);
}

// The interface: rows are read the right way up, sprites fill as asked, nine-sliced corners stay
// round, text shows in its colour and honours colour tags, GUI labels go on top.
TEST_F(RenderWindowTest, InterfaceFillsSpritesAndText) {
    LoadScene([](Scene& s) { AddCamera(s)->backgroundColor = {0, 0, 0, 1}; });
    RenderSettings::Current().skyGradient = false;
    UiDrawList list;
    auto       sprite = [&](Vec2 lo, Vec2 hi, const char* name, Vec4 color) -> UiDrawCmd& {
        UiDrawCmd c;
        c.min = lo, c.max = hi, c.sprite = name, c.color = color;
        list.cmds.push_back(c);
        return list.cmds.back();
    };
    sprite({0, 0}, {40, 40}, "white", {1, 0, 0, 1});                         // bottom-left marker
    UiDrawCmd& half = sprite({100, 100}, {300, 200}, "white", {1, 1, 1, 1}); // half, from the left
    half.fill = FillMethod::Horizontal, half.fillAmount = 0.5f;
    UiDrawCmd& pie = sprite({350, 100}, {500, 250}, "circle", {0, 1, 0, 1}); // a quarter, clockwise from the top
    pie.fill = FillMethod::Radial360, pie.fillAmount = 0.25f;
    UiDrawCmd& up = sprite({100, 250}, {200, 400}, "white", {0, 0, 1, 1}); // 30 % from the bottom
    up.fill = FillMethod::Vertical, up.fillAmount = 0.3f;
    sprite({60, 450}, {480, 650}, "panel", {0.2f, 0.3f, 0.9f, 1});
    UiDrawCmd label;
    label.kind = UiDrawCmd::Kind::Text, label.min = {60, 450}, label.max = {480, 650};
    label.text = "GREAT <color=red>RED</color>", label.fontSize = 64, label.color = {1, 1, 1, 1};
    list.cmds.push_back(label);
    UiDrawCmd& turned = sprite({300, 700}, {500, 740}, "white", {1, 1, 0, 1}); // a bar turned upright
    turned.rotation   = 90.0f;
    window->renderer()->SetUiDrawList(&list);

    // A GUI label (top-left origin) in green at the top of the screen.
    struct Gui : Component {
        void OnGUI() override {
            GuiStyle style;
            style.size = 40, style.bold = true, style.color = {0, 1, 0, 1};
            GuiLabel({10, 10, 300, 60}, "FPS: 60", style);
        }
    };
    SceneManager::activeScene()->CreateObject("Gui")->AddComponent<Gui>();

    FrameImage  img = DrawFrame();
    std::string err;
    ASSERT_TRUE(img.SavePng(OutPath("ramrun_ui.png"), err)) << err;

    EXPECT_TRUE(Dominant(Around(img, {15, 15}), 0)) << "bottom-left marker: " << Show(Around(img, {15, 15}));
    EXPECT_GT(Brightness(Around(img, {150, 150})), 0.9f);  // filled half
    EXPECT_LT(Brightness(Around(img, {250, 150})), 0.05f); // empty half
    EXPECT_TRUE(Dominant(Around(img, {460, 210}), 1));     // top-right quarter of the pie
    EXPECT_LT(Brightness(Around(img, {390, 210})), 0.05f); // top-left quarter: not reached
    EXPECT_LT(Brightness(Around(img, {460, 140})), 0.05f); // bottom-right: not reached
    EXPECT_TRUE(Dominant(Around(img, {150, 270}), 2));     // bottom of the vertical fill
    EXPECT_LT(Brightness(Around(img, {150, 380})), 0.05f);
    // Nine-slice: the very corner stays background, the edge midpoints are panel.
    EXPECT_LT(Brightness(Around(img, {63, 647})), 0.1f);
    EXPECT_TRUE(Dominant(Around(img, {64, 550}), 2));
    // Its plain middle (drawn untextured) is the same colour as its border pieces: no seam.
    Vec4 middle = Around(img, {270, 470}), border = Around(img, {68, 490});
    EXPECT_NEAR(middle.r, 0.2f, 0.03f) << Show(middle);
    EXPECT_NEAR(middle.b, 0.9f, 0.03f) << Show(middle);
    EXPECT_NEAR(glm::length(Vec3(middle) - Vec3(border)), 0.0f, 0.03f) << Show(middle) << " vs " << Show(border);
    // Rotated 90° about its centre (400, 720): now 40 wide and 200 tall.
    EXPECT_GT(Around(img, {400, 800}).g, 0.8f);
    EXPECT_LT(Brightness(Around(img, {480, 720})), 0.05f);

    // Text: white and red pixels inside the label's rect, none outside it.
    int white = 0, red = 0, stray = 0;
    for (int y = 0; y < kH; y += 2)
        for (int x = 0; x < kW; x += 2) {
            Vec4 c      = img.At(x, y);
            bool inside = x >= 60 && x < 480 && y >= 450 && y < 650;
            if (c.r > 0.9f && c.g > 0.9f && c.b > 0.9f)
                (inside ? white : stray) += inside || !(x >= 100 && x < 300 && y >= 100 && y < 200);
            if (inside && c.r > 0.8f && c.g < 0.3f && c.b < 0.3f) ++red;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(red, 50);
    EXPECT_EQ(stray, 0);
    // The GUI label: green text near the top-left.
    int green = 0;
    for (int y = kH - 70; y < kH - 10; ++y)
        for (int x = 10; x < 310; ++x)
            if (Dominant(img.At(x, y), 1, 0.5f)) ++green;
    EXPECT_GT(green, 100);
}

// Resizing the window lays the interface out again in the next frame: a mark kept in the
// bottom-right corner of the safe area follows that corner from portrait to landscape and back,
// at the Expand scale of each shape, and the insets outside it stay clear.
TEST_F(RenderWindowTest, AResizedWindowIsLaidOutAgainInTheNextFrame) {
    UiSystem::Install();
    Input::SetSafeAreaInsets({0, 40, 0, 60}); // a home bar below, a camera hole on the right
    LoadScene([](Scene& s) {
        AddCamera(s)->backgroundColor = {0, 0, 0, 1};
        auto* canvas                  = s.CreateObject("Canvas")->AddComponent<Canvas>();
        canvas->screenMatchMode       = ScreenMatchMode::Expand;
        SceneObject* panel            = s.CreateObject("Panel", canvas->transform());
        panel->AddComponent<RectTransform>()->Stretch();
        panel->AddComponent<SafeArea>();
        SceneObject* mark = s.CreateObject("Mark", panel->transform());
        auto*        rt   = mark->AddComponent<RectTransform>();
        rt->SetAnchorPoint(Vec2(1.0f, 0.0f));
        rt->SetSizeDelta(Vec2(200.0f));
        mark->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    });
    RenderSettings::Current().skyGradient = false;
    for (auto [w, h] : {std::pair{kW, kH}, std::pair{kH, kW}, std::pair{kW, kH}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        window->SetSize(w, h);
        DrawFrame();
        const FrameImage img = DrawFrame();
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        EXPECT_EQ(Screen::width(), w);
        const float scale =
            std::min((static_cast<float>(w) - 60.0f) / 1080.0f, (static_cast<float>(h) - 40.0f) / 1920.0f);
        const float side = 200.0f * scale;
        const Vec2  centre(static_cast<float>(w) - 60.0f - side * 0.5f, 40.0f + side * 0.5f);
        EXPECT_TRUE(Dominant(Around(img, centre), 0)) << Show(Around(img, centre));
        EXPECT_LT(Brightness(Around(img, {static_cast<float>(w) - 30.0f, 20.0f})), 0.05f) << "the inset stays clear";
        EXPECT_LT(Brightness(Around(img, centre - Vec2(side, 0.0f))), 0.05f) << "the mark is no larger";
    }
    Input::SetSafeAreaInsets({});
    UiSystem::Uninstall();
}

// ImGui draws in the window; its calls in OnGUI work like any other.
TEST_F(RenderWindowTest, ImGuiWindowIsDrawn) {
    LoadScene([](Scene& s) { AddCamera(s)->backgroundColor = {0, 0, 0, 1}; });
    RenderSettings::Current().skyGradient = false;
    struct Overlay : Component {
        void OnGUI() override {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 150));
            ImGui::Begin("Tuning");
            ImGui::Text("speed");
            static float v = 0.4f;
            ImGui::SliderFloat("run", &v, 0, 1);
            ImGui::End();
        }
    };
    SceneManager::activeScene()->CreateObject("Overlay")->AddComponent<Overlay>();
    DrawFrame();
    FrameImage  img = DrawFrame();
    std::string err;
    ASSERT_TRUE(img.SavePng(OutPath("ramrun_imgui.png"), err)) << err;
    EXPECT_GT(Brightness(Around(img, {100, kH - 100.0f})), 0.05f); // the window's background
    EXPECT_LT(Brightness(Around(img, {400, 400})), 0.02f);
}

// ---- The window-mode run ------------------------------------------------------------------------------
// A loop that runs no frames while paused (the browser's: a hidden tab gets none) learns of a
// pause it never saw from pauseCount: each pause counts once, however many events it took.
TEST_F(RenderWindowTest, EachPauseCountsOnce) {
    const int start = window->pauseCount();
    window->SimulateFocus(false);
    EXPECT_TRUE(window->paused());
    window->SimulateFocus(false); // the same pause
    window->SimulateFocus(true);
    EXPECT_FALSE(window->paused());
    EXPECT_EQ(window->pauseCount(), start + 1);
    window->SimulateFocus(false);
    window->SimulateFocus(true);
    EXPECT_EQ(window->pauseCount(), start + 2);
}

class WindowRunTest : public test::SceneTest {
protected:
    void TearDown() override {
        ImGuiLayer::Uninstall();
        ShutdownHooks::Clear();
        test::SceneTest::TearDown();
    }
    static void PushToWindow(Uint32 type, Uint8 windowEvent = 0, SDL_Keycode key = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_WINDOWEVENT) e.window.event = windowEvent;
        if (type == SDL_KEYDOWN) e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
};

// --screenshot FILE --at S saves the frame at game time S (fixed steps) and ends the run.
TEST_F(WindowRunTest, ScreenshotAtGameTimeEndsTheRun) {
    LoadScene([](Scene& s) {
        SceneObject* cam                             = s.CreateObject("Cam");
        cam->AddComponent<Camera>()->backgroundColor = {1, 0, 0, 1};
    });
    RenderSettings::Current().skyGradient = false;
    Options o;
    o.screenshotFile = OutPath("ramrun_shot.png");
    o.screenshotAt   = 0.25;
    std::filesystem::remove(o.screenshotFile);
    EXPECT_EQ(RunWindow(o, nullptr), 0);
    RenderSettings::Reset();
    EXPECT_TRUE(std::filesystem::exists(o.screenshotFile));
    EXPECT_GE(Time::timeAsDouble(), 0.25 - 1e-9);
    EXPECT_LT(Time::timeAsDouble(), 0.25 + 1.0 / 60);
}

// Focus loss pauses the game: one more frame (the game puts up its pause screen in it), then no
// frames and no game time until the focus is back, and the gap is not fed as a frame delta on
// resume; Esc quits cleanly and runs the shutdown hooks.
TEST_F(WindowRunTest, FocusLossPausesAndEscQuits) {
    struct Watch : Component {
        double longest = 0.0;
        int    frames  = 0;
        bool   lost    = false; // the game heard of the focus loss
        void   Update() override {
            longest = std::max(longest, static_cast<double>(Time::unscaledDeltaTime()));
            ++frames;
            lost = lost || Input::focusLost();
        }
    };
    Watch* watch = nullptr;
    LoadScene([&](Scene& s) { watch = s.CreateObject("Watch")->AddComponent<Watch>(); });
    bool flushed = false;
    ShutdownHooks::Add([&] { flushed = true; });

    Options o;
    o.vsync         = false;
    int    step     = 0;
    Uint64 pausedAt = 0, drawnAt = 0, resumedAt = 0;
    double timeAtPause = 0.0, timeAfter = 0.0;
    auto   before = [&](double) {
        ++step;
        if (step == 10) {
            // Lose the focus now; a timer gives it back after 1.5 s of wall-clock time (a gap
            // far longer than any slow frame of a loaded machine, so the checks below tell the two apart).
            timeAtPause = Time::timeAsDouble();
            pausedAt    = SDL_GetTicks64();
            PushToWindow(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
            SDL_AddTimer(
                  1500,
                  [](Uint32, void*) -> Uint32 {
                    PushToWindow(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
                    return 0;
                },
                  nullptr);
        } else if (step == 11) {
            drawnAt = SDL_GetTicks64();
        } else if (step == 12) {
            resumedAt = SDL_GetTicks64();
            timeAfter = Time::timeAsDouble();
        } else if (step == 20) PushToWindow(SDL_KEYDOWN, 0, SDLK_ESCAPE);
    };
    // A stray focus event from the X server could leave the game paused for good: a watchdog
    // quits after 20 s so the test fails instead of hanging.
    SDL_TimerID watchdog = SDL_AddTimer(
        20000,
        [](Uint32, void*) -> Uint32 {
            PushToWindow(SDL_KEYDOWN, 0, SDLK_ESCAPE);
            return 0;
        },
        nullptr);
    EXPECT_EQ(RunWindow(o, before), 0);
    SDL_RemoveTimer(watchdog);
    EXPECT_TRUE(flushed);
    EXPECT_GE(step, 20);
    EXPECT_LT(drawnAt - pausedAt, 1000u);     // the frame that shows the pause screen
    EXPECT_GE(resumedAt - pausedAt, 1450u);   // then no frame during the pause
    EXPECT_LT(timeAfter - timeAtPause, 0.75); // and game time did not take the gap
    EXPECT_LT(watch->longest, 1.0);           // below the 1.5 s gap, with room for slow frames
    EXPECT_TRUE(watch->lost);
}

} // namespace
} // namespace rr
