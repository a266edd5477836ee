// StopLineOnce: a stop line's volume is switched off after the first runner has entered it (in the
// next frame tick), and stays on for anything that is not a runner.
#include "tests/support/scene_fixture.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "game/race/player_model.h"
#include "game/race/stop_line_once.h"

namespace rr::test {
namespace {

class StopLineOnceTest : public SceneTest {
protected:
    void SetUp() override { PhysicsWorld::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        PhysicsWorld::Uninstall();
    }

    // A line at z 5 and a kinematic mover at z 0, with or without a PlayerModel on its parent.
    void Build(bool runner) {
        LoadScene([this, runner](Scene& s) {
            SceneObject* line = s.CreateObject("StopLine");
            line->transform()->SetPosition({0.0f, 0.0f, 5.0f});
            volume = line->AddComponent<BoxCollider>();
            volume->SetTrigger(true);
            volume->SetSize({3.0f, 2.0f, 0.3f});
            volume->SetCenter({0.0f, 1.0f, 0.15f});
            once = line->AddComponent<StopLineOnce>();

            SceneObject* root = s.CreateObject("Mover");
            if (runner) root->AddComponent<PlayerModel>();
            SceneObject* bodyObj = s.CreateObject("Body", root->transform());
            bodyObj->AddComponent<BoxCollider>()->SetCenter({0.0f, 0.9f, 0.0f});
            auto* body        = bodyObj->AddComponent<Rigidbody>();
            body->isKinematic = true;
            body->useGravity  = false;
            mover             = root->transform();
        });
        Frame();
    }
    // Moves to z, then runs a frame (the contact) and one more (the switch-off).
    void MoveTo(float z) {
        mover->SetPosition({0.0f, 0.0f, z});
        Frame();
    }

    Ref<BoxCollider>  volume;
    Ref<StopLineOnce> once;
    Ref<Transform>    mover;
};

TEST_F(StopLineOnceTest, TheFirstRunnerInSwitchesTheVolumeOffInTheNextFrame) {
    Build(true);
    MoveTo(5.2f);
    ASSERT_TRUE(once->used());
    Frame();
    EXPECT_FALSE(volume->enabled());
    EXPECT_FALSE(once->enabled());
}

TEST_F(StopLineOnceTest, SomethingThatIsNotARunnerLeavesItOn) {
    Build(false);
    MoveTo(5.2f);
    Frames(2);
    EXPECT_FALSE(once->used());
    EXPECT_TRUE(volume->enabled());
}

} // namespace
} // namespace rr::test
