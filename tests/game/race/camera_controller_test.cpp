// The camera director and the camera rig: the opening flight, the tap hint and the press that
// starts the race, following the runner, and the views the race and finish messages switch to.
#include "tests/support/scene_fixture.h"

#include "content/screens_templates.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_machine.h"
#include "engine/camera/camera.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/camera_controller.h"

#include <optional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

// Tells the model which finish set the test runner needs.
struct RunnerTypeTag : Component, IRunnerTypeSource {
    PlayerType RunnerType() const override { return PlayerType::Fireman; }
};

struct LevelSetup {
    Vec3  playerAt{-2.0f, 0.0f, 0.0f};
    Vec3  endAt{0.0f, 0.0f, 60.0f};
    Vec3  rigAt{-2.0f, 0.0f, 0.0f};
    Vec3  rigEuler{0.0f, 15.0f, 0.0f}; // a turn of the rig's own, which the director must leave alone
    float speed      = 2.5f;
    bool  withCanvas = true;
};

SceneObject* Point(Scene& s, const char* name, Vec3 at) {
    SceneObject* o = s.CreateObject(name);
    o->transform()->SetPosition(at);
    return o;
}

// A level as the game builds it, reduced to what the camera works with: the model with its runner
// and track points, the camera rig and (optionally) the canvas with the start screen.
void BuildLevel(Scene& s, const LevelSetup& c) {
    Model* m            = s.CreateObject("Model")->AddComponent<Model>();
    m->pointForPlayer   = Point(s, "PointForPlayer", c.playerAt)->transform();
    m->pointForFinisher = Point(s, "PointForFinisher", c.endAt + Vec3(0.0f, 0.0f, 6.0f))->transform();
    m->pointStart       = Point(s, "PointStart", Vec3(0.0f))->transform();
    m->pointEnd         = Point(s, "PointEnd", c.endAt)->transform();
    m->players          = {Template("Runner", [](SceneObject& r) { r.AddComponent<RunnerTypeTag>(); })};
    m->finishers        = {Template("FireSet", [](SceneObject&) {}), Template("ShotSet", [](SceneObject&) {})};

    SceneObject* rig                             = Instantiate(CameraRigTemplate(), c.rigAt, QuatFromEuler(c.rigEuler));
    rig->GetComponent<CameraController>()->speed = c.speed;
    if (c.withCanvas) Instantiate(CanvasTemplate());
}

struct Heard {
    int         id;
    uint64_t    frame;
    std::string data;
    double      time;
};

class CameraTest : public SceneTest {
protected:
    void SetUp() override {
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Input::SetScreenSize(1080, 1920);
        AnimationSystem::Install();
        UiSystem::Install();
        m_sub = Messages().Subscribe([this](const MessageController& m) {
            heard.push_back({m.ID(), Time::frameCount(), m.Data(), Time::timeAsDouble()});
        });
    }
    void TearDown() override {
        m_sub.Dispose();
        SceneTest::TearDown();
        UiSystem::Uninstall();
        AnimationSystem::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    void Load() {
        LoadScene([this](Scene& s) { BuildLevel(s, setup); });
    }

    Transform*        rig() { return scene().Find("CameraRig")->transform(); }
    CameraController* director() { return rig()->gameObject()->GetComponent<CameraController>(); }
    Animator*         animator() { return rig()->gameObject()->GetComponent<Animator>(); }
    Transform*        runner() { return Model::Instance()->PlayerGO.Value()->transform(); }
    Vec3              lookPoint() const { return setup.endAt + Vec3(0.0f, 0.0f, CameraController::kLookAhead); }
    // The flight out from the rig's start to the finish area, and the whole flight, in seconds.
    double FlightOut() const { return CameraController::FlightOut(glm::length(lookPoint() - setup.rigAt)); }
    double FlightTime() const { return FlightOut() + CameraController::kWaitAtFinish + CameraController::kFlightBack; }

    int Count(int id) const {
        int n = 0;
        for (auto& h : heard) n += h.id == id ? 1 : 0;
        return n;
    }
    std::optional<uint64_t> FrameOf(int id) const {
        for (auto& h : heard)
            if (h.id == id) return h.frame;
        return std::nullopt;
    }
    // The start button tapped as a finger would: pressed in one frame, released in the next.
    void TapStart() {
        std::optional<Vec2> at = UiSystem::ElementCenter("b_Start");
        ASSERT_TRUE(at.has_value());
        Input::FeedDown(*at);
        Frame();
        Input::FeedUp(*at);
        Frame();
    }
    // A press somewhere on the screen, in its own frame.
    void PressScreen() {
        Input::FeedDown({540.0f, 900.0f});
        Frame();
    }
    void ReleaseScreen() {
        Input::FeedUp({540.0f, 900.0f});
        Frame();
    }
    static void Publish(int id) { rr::Publish(MessageController::Create(nullptr, id)); }

    LevelSetup         setup;
    std::vector<Heard> heard;

private:
    Subscription m_sub;
};

// ---- The opening move --------------------------------------------------------------------------------

// First level of the process: START, the eased flight to the finish area, a look at it, the eased
// flight back, the tap hint, and only then a press starts the race. The flight takes its own time,
// whatever the follow speed, and shows its raised view on the way.
TEST_F(CameraTest, FirstLevelFliesToTheFinishAreaAndBackBeforeTheTapHint) {
    for (float speed : {2.5f, 500.0f}) {
        SCOPED_TRACE("follow speed " + std::to_string(speed));
        heard.clear();
        Model::CamToPlayer = false;
        setup.speed        = speed;
        Load();
        Frame();
        const Quat rigRotation = rig()->rotation();
        EXPECT_EQ(rig()->position(), setup.rigAt); // nothing moves before the start
        Frames(30);
        EXPECT_EQ(rig()->position(), setup.rigAt);

        TapStart();
        ASSERT_EQ(Count(MessageService::startGame), 1);
        EXPECT_EQ(Count(MessageService::showTap), 0);
        EXPECT_TRUE(director()->flying());
        double started = 0.0; // when startGame came
        for (const Heard& h : heard)
            if (h.id == MessageService::startGame) started = h.time;

        struct Sample {
            double time;
            Vec3   pos;
            float  raise;
        };
        std::vector<Sample> path;
        for (int i = 0; i < 600 && Count(MessageService::showTap) == 0; ++i) {
            Frame();
            path.push_back({Time::timeAsDouble(), rig()->position(), animator()->GetFloat("Flight")});
        }
        ASSERT_EQ(Count(MessageService::showTap), 1);
        EXPECT_FALSE(director()->flying());
        EXPECT_FALSE(director()->skipped());
        EXPECT_TRUE(Model::CamToPlayer);
        EXPECT_NEAR(path.back().time - started, FlightTime(), 1.5 * kFrame);

        // Out: eased off the runner and into the finish area, never turning back.
        const Vec3 look   = lookPoint();
        size_t     arrive = 0;
        while (arrive < path.size() && path[arrive].pos != look) ++arrive;
        ASSERT_LT(arrive, path.size()) << "the rig never reached the finish area";
        EXPECT_NEAR(path[arrive].time - started, FlightOut(), 1.5 * kFrame);
        for (size_t i = 1; i <= arrive; ++i)
            EXPECT_LT(glm::length(path[i].pos - look), glm::length(path[i - 1].pos - look)) << "frame " << i;
        const float whole = glm::length(look - setup.rigAt);
        EXPECT_LT(glm::length(path[0].pos - setup.rigAt), 0.01f * whole) << "no ease off the runner";
        EXPECT_LT(glm::length(path[arrive].pos - path[arrive - 1].pos), 0.01f * whole) << "no ease into the finish";
        EXPECT_GT(glm::length(path[arrive / 2 + 1].pos - path[arrive / 2].pos), 0.01f * whole) << "no pace mid-way";

        // The look at the finish, in the raised view.
        size_t leave = arrive;
        while (leave < path.size() && path[leave].pos == look) ++leave;
        ASSERT_LT(leave, path.size());
        EXPECT_NEAR(path[leave].time - path[arrive].time, CameraController::kWaitAtFinish, 1.5 * kFrame);
        EXPECT_EQ(path[arrive].raise, 1.0f);
        EXPECT_GT(path[arrive / 4].raise, 0.0f);

        // Back: exactly on the runner in the frame of the tap hint, the raised view let down.
        EXPECT_EQ(path.back().pos, runner()->position());
        EXPECT_EQ(path.back().raise, 0.0f);
        EXPECT_EQ(FrameOf(MessageService::showTap), Time::frameCount());

        // The director only ever moves the rig; it never turns it.
        EXPECT_EQ(rig()->rotation(), rigRotation);

        // Now a press starts the race, in the frame it happens, and the rig follows the runner.
        PressScreen();
        ASSERT_EQ(Count(MessageService::run), 1);
        EXPECT_EQ(FrameOf(MessageService::run), Time::frameCount());
        ReleaseScreen();
        const Vec3 home = runner()->position();
        runner()->SetPosition(home + Vec3(0.0f, 0.0f, 20.0f));
        Frames(speed > 100.0f ? 2 : 240);
        EXPECT_LT(glm::length(rig()->position() - runner()->position()), 1e-3f);
        EXPECT_EQ(Count(MessageService::showTap), 1);
        EXPECT_EQ(Count(MessageService::run), 1);
        SceneManager::UnloadActive();
        Routines::StopAll();
        Input::Reset();
    }
}

// A press anywhere in the flight (on the way out, at the finish, on the way back) cuts to the
// runner in that frame and brings the tap hint; that press starts nothing, even held on, and the
// next press starts the race.
TEST_F(CameraTest, APressDuringTheFlightCutsToTheRunnerAndIsNotTheStartPress) {
    const double cases[] = {kFrame, 0.8, FlightOut() + 0.3, FlightTime() - 0.2};
    for (double at : cases) {
        SCOPED_TRACE("press at " + std::to_string(at) + " s into the flight");
        heard.clear();
        Model::CamToPlayer = false;
        Load();
        Frame();
        TapStart();
        RunUntil(Time::timeAsDouble() + at - kFrame);
        ASSERT_EQ(Count(MessageService::showTap), 0);
        ASSERT_TRUE(director()->flying());

        PressScreen();
        EXPECT_EQ(Count(MessageService::showTap), 1);
        EXPECT_EQ(FrameOf(MessageService::showTap), Time::frameCount());
        EXPECT_EQ(rig()->position(), runner()->position());
        EXPECT_EQ(animator()->GetFloat("Flight"), 0.0f);
        EXPECT_TRUE(director()->skipped());
        EXPECT_TRUE(Model::CamToPlayer);
        Frames(30); // held on
        EXPECT_EQ(Count(MessageService::run), 0) << "the press that cut the flight started the race";
        EXPECT_EQ(rig()->position(), runner()->position());

        ReleaseScreen();
        EXPECT_EQ(Count(MessageService::run), 0);
        PressScreen();
        EXPECT_EQ(Count(MessageService::run), 1);
        EXPECT_EQ(Count(MessageService::showTap), 1);
        SceneManager::UnloadActive();
        Routines::StopAll();
        Input::Reset();
    }
}

// A later level of the same process: the rig starts on the runner and START goes straight to the
// tap hint, within the same delivery; a second startGame no longer reaches the camera.
TEST_F(CameraTest, LaterLevelStartsAtTheRunnerAndGoesStraightToTheTapHint) {
    Model::CamToPlayer = true;
    setup.rigAt        = Vec3(6.0f, 3.0f, -20.0f);
    Load();
    Frame();
    EXPECT_EQ(rig()->position(), runner()->position());

    TapStart();
    ASSERT_EQ(Count(MessageService::startGame), 1);
    ASSERT_EQ(Count(MessageService::showTap), 1);
    EXPECT_EQ(FrameOf(MessageService::showTap), FrameOf(MessageService::startGame));
    // showTap was delivered inside the startGame delivery: it was heard right after it.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[heard.size() - 1].id, MessageService::showTap);
    EXPECT_EQ(heard[heard.size() - 2].id, MessageService::startGame);

    Frames(60);
    EXPECT_EQ(rig()->position(), runner()->position()); // no flight
    EXPECT_EQ(Count(MessageService::run), 0);

    Publish(MessageService::startGame);
    EXPECT_EQ(Count(MessageService::showTap), 1);

    PressScreen();
    EXPECT_EQ(Count(MessageService::run), 1);
    ReleaseScreen();
    PressScreen();
    EXPECT_EQ(Count(MessageService::run), 1); // the routine is over; later presses are the race's
}

// An approach step closes speed × dt of the remaining distance, clamped to all of it; the follow
// step of the frame tick and the flight use the same step.
TEST_F(CameraTest, ApproachStepClosesAShareOfTheDistanceAndAWholeStepLandsExactly) {
    struct Case {
        float speed;
        float share; // of the remaining distance per frame at 60 frames per second
    };
    for (Case c : {Case{6.0f, 0.1f}, Case{30.0f, 0.5f}, Case{60.0f, 1.0f}, Case{500.0f, 1.0f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        heard.clear();
        Model::CamToPlayer = true;
        setup.speed        = c.speed;
        Load();
        Frame();
        Publish(MessageService::startGame);
        PressScreen();
        ASSERT_EQ(Count(MessageService::run), 1);

        const Vec3 from = rig()->position();
        const Vec3 to   = from + Vec3(1.5f, -0.5f, 12.0f);
        runner()->SetPosition(to);
        Frame();
        if (c.share >= 1.0f) EXPECT_EQ(rig()->position(), to);
        else EXPECT_LT(glm::length(rig()->position() - (from + (to - from) * c.share)), 1e-4f);
        SceneManager::UnloadActive();
        Routines::StopAll();
        Input::Reset();
    }
}

// The routine runs on the global dispatcher; a rig that goes away mid-flight ends it quietly.
TEST_F(CameraTest, ARigDestroyedDuringTheFlightEndsTheRoutineWithoutTouchingIt) {
    Load();
    Frame();
    const size_t before = Routines::RunningCount();
    Publish(MessageService::startGame);
    EXPECT_EQ(Routines::RunningCount(), before + 1);
    Frames(20);
    Destroy(rig()->gameObject());
    Frames(300);
    EXPECT_EQ(Routines::RunningCount(), before);
    EXPECT_EQ(Count(MessageService::showTap), 0);
    EXPECT_FALSE(Model::CamToPlayer);
}

// ---- Views -------------------------------------------------------------------------------------------

// A run that closes in on a wall publishes viewForWall every frame: the wall view starts once and
// plays on; its clip ends the view; the next viewForWall starts it again. SetFalseWall is the only
// thing that clears "Wall_b".
TEST_F(CameraTest, ViewForWallSetsTheWallViewOnceAndItsClipClearsIt) {
    Load();
    Frame();
    Animator*     a  = animator();
    StateMachine* sm = dynamic_cast<StateMachine*>(a->controller());
    ASSERT_NE(sm, nullptr);
    EXPECT_TRUE(sm->IsInState(*a, "Follow"));

    float lastTime = -1.0f;
    for (int i = 0; i < 40; ++i) {
        Publish(MessageService::viewForWall);
        EXPECT_TRUE(a->GetBool("Wall_b"));
        Frame();
        ASSERT_TRUE(sm->IsInState(*a, "Wall")) << "frame " << i;
        EXPECT_GT(sm->StateTime(*a), lastTime) << "the wall view restarted at frame " << i;
        lastTime = sm->StateTime(*a);
    }
    // The wall view is closer to the runner and lower than the follow view.
    Transform* cam = rig()->Find("Camera");
    EXPECT_LT(cam->localPosition().y, CameraViews::Follow().position.y);
    EXPECT_LT(glm::length(cam->localPosition()), glm::length(CameraViews::Follow().position));

    // Nothing clears it but the clip's end.
    RunUntil(Time::timeAsDouble() + CameraViews::wallClip - 40 * kFrame - 0.1);
    EXPECT_TRUE(a->GetBool("Wall_b"));
    RunUntil(Time::timeAsDouble() + 0.2);
    EXPECT_FALSE(a->GetBool("Wall_b"));
    Frames(60);
    EXPECT_TRUE(sm->IsInState(*a, "Follow"));

    Publish(MessageService::viewForWall);
    EXPECT_TRUE(a->GetBool("Wall_b"));
    director()->SetFalseWall();
    EXPECT_FALSE(a->GetBool("Wall_b"));
    Publish(MessageService::viewForWall);
    EXPECT_TRUE(a->GetBool("Wall_b"));
}

TEST_F(CameraTest, FinishMessagesPickTheirViewAndAFailedHitShakes) {
    struct Case {
        int         id;
        const char* name;
        bool        finish, shooting, shake;
        const char* state; // where the rig's animation goes
    };
    const Case cases[] = {
        {MessageService::viewToFire, "viewToFire", true, false, false, "Finish"},
        {MessageService::viewToShot, "viewToShot", false, true, false, "FinishShooting"},
        {MessageService::wallDie, "wallDie", false, false, true, "Shake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        Frame();
        Animator* a = animator();
        Publish(c.id);
        EXPECT_EQ(a->GetBool("Finish_b"), c.finish);
        EXPECT_EQ(a->GetBool("FinishShooting_b"), c.shooting);
        EXPECT_EQ(a->GetTrigger("Shake"), c.shake);
        EXPECT_FALSE(a->GetBool("Wall_b"));
        Frame();
        EXPECT_EQ(a->CurrentStateName(), c.state);
        SceneManager::UnloadActive();
    }
}

TEST_F(CameraTest, TheShakeDiesAwayBackToTheFollowView) {
    Load();
    Frame();
    Publish(MessageService::wallDie);
    Frame();
    Animator* a = animator();
    ASSERT_EQ(a->CurrentStateName(), "Shake");
    RunUntil(Time::timeAsDouble() + CameraViews::shakeClip + 0.5);
    EXPECT_EQ(a->CurrentStateName(), "Follow");
    Transform* cam = rig()->Find("Camera");
    EXPECT_LT(glm::length(cam->localPosition() - CameraViews::Follow().position), 1e-3f);
}

// ---- The rig as the player sees it ---------------------------------------------------------------------

// The follow view: behind and above the runner, looking down the lane toward +z; the runner sits in
// the lower half of the portrait screen and both lanes are in the picture well ahead.
TEST_F(CameraTest, FollowViewLooksDownTheLaneFromBehindAndAbove) {
    setup.rigEuler = Vec3(0.0f);
    Load();
    Frame();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->gameObject()->name(), "Camera");
    EXPECT_EQ(cam->gameObject()->tag(), "MainCamera");
    EXPECT_EQ(cam->transform()->parent(), rig());

    const Vec3 eye = cam->transform()->position() - rig()->position();
    EXPECT_LT(eye.z, -3.0f);
    EXPECT_GT(eye.y, 3.0f);
    const Vec3 fwd = cam->transform()->forward();
    EXPECT_GT(fwd.z, 0.7f);
    EXPECT_LT(fwd.y, -0.2f);

    const Vec3 self = runner()->position();
    const Vec3 p    = cam->WorldToScreenPoint(self);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LT(p.y, 960.0f) << "the runner should stand in the lower half";
    EXPECT_GT(p.y, 100.0f);
    // Both lanes (4 units apart) from the runner's z to well ahead are on screen.
    for (Vec3 at :
         {self, self + Vec3(4.0f, 0.0f, 0.0f), self + Vec3(0.0f, 0.0f, 20.0f), self + Vec3(4.0f, 0.0f, 20.0f)}) {
        Vec3 s = cam->WorldToScreenPoint(at);
        EXPECT_GT(s.z, 0.0f);
        EXPECT_GT(s.x, 0.0f);
        EXPECT_LT(s.x, 1080.0f);
        EXPECT_GT(s.y, 0.0f);
        EXPECT_LT(s.y, 1920.0f);
    }
}

} // namespace
} // namespace rr::test
