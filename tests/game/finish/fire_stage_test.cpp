// The fire-hose stage: waiting for the press after `viewToFire`, aiming by the drag, the fires'
// damage ticks and flame stages, the end of the stage, the bystanders, and the runner's acceptance
// of a player-side fire controller.
#include "tests/support/finish_fixture.h"

#include "game/finish/fire.h"
#include "game/finish/fire_controller.h"
#include "game/finish/people.h"
#include "game/race/player_controller.h"
#include "game/race/player_model.h"

namespace rr::test {
namespace {

constexpr int kFireLayer = 7;

struct FireAt {
    Vec3  position;
    int   hp       = 6;
    int   damage   = 1;
    float cooldown = 0.25f;
    bool  active   = true;
};

class FireStage : public FinishTest {
protected:
    // The hose at the origin, 1 unit up, facing +z; the fires as direct children of the stage
    // (their colliders on the fire layer), each with three flame stages and a puff.
    void BuildStage(std::vector<FireAt> at) {
        Build([this, at](Scene& s) {
            SceneObject* stage = s.CreateObject("FireStage");
            controller         = stage->AddComponent<FireController>();
            SceneObject* hose  = s.CreateObject("Hose", stage->transform());
            hose->transform()->SetPosition({0.0f, 1.0f, 0.0f});
            SceneObject* jet = s.CreateObject("Jet", hose->transform());
            jet->transform()->SetLocalPosition({0.0f, 0.0f, 0.5f});
            jet->SetActive(false);
            controller->rukav         = hose->transform();
            controller->effect        = jet;
            controller->layerMaskFire = 1u << kFireLayer;
            fires.clear();
            for (size_t i = 0; i < at.size(); ++i) {
                SceneObject* obj = s.CreateObject("Fire" + std::to_string(i), stage->transform());
                obj->transform()->SetPosition(at[i].position);
                obj->SetLayer(kFireLayer);
                obj->AddComponent<BoxCollider>()->SetTrigger(true);
                auto* fire     = obj->AddComponent<Fire>();
                fire->hp       = at[i].hp;
                fire->damage   = at[i].damage;
                fire->cooldown = at[i].cooldown;
                for (int k = 0; k < 3; ++k) {
                    SceneObject* flames = s.CreateObject("Flames" + std::to_string(k), obj->transform());
                    flames->SetActive(k == 0);
                    fire->fires.push_back(flames);
                }
                SceneObject* puff = s.CreateObject("Puff", obj->transform());
                puff->SetActive(false);
                fire->SetEffect(puff);
                obj->SetActive(at[i].active);
                fires.push_back(fire);
            }
        });
    }
    Fire&        fire(size_t i) { return *fires[i].Get(); }
    float        yaw() { return Yaw(*controller->rukav.Get()); }
    SceneObject* jet() { return controller->effect.Get(); }
    // Which flame stages are on, as "100" for the large one only.
    std::string Flames(size_t i) {
        std::string s;
        for (const auto& f : fire(i).fires) s += f->activeSelf() ? '1' : '0';
        return s;
    }
    // `viewToFire`, then a press: the stage starts in that frame (after the frame ticks) and the
    // hose answers from the next, whose aim marks what the jet points at.
    void StartStage(float vx = 0.5f) {
        Publish(MessageController::Create(nullptr, MessageService::viewToFire));
        Press(vx);
        Steps(2);
    }

    Ref<FireController>    controller;
    std::vector<Ref<Fire>> fires;
};

TEST_F(FireStage, FiresAreTheDirectChildrenAndThePointerDoesNothingBeforeViewToFireAndAPress) {
    BuildStage({{{0.0f, 1.0f, 5.0f}}, {{3.0f, 1.0f, 5.0f}}});
    ASSERT_EQ(controller->fires.size(), 2u);
    EXPECT_EQ(controller->fires[1].Get(), &fire(1));

    Press(0.2f);
    Drag(0.9f);
    Steps(20);
    Release();
    Steps(2);
    EXPECT_FALSE(controller->canUse());
    EXPECT_FLOAT_EQ(yaw(), 0.0f);
    EXPECT_EQ(Count(MessageService::startToShot), 0u);

    Publish(MessageController::Create(nullptr, MessageService::viewToFire));
    Steps(10); // the pointer is up: still waiting
    EXPECT_EQ(Count(MessageService::startToShot), 0u);
    EXPECT_FALSE(jet()->activeSelf());

    Press();
    Step();
    EXPECT_EQ(Count(MessageService::startToShot), 1u);
    EXPECT_TRUE(controller->canUse());
    EXPECT_TRUE(jet()->activeSelf());
    Release();
    Steps(3);
    Press();
    Steps(3);
    EXPECT_EQ(Count(MessageService::startToShot), 1u) << "published once, at the first held frame";
}

TEST_F(FireStage, DraggingAcrossTheScreenTurnsTheHoseAHundredDegreesFromWhereThePressBegan) {
    BuildStage({{{0.0f, 1.0f, -5.0f}}}); // behind the hose: never in the way
    Publish(MessageController::Create(nullptr, MessageService::viewToFire));
    Press(0.5f);
    Step();
    Release();
    Step();
    Press(0.0f); // the press that counts comes once the hose answers
    Step();
    Drag(1.0f);
    Step();
    EXPECT_NEAR(yaw(), 100.0f, 1e-3f);
    EXPECT_NEAR(controller->ray().direction.x, std::sin(glm::radians(100.0f)), 1e-4f);
    Drag(0.5f);
    Step();
    EXPECT_NEAR(yaw(), 50.0f, 1e-3f);

    // A new press goes on from the current angle.
    Release();
    Step();
    Press(0.3f);
    Step();
    Drag(0.4f);
    Step();
    EXPECT_NEAR(yaw(), 60.0f, 1e-3f);
}

// hp 6, damage 1, cooldown 0.25 at 50 frames per second: 13 frames of timing, then the damage
// frame; 5 HP shows the medium flames, 3 HP the small ones, 0 puts the fire out.
TEST_F(FireStage, AMarkedFireLosesOneHpEveryFourteenHeldFramesThroughItsFlameStages) {
    BuildStage({{{0.0f, 1.0f, 5.0f}}});
    StartStage(); // this frame's aim marks the fire
    ASSERT_TRUE(fire(0).onObject);
    EXPECT_EQ(controller->lastFire.Get(), &fire(0));

    struct Expect {
        int         hp;
        std::string flames;
        bool        puff;
    };
    const std::vector<Expect> afterEach14 = {{5, "010", true}, {4, "010", true}, {3, "001", true},
                                             {2, "001", true}, {1, "001", true}, {0, "000", true}};
    for (size_t tick = 0; tick < afterEach14.size(); ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick + 1));
        fire(0).Effect()->SetActive(false);
        Steps(13);
        EXPECT_EQ(fire(0).hp, static_cast<int>(6 - tick)) << "no damage during the timing frames";
        Step();
        EXPECT_EQ(fire(0).hp, afterEach14[tick].hp);
        EXPECT_EQ(Flames(0), afterEach14[tick].flames);
        EXPECT_EQ(fire(0).Effect()->activeSelf(), afterEach14[tick].puff);
    }
    EXPECT_TRUE(fire(0).isDie);
    EXPECT_FALSE(fire(0).onObject);
    EXPECT_EQ(model()->xBonus, 2);
}

TEST_F(FireStage, ReleasingThePointerPausesAllBurningDown) {
    BuildStage({{{0.0f, 1.0f, 5.0f}}, {{0.0f, 1.0f, 8.0f}}});
    StartStage();
    Steps(5);
    const float timer = fire(0).TmpTime();
    Release();
    Steps(100);
    EXPECT_FLOAT_EQ(fire(0).TmpTime(), timer);
    EXPECT_EQ(fire(0).hp, 6);
    Press();
    Steps(8); // the timing frames left after the five held before
    EXPECT_EQ(fire(0).hp, 6);
    Step();
    EXPECT_EQ(fire(0).hp, 5);
}

// Two fires 5 units ahead at yaw -20 and +20 degrees, seen from the hose at the origin.
std::vector<FireAt> TwoFiresApart(int hp0 = 6, int hp1 = 6, float cooldown = 0.25f) {
    const float d = 5.0f, s = d * std::sin(glm::radians(20.0f)), c = d * std::cos(glm::radians(20.0f));
    return {{{-s, 1.0f, c}, hp0, 1, cooldown}, {{s, 1.0f, c}, hp1, 1, cooldown}};
}

TEST_F(FireStage, SweepingTheJetAcrossTwoFiresLeavesBothBurningDownAfterItTurnsAway) {
    // The hose starts between them.
    BuildStage(TwoFiresApart());
    StartStage(0.5f);
    EXPECT_FALSE(fire(0).onObject);
    EXPECT_FALSE(fire(1).onObject);
    for (float vx : {0.4f, 0.3f, 0.5f, 0.6f, 0.7f, 0.9f}) { // -20 … +20 … then far past both
        Drag(vx);
        Step();
    }
    EXPECT_TRUE(fire(0).onObject);
    EXPECT_TRUE(fire(1).onObject);
    EXPECT_EQ(controller->lastFire.Get(), &fire(1));
    Steps(6 * 14);
    EXPECT_TRUE(fire(0).isDie);
    EXPECT_TRUE(fire(1).isDie);
}

TEST_F(FireStage, TheLastFireOutPublishesStopGameOnceWithIsWinSetAndSwitchesTheJetOff) {
    BuildStage(TwoFiresApart(1, 2, 0.0f));
    StartStage(0.5f);
    Drag(0.3f);
    Steps(3); // marked, one frame of timing, the damage frame
    ASSERT_TRUE(fire(0).isDie);
    EXPECT_FALSE(fire(1).onObject);
    EXPECT_EQ(Count(MessageService::stopGame), 0u);
    Drag(0.7f);
    Steps(5);
    ASSERT_TRUE(fire(1).isDie);
    ASSERT_EQ(Count(MessageService::stopGame), 1u);
    const size_t stopAt = Ids(MessageService::stopGame)[0];
    const Heard& stop   = heard[stopAt];
    EXPECT_TRUE(isWin[stopAt]);
    EXPECT_EQ(stop.data, "");
    EXPECT_EQ(stop.sender.Get(), static_cast<Component*>(controller.Get()));
    EXPECT_FALSE(jet()->activeSelf());
    EXPECT_FALSE(controller->canUse());
    EXPECT_EQ(model()->xBonus, 3);

    const float before = yaw();
    Drag(0.1f);
    Steps(20);
    EXPECT_EQ(Count(MessageService::stopGame), 1u);
    EXPECT_FLOAT_EQ(yaw(), before) << "the hose no longer answers the pointer";
}

TEST_F(FireStage, EmptyFiresEndTheStageAtTheFirstHeldFrame) {
    BuildStage({});
    StartStage();
    EXPECT_EQ(Count(MessageService::stopGame), 1u);
    EXPECT_TRUE(model()->IsWin());
    EXPECT_LT(Ids(MessageService::startToShot)[0], Ids(MessageService::stopGame)[0]);
}

TEST_F(FireStage, AFireThatIsSwitchedOffNeverBurnsDownAndAStopGameFromElsewhereEndsTheHose) {
    BuildStage({{{0.0f, 1.0f, 5.0f}, 1, 1, 0.0f}, {{0.0f, 1.0f, 8.0f}, 1, 1, 0.0f, false}});
    StartStage();
    Steps(5);
    fire(1).onObject = true; // marked, but off
    Steps(50);
    EXPECT_TRUE(fire(0).isDie);
    EXPECT_EQ(fire(1).hp, 1);
    EXPECT_EQ(Count(MessageService::stopGame), 0u);

    model()->SetIsWin(true);
    Publish(MessageController::Create(nullptr, MessageService::stopGame)); // the finish timer
    EXPECT_FALSE(controller->canUse());
    fire(1).gameObject()->SetActive(true);
    Steps(10);
    EXPECT_EQ(fire(1).hp, 1);
    EXPECT_EQ(Count(MessageService::stopGame), 1u);
}

TEST_F(FireStage, ADamageThatJumpsABandLeavesOnlyTheStageOfTheHpLeft) {
    BuildStage({{{0.0f, 1.0f, 5.0f}, 6, 3, 0.0f}, {{0.0f, 1.0f, 8.0f}, 6, 6, 0.0f}});
    StartStage();
    fire(1).onObject = true;
    Steps(2);
    EXPECT_EQ(fire(0).hp, 3);
    EXPECT_EQ(Flames(0), "001");
    EXPECT_TRUE(fire(1).isDie);
    EXPECT_EQ(Flames(1), "000") << "an extinguished fire shows no flames";
}

TEST_F(FireStage, ABystanderOfAFireThatWentOutRunsOffAlongMinusZAndIsGoneThreeSecondsLater) {
    Ref<People>   person;
    Ref<Animator> animator;
    BuildStage({{{0.0f, 1.0f, 5.0f}, 1, 1, 0.0f}, {{0.0f, 1.0f, 8.0f}}});
    {
        SceneObject* obj = scene().CreateObject("Bystander");
        obj->transform()->SetPosition({1.5f, 0.0f, 5.0f});
        person           = obj->AddComponent<People>();
        animator         = obj->AddComponent<Animator>();
        person->myFire   = fires[0];
        person->speed    = 2.0f;
        person->animator = animator;
    }
    Steps(30);
    EXPECT_FLOAT_EQ(person->transform()->position().z, 5.0f) << "stands by while its fire burns";
    StartStage();
    Steps(2);
    ASSERT_TRUE(fire(0).isDie);
    Step();
    EXPECT_TRUE(person->isRun());
    EXPECT_TRUE(animator->GetTrigger("Run"));
    const float z0 = person->transform()->position().z;
    Steps(50);
    EXPECT_NEAR(person->transform()->position().z, z0 - 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(person->transform()->position().x, 1.5f);
    Steps(98);
    EXPECT_TRUE(person) << "still there just before 3 s";
    Steps(3);
    EXPECT_FALSE(person);
}

// ---- The runner and the fire controller's offer -------------------------------------------------------
TEST_F(FireStage, TheRunnerKeepsOnlyAPlayerSideFireControllerOfferedToIt) {
    Ref<PlayerController> pc;
    Ref<FireController>   enemySide, playerSide;
    Build([&](Scene& s) {
        SceneObject* runner                           = s.CreateObject("Runner");
        runner->AddComponent<PlayerModel>()->animator = runner->AddComponent<Animator>();
        pc                                            = runner->AddComponent<PlayerController>();
        enemySide                                     = s.CreateObject("EnemyHose")->AddComponent<FireController>();
        enemySide->playerSide                         = PlayerSide::Enemy;
        playerSide                                    = s.CreateObject("Hose")->AddComponent<FireController>();
    });
    Publish(MessageController::Create(enemySide.Get(), MessageService::sendWithObject));
    Publish(MessageController::Create(model(), MessageService::sendWithObject));
    EXPECT_FALSE(pc->fireController);
    Publish(MessageController::Create(playerSide.Get(), MessageService::sendWithObject));
    EXPECT_EQ(pc->fireController.Get(), static_cast<Component*>(playerSide.Get()));

    // Accepted once: later offers are not heard.
    Ref<FireController> another;
    another = scene().CreateObject("Another")->AddComponent<FireController>();
    Publish(MessageController::Create(another.Get(), MessageService::sendWithObject));
    EXPECT_EQ(pc->fireController.Get(), static_cast<Component*>(playerSide.Get()));
}

} // namespace
} // namespace rr::test
