// The finish sets as the levels spawn them: what each stage is made of and that it can be played
// (every fire within the jet's reach and in its sight, flames burning, targets on movers, bullets
// that meet only the range).
#include "tests/support/level_harness.h"

#include "content/finish_templates.h"
#include "engine/render/particles.h"
#include "game/finish/bullet.h"
#include "game/finish/fire.h"
#include "game/finish/fire_controller.h"
#include "game/finish/move_target.h"
#include "game/finish/people.h"
#include "game/finish/shoot_target.h"
#include "game/finish/shot_controller.h"
#include "game/race/player_controller.h"

namespace rr::test {
namespace {

// Loads a level with a chosen runner type, then looks up the spawned finish stage in the active
// scene and checks its parts. Everything is read from the scene that is active at that moment, so
// a test that loads several levels unloads the scene and stops the routines before the next load.
class FinishSets : public LevelSceneTest {
protected:
    // Starts from the valid level and overrides only what a test needs. An empty finish leaves
    // that key as the valid level has it; a given one replaces the whole block, so fields it omits
    // fall back to the parser's defaults.
    LevelSpec Level(const char* playerType, const json& finish = json::object()) {
        json lv                    = ValidLevel();
        lv["player"]["playerType"] = playerType;
        if (!finish.empty()) lv["finish"] = finish;
        return Spec(lv);
    }
    // Null when the scene has no such component, which the tests use to show that the other stage
    // was not spawned.
    template <class T> T* Find() const { return scene().FindObjectOfType<T>(true); }
    Scene&                scene() const { return *SceneManager::activeScene(); }
};

// Sums recursively over everything below root; an emitter on root itself is not counted. A child
// with 12 particles whose own child has 9 gives 21.
int LiveParticles(SceneObject& root) {
    int n = 0;
    for (Transform* t : root.transform()->children()) {
        if (auto* e = t->gameObject()->GetComponent<ParticleEmitter>()) n += e->particleCount();
        n += LiveParticles(*t->gameObject());
    }
    return n;
}

TEST_F(FinishSets, TheFireSetHasItsFiresInReachAndSightOfTheJetWithFlamesBurning) {
    // Every allowed count is loaded, because a fire that is in reach in one layout may be hidden
    // or too far in another.
    for (int count = FireStageTuning::kMinFires; count <= FireStageTuning::kMaxFires; ++count) {
        SCOPED_TRACE(count);
        Load(Level("Fireman", {{"fire", {{"count", count}, {"hp", 3}, {"cooldown", 0.1}}}}));
        FireController* c = Find<FireController>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(Find<ShotController>(), nullptr);
        ASSERT_EQ(c->fires.size(), static_cast<size_t>(count));
        ASSERT_TRUE(c->rukav && c->valve && c->effect);
        EXPECT_FALSE(c->effect->activeSelf());
        EXPECT_TRUE(c->IsPlayerSide());
        // The emitters need some frames to build up particles before the live count below means
        // anything.
        Frames(30);

        // The effect is still inactive here, but its transform already gives the point the jet
        // starts from.
        const Vec3 nozzle = c->effect->transform()->position();
        int        people = 0;
        for (const auto& ref : c->fires) {
            Fire& fire = *ref.Get();
            EXPECT_EQ(fire.hp, 3);
            EXPECT_FLOAT_EQ(fire.cooldown, 0.1f);
            // Three flame objects per fire, of which only the first is active while the fire has
            // its full hp.
            ASSERT_EQ(fire.fires.size(), 3u);
            EXPECT_TRUE(fire.fires[0]->activeSelf());
            EXPECT_FALSE(fire.fires[1]->activeSelf());
            EXPECT_FALSE(fire.fires[2]->activeSelf());
            EXPECT_GT(LiveParticles(*fire.fires[0].Get()), 20) << "the large flames burn";
            EXPECT_TRUE(fire.Effect());
            // The mask holds one bit per layer, so the layer number is shifted into a bit first:
            // layer 3 tests bit value 8.
            EXPECT_NE(c->layerMaskFire & (1u << fire.gameObject()->layer()), 0u);

            // Aimed at the middle of its collider, the jet's ray meets this fire first.
            const Vec3 aim = fire.transform()->position() + Vec3(0.0f, nozzle.y, 0.0f) - nozzle;
            // Adding nozzle.y and then subtracting the nozzle cancels the height, so a fire
            // standing at y 0 gets a level ray: nozzle (0, 1.2, 0) and fire (2, 0, 10) give the
            // direction (2, 0, 10).
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(nozzle, aim, hit, FireController::kRayLength, c->layerMaskFire))
                << fire.gameObject()->name() << " out of reach";
            EXPECT_EQ(hit.gameObject(), fire.gameObject());
        }
        // Looks only at the controller's direct children, so people parented deeper would be
        // missed and the count below would fail. The lambda's vector is returned by value and
        // lives until the loop ends.
        for (People* p : [&] {
                 std::vector<People*> out;
                 for (Transform* t : c->transform()->children())
                     if (auto* person = t->gameObject()->GetComponent<People>()) out.push_back(person);
                 return out;
             }()) {
            ++people;
            EXPECT_TRUE(p->myFire);
            EXPECT_TRUE(p->animator);
        }
        EXPECT_EQ(people, count);
        // Without this the next count would start with the previous stage's scene and routines
        // still alive.
        SceneManager::UnloadActive();
        Routines::StopAll();
    }
}

TEST_F(FinishSets, TheShootingSetHasItsTargetsOnMoversAndBulletsMeetOnlyTheRange) {
    Load(Level("Policeman",
               {{"shooting", {{"count", 5}, {"HP", 3}, {"speed", 2.0}, {"bulletSpeed", 45}, {"bulletDamage", 2}}}}));
    ShotController* c = Find<ShotController>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Find<FireController>(), nullptr);
    ASSERT_EQ(c->targets.size(), 5u);
    for (const auto& ref : c->targets) {
        ShootTarget& t = *ref.Get();
        EXPECT_EQ(t.HP, 3);
        ASSERT_TRUE(t.animator);
        EXPECT_FALSE(t.animator->enabled()) << "the fall waits for the last hit";
        // The target hangs under its mover: the parent carries the motion, and the target itself
        // only the collider and animator.
        auto* mover = t.transform()->parent()->gameObject()->GetComponent<MoveTarget>();
        ASSERT_NE(mover, nullptr);
        EXPECT_FALSE(mover->isActive);
        // A mover may run slower than the level's speed, but not below 70% of it: 1.4 for the 2.0
        // given here.
        EXPECT_GE(mover->speed, 2.0f * 0.7f);
        ASSERT_TRUE(mover->point1 && mover->point2);
        EXPECT_LT(mover->point1->localPosition().x, mover->point2->localPosition().x);
        auto* box = t.GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger());
        EXPECT_LT(box->size().z, 0.1f) << "thin: the bullets' sweep is what hits it";
        EXPECT_EQ(t.gameObject()->layer(), FinishLayers::kTargetLayer);
    }
    // Checks the bullet layer against all 32 layers, itself included: ignoring must be on for 31
    // of them and off for the target layer alone.
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(Physics::GetIgnoreLayerCollision(FinishLayers::kBulletLayer, layer),
                  layer != FinishLayers::kTargetLayer)
            << layer;

    // The runner carries the level's bullet and the gun, and is a police officer.
    EXPECT_EQ(runner()->GetComponent<PlayerController>()->playerType, PlayerType::Policeman);
    // The bullet's values are read from a spawned copy, as that shows the level's speed and damage
    // survive instantiation.
    SceneObject* shot = Instantiate(runnerModel()->bullet, Vec3(0.0f), QuatIdentity());
    ASSERT_NE(shot, nullptr);
    auto* bullet = shot->GetComponent<Bullet>();
    ASSERT_NE(bullet, nullptr);
    EXPECT_FLOAT_EQ(bullet->speed, 45.0f);
    EXPECT_EQ(bullet->damage, 2);
    EXPECT_TRUE(bullet->effect.valid());
    EXPECT_EQ(shot->layer(), FinishLayers::kBulletLayer);
    EXPECT_TRUE(runnerModel()->gun);
    EXPECT_TRUE(runnerModel()->gunEffect.valid());
}

// A pinned type takes a skin of that type; without it the skin's own type holds.
TEST_F(FinishSets, APinnedRunnerTypeChoosesTheSkinAndTheFinishSet) {
    // Fire tells which stage is expected: true for the fire set, false for the shooting set.
    struct Case {
        const char* type;
        PlayerType  expect;
        bool        fire;
    };
    for (const Case& c :
         {Case{"Policeman", PlayerType::Policeman, false}, Case{"Fireman", PlayerType::Fireman, true}}) {
        SCOPED_TRACE(c.type);
        Load(Level(c.type));
        EXPECT_EQ(runner()->GetComponent<PlayerController>()->playerType, c.expect);
        // Together these two lines demand exactly one stage, so spawning both or neither fails.
        EXPECT_EQ(Find<FireController>() != nullptr, c.fire);
        EXPECT_EQ(Find<ShotController>() != nullptr, !c.fire);
        SceneManager::UnloadActive();
        Routines::StopAll();
    }
    Load(Spec(ValidLevel())); // the starting skin: a firefighter
    EXPECT_EQ(runner()->GetComponent<PlayerController>()->playerType, PlayerType::Fireman);
    EXPECT_NE(Find<FireController>(), nullptr);
}

} // namespace
} // namespace rr::test
