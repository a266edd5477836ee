// The hand that follows the finger: it rests off screen, rushes to a press, shows its pressed pose
// while the finger is down, follows a drag, and drifts back to rest 2 s after the last input.
#include "tests/support/ui_fixture.h"

#include "content/tuning_templates.h"
#include "engine/core/random.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/screens/marketing_hand.h"

namespace rr::test {
namespace {

class HandTest : public UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        Random::Seed(7);
        LoadScene([](Scene&) { Instantiate(MarketingHandTemplate()); });
        Frame(); // Start
    }
    void TearDown() override {
        Time::SetTimeScale(1.0f);
        UiSceneTest::TearDown();
    }
    MarketingHand& hand() { return *scene().FindObjectOfType<MarketingHand>(); }
    Vec3           pos() { return hand().transform()->position(); }
    // The hand's size against its size at activation.
    float scale() { return hand().transform()->localScale().x / hand().DefaultScale().x; }
    float tilt() {
        float z = hand().transform()->localEulerAngles().z;
        return z > 180.0f ? z - 360.0f : z;
    }
    // Frames until `seconds` of game time have passed.
    void For(double seconds) { RunUntil(Time::timeAsDouble() + seconds); }
};

TEST_F(HandTest, RestsBelowTheRightEdgeUntilTouched) {
    EXPECT_EQ(hand().DefaultPos(), Vec3(1080.0f + 200.0f, -100.0f, 0.0f));
    EXPECT_NEAR(glm::distance(pos(), hand().DefaultPos()), 0.0f, 1e-3f);
    // The rest x was taken once: a later screen size leaves it where it was.
    Input::SetScreenSize(720, 1280);
    For(3.0);
    EXPECT_EQ(hand().DefaultPos().x, 1280.0f);
    EXPECT_NEAR(pos().x, 1280.0f, 1e-2f);
    EXPECT_NEAR(scale(), 1.1f, 1e-3f); // not pressed: drawn a little bigger
}

TEST_F(HandTest, APressRushesToTheFingerAndShowsThePressedPoseUntilTheRelease) {
    const Vec3 before = pos();
    Input::FeedDown({300.0f, 800.0f});
    Frame();
    EXPECT_EQ(hand().Target(), Vec3(300.0f, 800.0f, 0.0f));
    EXPECT_EQ(hand().Speed(), 30.0f);
    EXPECT_EQ(hand().DefaultPos().y, 800.0f);
    // One frame at rate 30: half of the way (clamp(30 / 60) = 0.5).
    EXPECT_NEAR(glm::distance(pos(), glm::mix(before, Vec3(300.0f, 800.0f, 0.0f), 0.5f)), 0.0f, 1e-2f);
    // The pressed pose once the hand has been looked at after a frame tick of its own.
    Frame();
    EXPECT_TRUE(hand().CanScale());
    For(0.5);
    EXPECT_NEAR(glm::distance(pos(), Vec3(300.0f, 800.0f, 0.0f)), 0.0f, 0.5f);
    EXPECT_NEAR(scale(), 1.0f, 1e-3f);

    // A drag takes it along, and the rest height follows the finger slowly.
    Input::FeedMove({500.0f, 1200.0f});
    For(0.5);
    EXPECT_EQ(hand().Target(), Vec3(500.0f, 1200.0f, 0.0f));
    EXPECT_GT(hand().DefaultPos().y, 800.0f);
    EXPECT_LT(hand().DefaultPos().y, 1200.0f);
    EXPECT_TRUE(hand().CanScale());

    // The release moves the rest height by -199 .. 200 pixels and ends the pressed pose.
    const float restY = hand().DefaultPos().y;
    Input::FeedUp({500.0f, 1200.0f});
    Frame();
    const float moved = hand().DefaultPos().y - restY;
    EXPECT_GE(moved, -199.0f);
    EXPECT_LE(moved, 200.0f);
    EXPECT_EQ(moved, std::round(moved));
    EXPECT_FALSE(hand().CanScale());
    EXPECT_FALSE(hand().ScalerRunning());
    For(0.5);
    EXPECT_NEAR(scale(), 1.1f, 1e-3f);
}

TEST_F(HandTest, GoesToRestTwoSecondsAfterTheLastReleaseNotWhileHeld) {
    Input::FeedDown({300.0f, 800.0f});
    For(3.0); // held for 3 s: the idle time restarts every frame
    EXPECT_LT(hand().CurrentDelay(), 0.02f);
    EXPECT_EQ(hand().Target(), Vec3(300.0f, 800.0f, 0.0f));
    Input::FeedUp({300.0f, 800.0f});
    For(1.9);
    EXPECT_EQ(hand().Target(), Vec3(300.0f, 800.0f, 0.0f));
    For(0.15);
    EXPECT_EQ(hand().Target(), hand().DefaultPos());
    EXPECT_EQ(hand().Speed(), 4.0f);
    For(3.0);
    EXPECT_NEAR(pos().x, 1280.0f, 1.0f); // off screen, past the right edge
    EXPECT_NEAR(pos().y, hand().DefaultPos().y, 1.0f);
}

TEST_F(HandTest, APressBeforeRestRestartsThePressedPose) {
    Input::FeedDown({300.0f, 800.0f});
    Frame();
    Input::FeedUp({300.0f, 800.0f});
    Frame();
    EXPECT_FALSE(hand().CanScale());
    Input::FeedDown({900.0f, 1700.0f});
    Frame();
    Frame();
    EXPECT_TRUE(hand().CanScale());
    EXPECT_EQ(hand().Speed(), 30.0f);
    EXPECT_FLOAT_EQ(hand().CurrentDelay(), 1.0f / 60.0f); // reset by the held pointer, then this frame's idle time
}

TEST_F(HandTest, LeansBySoWhereOnTheScreenItHeads) {
    struct Case {
        Vec2  at;
        float degrees;
    };
    for (const Case c : {Case{{0.0f, 0.0f}, 35.0f}, Case{{1080.0f, 1920.0f}, -15.0f}, Case{{540.0f, 960.0f}, 10.0f}}) {
        Input::FeedDown(c.at);
        For(2.0);
        EXPECT_NEAR(tilt(), c.degrees, 0.05f) << c.at.x << ", " << c.at.y;
        Input::FeedUp(c.at);
        Frame();
    }
}

TEST_F(HandTest, KeepsMovingWhileGameTimeStandsStill) {
    Time::SetTimeScale(0.0f);
    Input::FeedDown({300.0f, 800.0f});
    Frames(30);
    EXPECT_NEAR(glm::distance(pos(), Vec3(300.0f, 800.0f, 0.0f)), 0.0f, 0.5f);
}

TEST_F(HandTest, TakesNoPress) {
    auto* image = hand().GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->raycastTarget()); // the game under it gets every touch
}

} // namespace
} // namespace rr::test
