// The shooting stage: the start on the first held frame, the hand-over of the gun, presses and held
// time, the aim by the drag, bullets (also through thin targets), targets going down, the end of the
// stage and the movers.
#include "tests/support/finish_fixture.h"

#include "game/finish/aim_mark.h"
#include "game/finish/bullet.h"
#include "game/finish/move_target.h"
#include "game/finish/player_shooting.h"
#include "game/finish/shoot_target.h"
#include "game/finish/shot_controller.h"

namespace rr::test {
namespace {

class ShootingStage : public FinishTest {
protected:
    struct TargetAt {
        Vec3  position; // of the mover
        int   hp    = 1;
        float depth = 0.06f;
    };
    // The runner at the origin facing +z (gun point 1.4 up, 0.6 ahead), a ShotController with
    // targets on still movers, and a plain wall (no ShootTarget) far behind them.
    void BuildRange(std::vector<TargetAt> at, float bulletSpeed = 30.0f) {
        Build([this, at, bulletSpeed](Scene& s) {
            SceneObject* r   = s.CreateObject("Runner");
            auto*        pm  = r->AddComponent<PlayerModel>();
            pm->animator     = r->AddComponent<Animator>();
            SceneObject* gun = s.CreateObject("Gun", r->transform());
            gun->SetActive(false);
            pm->gun             = gun;
            SceneObject* muzzle = s.CreateObject("PointForGun", r->transform());
            muzzle->transform()->SetLocalPosition({0.0f, 1.4f, 0.6f});
            pm->pointForGun = muzzle->transform();
            pm->gunEffect   = Template("Flash", [](SceneObject&) {});
            pm->bullet      = Template("Bullet", [bulletSpeed](SceneObject& b) {
                b.AddComponent<BoxCollider>()->SetTrigger(true);
                auto* body        = b.AddComponent<Rigidbody>();
                body->isKinematic = true;
                auto* bullet      = b.AddComponent<Bullet>();
                bullet->speed     = bulletSpeed;
                bullet->effect    = Template("Hit", [](SceneObject&) {});
            });
            runner          = pm;

            controller = s.CreateObject("Range")->AddComponent<ShotController>();
            targets.clear();
            for (const TargetAt& t : at) {
                SceneObject* mover = s.CreateObject("Mover", controller->transform());
                mover->transform()->SetPosition(t.position);
                auto* move        = mover->AddComponent<MoveTarget>();
                move->speed       = 0.0f;
                move->point1      = s.CreateObject("P1", controller->transform())->transform();
                move->point2      = s.CreateObject("P2", controller->transform())->transform();
                SceneObject* face = s.CreateObject("Target", mover->transform());
                face->transform()->SetLocalPosition({0.0f, 1.4f, 0.0f});
                auto* box = face->AddComponent<BoxCollider>();
                box->SetTrigger(true);
                box->SetSize({1.0f, 1.0f, t.depth});
                auto* target     = face->AddComponent<ShootTarget>();
                target->HP       = t.hp;
                target->animator = face->AddComponent<Animator>();
                target->animator->SetEnabled(false);
                controller->targets.push_back(target);
                targets.push_back(target);
            }
            SceneObject* wall = s.CreateObject("Wall");
            wall->transform()->SetPosition({0.0f, 1.4f, 30.0f});
            wall->AddComponent<BoxCollider>()->SetSize({40.0f, 10.0f, 1.0f});
        });
    }
    void            ViewToShot() { Publish(MessageController::Create(runner.Get(), MessageService::viewToShot)); }
    PlayerShooting* shooter() const { return runner->GetComponent<PlayerShooting>(); }
    int             Bullets() {
                    int n = 0;
                    for (SceneObject* o : scene().RootObjects()) n += o->GetComponent<Bullet>() && !o->isDestroyPending() ? 1 : 0;
        return n;
    }
    int Hits() {
        int n = 0;
        for (SceneObject* o : scene().RootObjects()) n += o->name() == "Hit" ? 1 : 0;
        return n;
    }
    // `viewToShot`, one second for the gun, then a fresh press.
    void ArmAndPress(float vx = 0.5f) {
        ViewToShot();
        Steps(52);
        ASSERT_NE(shooter(), nullptr);
        Press(vx);
        Step();
    }

    Ref<PlayerModel>              runner;
    Ref<ShotController>           controller;
    std::vector<Ref<ShootTarget>> targets;
};

TEST_F(ShootingStage, APointerHeldAtViewToShotStartsTheStageAtOnceButShootingNeedsAFreshPress) {
    BuildRange({{{0.0f, 0.0f, 10.0f}}});
    Press();
    Step();
    ViewToShot();
    EXPECT_EQ(Count(MessageService::startToShot), 1u) << "in the same frame, before the gun";
    EXPECT_TRUE(controller->isStarted());
    EXPECT_EQ(shooter(), nullptr);

    Steps(49);
    EXPECT_EQ(shooter(), nullptr);
    Steps(2); // one second after viewToShot
    ASSERT_NE(shooter(), nullptr);
    Step();
    EXPECT_TRUE(runner->gun->activeSelf());
    EXPECT_TRUE(runner->animator->GetBool("Aim_b"));
    Steps(60); // still the old press
    EXPECT_FALSE(shooter()->canUse());
    EXPECT_EQ(Haptics::callCount(), 0);
    Release();
    Step();
    Press();
    Step();
    EXPECT_TRUE(shooter()->canUse());
    EXPECT_EQ(Count(MessageService::startToShot), 1u);
}

TEST_F(ShootingStage, HeldTimeAddsUpAcrossPressesToTheFirstShot) {
    BuildRange({{{0.0f, 0.0f, 10.0f}}});
    ViewToShot();
    Steps(52);
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        Press();
        Steps(10); // 0.2 s
        EXPECT_EQ(Haptics::callCount(), press == 3 ? 1 : 0);
        Release();
        Steps(10);
    }
    EXPECT_EQ(runner->animator->GetTrigger("Shoot") || Bullets() + Hits() > 0, true);
    EXPECT_EQ(Haptics::lastDuration() == 300 || Haptics::lastDuration() == 200, true);
}

TEST_F(ShootingStage, DraggingTheWholeWidthTurnsTheRunnerAHundredDegreesAndBackRestoresIt) {
    BuildRange({{{0.0f, 0.0f, 10.0f}}});
    ArmAndPress(0.0f);
    Drag(1.0f);
    Step();
    EXPECT_NEAR(Yaw(*runner->transform()), 100.0f, 1e-3f);
    const Vec3 dir  = shooter()->ray().direction;
    const Vec3 want = glm::normalize(runner->transform()->forward() + runner->transform()->right() * 0.15f);
    EXPECT_NEAR(glm::length(dir - want), 0.0f, 1e-4f);
    Drag(0.0f);
    Step();
    EXPECT_NEAR(Yaw(*runner->transform()), 0.0f, 1e-3f);
}

TEST_F(ShootingStage, BulletsTakeHpAndATargetAtZeroGoesDownOnceStoppingItsMover) {
    BuildRange({{{0.0f, 0.0f, 10.0f}, 2}});
    ArmAndPress(0.5f);
    Drag(0.5f - 8.53f / 100.0f); // turns off the aim's lean to the right: straight ahead
    ShootTarget& t     = *targets[0].Get();
    MoveTarget*  mover = t.transform()->parent()->gameObject()->GetComponent<MoveTarget>();
    mover->isActive    = true;
    ASSERT_TRUE(RunWhile([&] { return t.HP == 2; }, 3.0));
    EXPECT_EQ(t.HP, 1);
    EXPECT_FALSE(t.isDie);
    ASSERT_TRUE(RunWhile([&] { return !t.isDie; }, 3.0));
    EXPECT_EQ(t.HP, 0) << "exactly 0 brings it down";
    EXPECT_TRUE(t.animator->enabled());
    EXPECT_FALSE(mover->isActive);
    EXPECT_EQ(model()->xBonus, 2);
    EXPECT_EQ(Haptics::lastDuration(), 200);

    // A hit on a target that is down changes nothing on it.
    t.SetDamage(1);
    EXPECT_EQ(t.HP, 0);
    EXPECT_EQ(model()->xBonus, 2);
}

TEST_F(ShootingStage, ABulletEndsOnAnyColliderAndAFastOneDoesNotPassAThinTarget) {
    // Thin (1 cm) and a bullet of 55 units per second: 0.92 units per frame.
    BuildRange({{{0.0f, 0.0f, 7.3f}, 1, 0.01f}}, 55.0f);
    SceneObject* shot                       = Instantiate(runner->bullet, {0.0f, 1.4f, 0.0f});
    shot->GetComponent<Bullet>()->direction = kForward;
    ASSERT_TRUE(RunWhile([&] { return !targets[0]->isDie; }, 1.0)) << "the bullet flew through";
    Step();
    EXPECT_EQ(Bullets(), 0);
    EXPECT_EQ(Hits(), 1);

    // Past the fallen target's line, a bullet meets the plain wall: it ends there, no damage.
    SceneObject* miss                       = Instantiate(runner->bullet, {5.0f, 1.4f, 0.0f});
    miss->GetComponent<Bullet>()->direction = kForward;
    Haptics::ResetCount();
    ASSERT_TRUE(RunWhile([&] { return Haptics::callCount() == 0; }, 2.0));
    EXPECT_EQ(Haptics::lastDuration(), 200);
    Step();
    EXPECT_EQ(Bullets(), 0);
    EXPECT_EQ(Hits(), 2);
}

TEST_F(ShootingStage, TheLastTargetDownPublishesStopGameOnceWithIsWinAndShootingStops) {
    BuildRange({{{0.0f, 0.0f, 10.0f}}, {{3.0f, 0.0f, 10.0f}}});
    ArmAndPress();
    targets[0]->SetDamage(1);
    Steps(5);
    EXPECT_EQ(Count(MessageService::stopGame), 0u);
    targets[1]->SetDamage(5);
    Step();
    ASSERT_EQ(Count(MessageService::stopGame), 1u);
    EXPECT_TRUE(isWin[Ids(MessageService::stopGame)[0]]);
    EXPECT_FALSE(controller->isStarted());
    EXPECT_TRUE(shooter()->isStopped());
    const int   vibrations = Haptics::callCount();
    const float yaw        = Yaw(*runner->transform());
    Drag(0.9f);
    Steps(60);
    EXPECT_EQ(Haptics::callCount(), vibrations);
    EXPECT_FLOAT_EQ(Yaw(*runner->transform()), yaw);
    EXPECT_EQ(Count(MessageService::stopGame), 1u);
}

TEST_F(ShootingStage, NoTargetsEndTheStageAtTheFirstPhysicsTickAfterTheStart) {
    BuildRange({});
    ViewToShot();
    Steps(3);
    EXPECT_EQ(Count(MessageService::stopGame), 0u);
    Press();
    Step(); // the start (after this frame's physics tick)
    EXPECT_EQ(Count(MessageService::startToShot), 1u);
    EXPECT_EQ(Count(MessageService::stopGame), 0u);
    Step();
    EXPECT_EQ(Count(MessageService::stopGame), 1u);
    EXPECT_TRUE(model()->IsWin());
}

// A mover slides toward +x first, overshoots a turning point by up to a step, then turns.
TEST_F(ShootingStage, AMoverSlidesBetweenItsTurningPointsOnceTheStageIsInView) {
    Ref<MoveTarget> move;
    Build([&](Scene& s) {
        SceneObject* root  = s.CreateObject("Range");
        SceneObject* mover = s.CreateObject("Mover", root->transform());
        move               = mover->AddComponent<MoveTarget>();
        move->speed        = 5.0f; // 0.1 per frame
        move->point1       = s.CreateObject("P1", root->transform())->transform();
        move->point2       = s.CreateObject("P2", root->transform())->transform();
        move->point1->SetLocalPosition({-1.0f, 0.0f, 0.0f});
        move->point2->SetLocalPosition({1.05f, 0.0f, 0.0f});
    });
    Steps(10);
    EXPECT_FLOAT_EQ(move->transform()->localPosition().x, 0.0f) << "still until viewToShot";
    Publish(MessageController::Create(nullptr, MessageService::viewToShot));
    EXPECT_TRUE(move->isActive);
    float maxX = 0.0f, minX = 0.0f;
    for (int i = 0; i < 120; ++i) {
        Step();
        maxX = std::max(maxX, move->transform()->localPosition().x);
        minX = std::min(minX, move->transform()->localPosition().x);
    }
    EXPECT_NEAR(maxX, 1.1f, 1e-3f);
    EXPECT_NEAR(minX, -1.0f, 0.101f);
    EXPECT_LT(minX, -1.0f + 1e-4f);
}

// The crosshair sits where the next shot goes: on the target the aim (leaning right, with the
// bullet's drop) meets, moving with the drag; off before the gun is out and after stopGame.
TEST_F(ShootingStage, TheAimMarkSitsWhereTheNextShotGoes) {
    BuildRange({{{1.4f, 0.0f, 10.0f}}});
    SceneObject* mark = scene().CreateObject("Mark");
    auto*        aim  = scene().CreateObject("Aim")->AddComponent<AimMark>();
    aim->mark         = mark;
    model()->PlayerGO.SetValue(Ref<SceneObject>(runner->gameObject()));
    Step();
    EXPECT_FALSE(aim->shown()) << "no gun yet";

    ArmAndPress();
    EXPECT_TRUE(aim->shown());
    // From the gun (0, 1.4, 0.6) along (0.15, 0, 1) normalised, less 0.02 down: the face at z 9.97.
    const Vec3 on = mark->transform()->position();
    EXPECT_NEAR(on.z, 9.97f, 0.02f);
    EXPECT_NEAR(on.x, 0.15f * (9.97f - 0.6f), 0.05f);
    EXPECT_LT(on.y, 1.4f);

    Drag(0.4f); // turns the runner left by 10 degrees: off the target, out to the mark's reach
    Step();
    Step();
    const Vec3 off = mark->transform()->position();
    EXPECT_LT(off.x, on.x - 1.0f);
    EXPECT_NEAR(glm::length(off - Vec3(0.0f, 1.4f, 0.6f)), aim->reach, 0.05f);

    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    Step();
    EXPECT_FALSE(aim->shown());
}

} // namespace
} // namespace rr::test
