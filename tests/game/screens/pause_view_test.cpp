// The pause screen: focus loss stops the game where it stands under "PAUSED"; the tap that resumes
// it never reaches the game.
#include "tests/support/scene_fixture.h"

#include "content/screens_templates.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "game/screens/pause_view.h"

namespace rr::test {
namespace {

// What the game sees of the pointer and of time.
struct GameProbe : Component {
    int   presses = 0, releases = 0, heldFrames = 0;
    float time = 0.0f;
    void  Update() override {
        presses += Input::GetMouseButtonDown() ? 1 : 0;
        releases += Input::GetMouseButtonUp() ? 1 : 0;
        heldFrames += Input::GetMouseButton() ? 1 : 0;
        time += Time::deltaTime();
    }
};

class PauseViewTest : public SceneTest {
protected:
    void SetUp() override {
        Input::SetScreenSize(1080, 1920);
        UiSystem::Install();
        LoadScene([this](Scene& s) {
            probe               = s.CreateObject("Game")->AddComponent<GameProbe>();
            SceneObject* canvas = s.CreateObject("Canvas");
            canvas->AddComponent<Canvas>();
            BuildPausePanel(*canvas);
            pause = s.Find("PausePanel", true)->GetComponent<PauseView>();
        });
        Frame();
    }
    void TearDown() override {
        SceneTest::TearDown();
        UiSystem::Uninstall();
        Time::SetTimeScale(1.0f);
    }
    void LoseFocus() {
        Input::FeedFocus(false);
        Input::FeedFocus(true); // gone and back before the next frame
        Frame();
    }
    void Tap() {
        Input::FeedDown({540.0f, 600.0f});
        Frame();
        Input::FeedUp({540.0f, 600.0f});
        Frame();
    }
    bool Shown() const { return pause->transform()->GetChild(0)->gameObject()->activeInHierarchy(); }

    Ref<GameProbe> probe;
    Ref<PauseView> pause;
};

TEST_F(PauseViewTest, FocusLossPausesUnderThePauseScreenAndTheResumingTapNeverReachesTheGame) {
    EXPECT_FALSE(Shown());
    LoseFocus();
    EXPECT_TRUE(pause->paused());
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Time::timeScale(), 0.0f);

    const float timeAtPause = probe->time;
    Frames(30);
    EXPECT_EQ(probe->time, timeAtPause) << "game time stands still";
    EXPECT_TRUE(Shown()) << "only a tap resumes";

    Tap();
    EXPECT_FALSE(pause->paused());
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Frames(2);
    EXPECT_EQ(probe->presses, 0);
    EXPECT_EQ(probe->releases, 0);
    EXPECT_EQ(probe->heldFrames, 0);
    EXPECT_GT(probe->time, timeAtPause) << "time runs again";

    // The next tap is the game's.
    Tap();
    EXPECT_EQ(probe->presses, 1);
    EXPECT_EQ(probe->releases, 1);
}

// A press held into the pause (a charge): the finger comes up during the pause, and the game sees
// that release at the resume, not the resuming tap.
TEST_F(PauseViewTest, APressHeldIntoThePauseEndsWithOneReleaseAtTheResume) {
    Input::FeedDown({300.0f, 300.0f});
    Frame();
    ASSERT_EQ(probe->presses, 1);
    LoseFocus();
    ASSERT_TRUE(pause->paused());
    Input::FeedUp({300.0f, 300.0f});
    Frames(3);
    EXPECT_EQ(probe->releases, 0) << "nothing reaches the game while paused";
    Tap();
    ASSERT_FALSE(pause->paused());
    Frame();
    EXPECT_EQ(probe->presses, 1);
    EXPECT_EQ(probe->releases, 1);
    Frames(2);
    EXPECT_EQ(probe->releases, 1);
    EXPECT_FALSE(Input::GetMouseButton());
}

// While the app is still away, taps cannot resume it (nothing can tap an app in the background);
// a scene unloaded while paused gives the time and the pointer back.
TEST_F(PauseViewTest, AwayItStaysPausedAndAnUnloadedSceneGivesTimeAndPointerBack) {
    Input::FeedFocus(false);
    Frame();
    ASSERT_TRUE(pause->paused());
    Tap();
    EXPECT_TRUE(pause->paused());
    Input::FeedFocus(true);
    Frame();
    EXPECT_TRUE(pause->paused()) << "the focus back is not a tap";

    SceneManager::UnloadActive();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Input::frozen());
}

} // namespace
} // namespace rr::test
