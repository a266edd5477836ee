// The opaque pass in a real window (Xvfb under `make test`): round meshes drawn with fewer
// segments where they are small on the screen, and flat faces fogged per vertex where that is
// exact, give the picture the meshes as made and fogged per pixel give.
#include "engine/camera/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace rr {
namespace {

constexpr int kW = 540, kH = 960;

class ScenePassTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        OpenWindow(kW, kH);
    }
    FrameImage Draw(bool detailBySize, bool vertexFog = true) {
        window->renderer()->SetMeshDetailBySize(detailBySize);
        window->renderer()->SetFogPerVertexWhereExact(vertexFog);
        return DrawFrame();
    }
};

// Rows of spheres (stretched ones too), capsules, cylinders and cones from near the camera to
// the fog, lit from the side: the frames drawn both ways differ only by the odd pixel along an
// outline and a few 255ths in the shading, while the small ones are drawn with far fewer triangles.
TEST_F(ScenePassTest, SmallRoundMeshesDrawnCoarserLookTheSame) {
    LoadScene([](Scene& s) {
        test::AddMainCamera(s, {0.0f, 2.0f, -6.0f}, {8.0f, 0.0f, 0.0f});
        test::AddLight(s, {40.0f, 30.0f, 0.0f});
        const MeshPtr shapes[] = {Mesh::Sphere(), Mesh::Sphere(10), Mesh::Capsule(), Mesh::Cylinder(), Mesh::Cone(14)};
        for (int row = 0; row < 6; ++row)
            for (int k = 0; k < 5; ++k) {
                SceneObject* o     = s.CreateObject("Round");
                const float  z     = static_cast<float>(row * row) * 4.0f + 1.0f;
                const float  width = 1.0f + static_cast<float>(row) * 0.8f;
                o->transform()->SetPosition({(static_cast<float>(k) - 2.0f) * width, 0.8f, z});
                o->transform()->SetEulerAngles({20.0f * static_cast<float>(k), 35.0f, 0.0f});
                o->transform()->SetLocalScale(k == 1 ? Vec3(0.9f, 0.5f, 0.7f) : Vec3(0.8f));
                o->AddComponent<MeshRenderer>(shapes[k], Vec4(0.9f, 0.45f + 0.1f * static_cast<float>(k), 0.3f, 1.0f));
            }
    });
    const FrameImage asMade        = Draw(false);
    const int        madeTriangles = stats.meshTriangles;
    const FrameImage coarser       = Draw(true);
    EXPECT_LT(stats.meshTriangles * 3, madeTriangles * 2);

    ASSERT_EQ(asMade.rgba.size(), coarser.rgba.size());
    int shown = 0;
    for (size_t i = 0; i < asMade.rgba.size(); i += 4)
        shown += asMade.rgba[i] > asMade.rgba[i + 2] + 40; // the shapes are warm, the sky is blue
    ASSERT_GT(shown, 20000);
    EXPECT_LT(test::PixelsOff(asMade, coarser, 4), shown / 100);
    EXPECT_LT(test::PixelsOff(asMade, coarser, 64), shown / 200); // the odd pixel along an outline
}

// Boxes in the fog and before it, turned and stretched, a long one from near the camera through
// the fog's start and a wide one through its end (those two keep the fog per pixel), with the
// fog on and off: the same picture both ways to the rounding.
TEST_F(ScenePassTest, FlatFacesFoggedPerVertexWhereExactLookTheSame) {
    LoadScene([](Scene& s) {
        test::AddMainCamera(s, {0.0f, 3.0f, -6.0f}, {10.0f, 0.0f, 0.0f});
        test::AddLight(s, {40.0f, 30.0f, 0.0f});
        auto box = [&](Vec3 pos, Vec3 size, float turn, Vec4 color) {
            SceneObject* o = s.CreateObject("Box");
            o->transform()->SetPosition(pos);
            o->transform()->SetEulerAngles({0.0f, turn, 0.0f});
            o->transform()->SetLocalScale(size);
            o->AddComponent<MeshRenderer>(Mesh::Box(), color);
        };
        for (int i = 0; i < 8; ++i)
            box({(i % 2 ? 4.0f : -4.0f), 2.0f, 6.0f + 9.0f * static_cast<float>(i)},
                {3.0f, 4.0f + static_cast<float>(i), 5.0f}, 15.0f * static_cast<float>(i),
                Vec4(0.9f, 0.5f + 0.05f * static_cast<float>(i), 0.3f, 1.0f));
        box({0.0f, 0.1f, 20.0f}, {0.6f, 0.2f, 60.0f}, 0.0f, Vec4(0.95f, 0.95f, 0.9f, 1.0f)); // over the start
        box({0.0f, 3.0f, 70.0f}, {40.0f, 6.0f, 30.0f}, 30.0f, Vec4(0.3f, 0.3f, 0.9f, 1.0f)); // over the end
    });
    for (bool fog : {true, false}) {
        SCOPED_TRACE(fog ? "fog" : "no fog");
        RenderSettings& rs = RenderSettings::Current();
        rs.fog = fog, rs.fogStart = 15.0f, rs.fogEnd = 70.0f;
        const FrameImage perPixel  = Draw(true, false);
        const FrameImage perVertex = Draw(true, true);
        ASSERT_EQ(perPixel.rgba.size(), perVertex.rgba.size());
        EXPECT_LE(test::WorstDifference(perPixel, perVertex).worst, 2);
    }
}

} // namespace
} // namespace rr
