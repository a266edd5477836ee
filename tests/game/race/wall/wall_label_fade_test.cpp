// WallLabelFade: a wall's HP label is hidden until the race starts, fades in at its rate, and
// fades out with its depth ahead of the camera (full from 5.5 up to 20 units, gone nearer than 3
// and from 30), and where it would reach under the HUD's top band.
#include "tests/support/scene_fixture.h"

#include "engine/camera/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "game/core/message.h"
#include "game/race/wall/wall_label_fade.h"

namespace rr::test {
namespace {

class WallLabelFadeTest : public SceneTest {
protected:
    // Labels at the given depths ahead of a main camera at z 0 (no camera when `camera` is off).
    void Build(std::vector<float> depths, bool camera = true, bool groups = true, float height = 2.8f,
               float hudTop = 0.0f) {
        LoadScene([=, this](Scene& s) {
            if (camera) {
                SceneObject* cam = s.CreateObject("Camera");
                cam->SetTag("MainCamera");
                cam->AddComponent<Camera>();
            }
            for (float d : depths) {
                SceneObject* label = s.CreateObject("Canvas");
                label->transform()->SetPosition({0.0f, height, d});
                if (groups) this->groups.emplace_back(label->AddComponent<CanvasGroup>());
                label->AddComponent<WallLabelFade>()->hudTop = hudTop;
                labels.emplace_back(label);
            }
        });
        Frame();
    }
    void StartGame() { Publish(MessageController::Create(nullptr, MessageService::startGame)); }

    std::vector<Ref<CanvasGroup>> groups;
    std::vector<Ref<SceneObject>> labels;
};

TEST_F(WallLabelFadeTest, HiddenUntilTheRaceStartsThenFadedInAtItsRate) {
    Build({10.0f});
    Frames(30);
    EXPECT_EQ(groups[0]->alpha, 0.0f);
    StartGame();
    Frames(6); // 0.1 s at 4 per second
    EXPECT_NEAR(groups[0]->alpha, 0.4f, 0.02f);
    Frames(30);
    EXPECT_EQ(groups[0]->alpha, 1.0f);
}

TEST_F(WallLabelFadeTest, FarLabelsFadeWithDepthAheadOfTheCamera) {
    Build({2.0f, 4.25f, 8.0f, 20.0f, 25.0f, 30.0f, 60.0f});
    StartGame();
    Frames(30);
    const float expected[] = {0.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (size_t i = 0; i < groups.size(); ++i) EXPECT_NEAR(groups[i]->alpha, expected[i], 1e-4f) << "label " << i;
}

// A camera at the origin looking down +z on a 1080 x 1920 screen: 10 units ahead, a label at the
// camera's height sits mid-screen, one 5 units up near the top, under a HUD band of 335 units.
TEST_F(WallLabelFadeTest, LabelsThatWouldReachUnderTheHudFadeOut) {
    struct Case {
        float height, hudTop, alpha;
    };
    for (const Case& c : {Case{0.0f, 335.0f, 1.0f}, Case{5.0f, 335.0f, 0.0f}, Case{5.0f, 0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", HUD band " << c.hudTop);
        groups.clear();
        labels.clear();
        Build({10.0f}, true, true, c.height, c.hudTop);
        StartGame();
        Frames(30);
        EXPECT_NEAR(groups[0]->alpha, c.alpha, 1e-4f);
    }
}

TEST_F(WallLabelFadeTest, WithoutACameraOnlyTheStartCounts) {
    Build({60.0f}, false);
    StartGame();
    Frames(30);
    EXPECT_EQ(groups[0]->alpha, 1.0f);
}

TEST_F(WallLabelFadeTest, AGroupAddedLaterIsFoundAndDriven) {
    Build({8.0f}, true, false);
    StartGame();
    Frames(3);
    auto* group = labels[0]->AddComponent<CanvasGroup>();
    Frames(30);
    EXPECT_EQ(group->alpha, 1.0f);
}

} // namespace
} // namespace rr::test
