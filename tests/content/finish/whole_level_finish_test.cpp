// Whole levels, one per runner type: the level bot plays from the start button to the finish line,
// then a player's hand plays the finish stage until `stopGame`, which must come from the stage
// (cleared before its timer) with IsWin set.
#include "tests/support/level_harness.h"

#include "game/finish/bullet.h"
#include "game/finish/fire.h"
#include "game/finish/fire_controller.h"
#include "game/finish/move_target.h"
#include "game/finish/player_shooting.h"
#include "game/finish/shoot_target.h"
#include "game/finish/shot_controller.h"

#include <cmath>

namespace rr::test {
namespace {

class WholeLevelFinish : public LevelSceneTest {
protected:
    void Play(const char* type) {
        json lv                         = ValidLevel();
        lv["player"]["playerType"]      = type;
        lv["track"]["pointForFinisher"] = 60; // 6 past the finish line, as in the shipped levels
        Load(Spec(lv));
        ASSERT_TRUE(PlayWithBot(120.0)) << "the race was not won";
        Input::FeedUp(Input::feedPosition());
        Frame();
        finishTime = model()->FinishTime;
    }
    // The stage ended the level: startToShot, then one stopGame from `stage`, won, time to spare.
    void ExpectClearedBy(Component* stage) {
        ASSERT_EQ(HeardCount(MessageService::stopGame), 1);
        const Heard stop  = Of(MessageService::stopGame)[0];
        const Heard start = Of(MessageService::startToShot)[0];
        EXPECT_LT(start.time, stop.time);
        EXPECT_EQ(stop.sender.Get(), stage);
        EXPECT_TRUE(model()->IsWin());
        EXPECT_GT(model()->FinishTime, 0.0f) << "the finish timer ran out first";
        EXPECT_LT(model()->FinishTime, finishTime);
    }
    static float Across(float vx) { return vx * static_cast<float>(Screen::width()); }

    float finishTime = 0.0f;
};

TEST_F(WholeLevelFinish, AFirefighterPutsOutEveryFireBeforeTheTimer) {
    Play("Fireman");
    FireController* hose = scene().FindObjectOfType<FireController>(true);
    ASSERT_NE(hose, nullptr);
    // Press, sweep the jet across the whole stage and back, and hold.
    Input::FeedDown({Across(0.5f), 960.0f});
    Frames(2);
    for (float vx = 0.5f; vx > 0.2f; vx -= 0.01f) Input::FeedMove({Across(vx), 960.0f}), Frame();
    for (float vx = 0.2f; vx < 0.8f; vx += 0.01f) Input::FeedMove({Across(vx), 960.0f}), Frame();
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::stopGame); }, 20.0));
    for (const auto& fire : hose->fires) EXPECT_TRUE(fire->isDie);
    EXPECT_EQ(model()->xBonus, 1 + static_cast<int>(hose->fires.size()));
    ExpectClearedBy(hose);
}

TEST_F(WholeLevelFinish, APoliceOfficerBringsDownEveryTargetBeforeTheTimer) {
    Play("Policeman");
    ShotController* range = scene().FindObjectOfType<ShotController>(true);
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(RunWhile([&] { return !runner()->GetComponent<PlayerShooting>(); }, 2.0));
    Frame();
    Input::FeedDown({Across(0.5f), 960.0f}); // a fresh press, facing +z: yaw 0 at the press
    Frame();
    const float lean = glm::degrees(std::atan(0.15f));
    ASSERT_TRUE(RunWhile(
        [&] {
            if (HeardAny(MessageService::stopGame)) return false;
            // Aim at the nearest standing target, where it will be when the shot gets there.
            const Vec3   from = runnerModel()->pointForGun->position();
            ShootTarget* best = nullptr;
            for (const auto& t : range->targets)
                if (!t->isDie && (!best || t->transform()->position().z < best->transform()->position().z))
                    best = t.Get();
            if (!best) return true;
            const MoveTarget* mover = best->transform()->parent()->gameObject()->GetComponent<MoveTarget>();
            Vec3              at    = best->transform()->position() + Vec3(0.0f, 1.0f, 0.0f);
            const float       fly   = glm::length(at - from) / 30.0f + 2.0f / 60.0f; // and the aim a frame old
            at.x += (mover->movingForward() ? -1.0f : 1.0f) * mover->speed * fly;
            const float yaw = glm::degrees(std::atan2(at.x - from.x, at.z - from.z)) - lean;
            Input::FeedMove({Across(0.5f + yaw / 100.0f), 960.0f});
            return true;
        },
        30.0));
    for (const auto& t : range->targets) EXPECT_TRUE(t->isDie);
    EXPECT_EQ(model()->xBonus, 1 + static_cast<int>(range->targets.size()));
    ExpectClearedBy(range);
}

} // namespace
} // namespace rr::test
