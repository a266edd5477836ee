// The camera's lens at every screen shape: framed for a reference shape, a narrower screen keeps
// the width of the view and a wider one its height; the projection and its inverse agree.
#include "tests/support/scene_fixture.h"

#include "engine/camera/camera.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"

#include <cmath>
#include <string>

namespace rr::test {
namespace {

struct CameraLens : SceneTest {
    void TearDown() override {
        SceneTest::TearDown();
        Input::SetScreenSize(1080, 1920);
    }
    Camera* MakeCamera(float referenceAspect) {
        Camera* cam = nullptr;
        LoadScene([&](Scene& s) {
            SceneObject* o = s.CreateObject("Camera");
            o->transform()->SetPosition(Vec3(2.0f, 7.0f, -8.0f));
            o->transform()->SetEulerAngles(Vec3(32.0f, 0.0f, 0.0f));
            cam                  = o->AddComponent<Camera>();
            cam->fieldOfView     = 60.0f;
            cam->referenceAspect = referenceAspect;
        });
        return cam;
    }
};

// Two points a wall's width either side of the view's centre line and one far up the road: where
// they land across and up the screen, as a fraction of it.
TEST_F(CameraLens, ANarrowerScreenKeepsTheWidthOfTheViewAWiderOneItsHeight) {
    Camera*    cam = MakeCamera(9.0f / 16.0f);
    const Vec3 left(-1.5f, 0.0f, 6.0f), right(5.5f, 0.0f, 6.0f), far(2.0f, 0.0f, 60.0f);
    const auto fraction = [&](Vec3 p) { return Vec2(cam->ScreenToViewportPoint(cam->WorldToScreenPoint(p))); };
    Input::SetScreenSize(1080, 1920);
    const Vec2 left916 = fraction(left), right916 = fraction(right), far916 = fraction(far);
    ASSERT_GT(left916.x, 0.0f);
    ASSERT_LT(right916.x, 1.0f);

    struct Case {
        int   w, h;
        bool  narrower;
        float fov;
    };
    for (Case c : {Case{1080, 2340, true, 0.0f}, Case{1080, 2520, true, 0.0f}, Case{1536, 2048, false, 60.0f},
                   Case{1920, 1080, false, 60.0f}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Input::SetScreenSize(c.w, c.h);
        if (c.narrower) {
            // The sides of the road stay where they were across the screen; more is seen above and below.
            EXPECT_NEAR(fraction(left).x, left916.x, 1e-4f);
            EXPECT_NEAR(fraction(right).x, right916.x, 1e-4f);
            EXPECT_GT(cam->verticalFieldOfView(), 60.0f);
            EXPECT_GT(far916.y - 0.5f, fraction(far).y - 0.5f) << "the far road comes nearer the centre";
        } else {
            // The height of the view is kept: the far road stands as high up the screen as at 9:16.
            EXPECT_NEAR(fraction(far).y, far916.y, 1e-4f);
            EXPECT_FLOAT_EQ(cam->verticalFieldOfView(), c.fov);
            EXPECT_GT(fraction(left).x, left916.x) << "more is seen at the sides";
        }
        // The inverse lands on the same world point at this shape too.
        const Vec3 s    = cam->WorldToScreenPoint(right);
        const Vec3 back = cam->ScreenToWorldPoint(s);
        EXPECT_NEAR(glm::length(back - right), 0.0f, 1e-3f);
    }
}

// Without a reference shape the vertical field is the lens's at every shape, as before.
TEST_F(CameraLens, WithoutAReferenceShapeTheVerticalFieldStaysPut) {
    Camera* cam = MakeCamera(0.0f);
    for (auto [w, h] : {std::pair{1080, 2520}, std::pair{1920, 1080}}) {
        Input::SetScreenSize(w, h);
        EXPECT_FLOAT_EQ(cam->verticalFieldOfView(), 60.0f);
    }
}

} // namespace
} // namespace rr::test
