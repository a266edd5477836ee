// The player's runner through a level: its model, the controller's reactions to `run` and
// `stopGame`, the hand-over at the finish line by runner type, the two fire movements, and the
// runner templates.
#include "tests/support/level_harness.h"

#include "engine/render/mesh_renderer.h"
#include "game/race/fire_move.h"

#include <set>

namespace rr::test {
namespace {

// Both constants index RunnerTemplates() and RunnerSkins() alike, so reordering those lists
// changes which runner the tests build. The template test pins entry 0 as a Fireman, and the
// finish test expects entry 1 to hand over to the shooting view.
constexpr size_t kFiremanSkin   = 0;
constexpr size_t kPolicemanSkin = 1;

class RacePlayer : public RaceTest {
protected:
    // Flattens the heard messages to their ids in order of arrival, so one comparison catches a
    // missing, extra or swapped message.
    std::vector<int> Ids() const {
        std::vector<int> out;
        for (const Heard& h : heard) out.push_back(h.id);
        return out;
    }
};

// ---- The model ----------------------------------------------------------------------------------------------
TEST_F(RacePlayer, ModelTakesItsStopPointAndSpeedCeilingWhenItStarts) {
    // Wraps the ordinary fireman build and then sets the run speed, so the value is in place
    // before the runner starts and the ceiling has something other than a default to pick up.
    Template     fast("Fast", [](SceneObject& root) {
        RunnerTemplates()[kFiremanSkin].Build(root);
        root.GetComponent<PlayerModel>()->SetSpeedForRun(6.0f);
    });
    SceneObject* r = nullptr;
    // A position away from the origin keeps the later defPos check from passing on a zero vector.
    LoadScene([&](Scene&) { r = Instantiate(fast, {1.5f, 0.0f, 3.0f}); });
    auto* m = r->GetComponent<PlayerModel>();
    // Instantiating alone must leave the ceiling at 0; the first step is what takes it from the
    // run speed, giving 6.
    EXPECT_EQ(m->MaxSpeedForRun(), 0.0f);
    Step();
    EXPECT_EQ(m->defPos, Vec3(1.5f, 0.0f, 3.0f));
    EXPECT_EQ(m->MaxSpeedForRun(), 6.0f);
    EXPECT_EQ(m->SpeedForCharging(), 2.0f);
    EXPECT_FLOAT_EQ(m->stunTime, 2.3f);
    EXPECT_FLOAT_EQ(m->maxDistance, 163.0f);
    EXPECT_EQ(m->damage, 0);
    EXPECT_EQ(m->maxDamage, 10);
    EXPECT_EQ(m->Move(), nullptr);
}

// ---- run and stopGame ------------------------------------------------------------------------------------------
TEST_F(RacePlayer, RunGivesTheRunnerExactlyOneWallMoveNamedByTheModel) {
    Build({.stopLines = {8.0f}});
    EXPECT_EQ(move(), nullptr);
    StartRace();
    ASSERT_EQ(runner()->GetComponents<WallMove>().size(), 1u);
    // The model hands out one movement under two base types, so the WallMove is cast to the
    // matching base for each comparison.
    EXPECT_EQ(model()->Move(), static_cast<IMovable*>(move()));
    EXPECT_EQ(model()->MoveComponent(), static_cast<Component*>(move()));
}

// Charging and running both need raced to be true, because `run` is what gives the runner the
// movement that reacts to the pointer.
struct StopCase {
    const char* name;
    bool        raced;    // `run` came first
    bool        charging; // the pointer is held when stopGame comes (Backward_b on)
    bool        running;  // a run is on (Run_b on)
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
class RacePlayerStop : public RacePlayer, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RacePlayerStop, StopGameRemovesTheMovementAndClearsTheRunParameters) {
    const StopCase& c = GetParam();
    // Wall and stop line lie far ahead, so in the Running case the runner is still on its way when
    // stopGame comes and nothing else has ended the run.
    Build({.walls = {{WallType::Rock, 20.0f}}, .stopLines = {30.0f}});
    if (c.raced) StartRace();
    if (c.charging) {
        Press();
        Steps(20);
        ASSERT_TRUE(animator()->GetBool("Backward_b"));
    }
    if (c.running) {
        ASSERT_TRUE(ChargeAndRelease(3.0f));
        Steps(5);
        ASSERT_TRUE(animator()->GetBool("Run_b"));
        ASSERT_FALSE(animator()->GetBool("Backward_b"));
    }

    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    // No step lies between the publish and these reads, so the handler has to clear both
    // parameters before Publish returns. The removal of the component is looked for only after the
    // next step.
    EXPECT_FALSE(animator()->GetBool("Run_b"));
    EXPECT_FALSE(animator()->GetBool("Backward_b"));
    Step(); // the pointer may still be held: the removed movement must not charge again
    EXPECT_FALSE(animator()->GetBool("Backward_b"));
    EXPECT_EQ(move(), nullptr);
    EXPECT_EQ(model()->Move(), nullptr);
    const float stood = z();
    Steps(30);
    EXPECT_FLOAT_EQ(z(), stood);

    // A second stopGame finds nothing to remove and changes nothing.
    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    Step();
    EXPECT_FALSE(animator()->GetBool("Run_b"));
    EXPECT_EQ(move(), nullptr);
}

// BeforeRun covers a stopGame that finds no movement at all: the handler must cope with the model
// naming none.
INSTANTIATE_TEST_SUITE_P(Moments, RacePlayerStop,
                         ::testing::Values(StopCase{"BeforeRun", false, false, false},
                                           StopCase{"Standing", true, false, false},
                                           StopCase{"Charging", true, true, false},
                                           StopCase{"Running", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The finish line ---------------------------------------------------------------------------------------------
TEST_F(RacePlayer, AContactWithAnythingButTheFinishLineHandsNothingOver) {
    // Three trigger volumes with other tags stand in the runner's path, shaped alike so that the
    // tag is what sets them apart. Each box reaches from its object's z to 0.4 beyond it (centre
    // 0.2, depth 0.4), and the object count shifts their positions slightly.
    Build({.extra = [](Scene& s) {
        for (const char* tag : {"Untagged", "Wall", "StopLine"}) {
            SceneObject* v = s.CreateObject(std::string("Volume") + tag);
            v->SetTag(tag);
            v->transform()->SetPosition({0.0f, 0.0f, 2.0f + static_cast<float>(s.objectCount()) * 0.01f});
            auto* box = v->AddComponent<BoxCollider>();
            box->SetTrigger(true);
            box->SetCenter({0.0f, 1.0f, 0.2f});
            box->SetSize({3.0f, 2.0f, 0.4f});
        }
    }});
    // Walked through by hand (no movement component), so only the controller hears the contacts.
    for (int i = 0; i < 60; ++i) {
        // Sixty moves of 0.1 carry the runner 6 units. Each move is shorter than the 0.4 depth of
        // a volume, so none is jumped over between two physics steps.
        runner()->transform()->Translate({0.0f, 0.0f, 0.1f});
        Step();
    }
    // Proves that the walk really took place; without it an empty message list would say nothing.
    EXPECT_GT(z(), 4.0f);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(runner()->activeSelf());
}

// The view is the id of the message that must follow stopAllEnemies for this skin's runner type.
struct FinishCase {
    const char* name;
    size_t      skin;
    int         view;
};
void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }
class RacePlayerFinish : public RacePlayer, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(RacePlayerFinish, CrossingTheFinishLineStopsTheOpponentThenHandsOverByType) {
    const FinishCase& c = GetParam();
    Build({.skin = static_cast<int>(c.skin), .finishZ = 6.0f});
    StartRace();
    ASSERT_TRUE(ChargeAndRelease(2.0f));
    // Drops whatever the start and the charge left behind, so index 0 is the first message of the
    // crossing.
    heard.clear();
    ASSERT_TRUE(StepUntil([&] { return !heard.empty(); }));
    const double crossed = Time::timeAsDouble();

    // StepUntil returns after the step that brought the first message, so both must be published
    // within that one step, with the opponent stopped before the view changes.
    ASSERT_EQ(Ids(), (std::vector<int>{MessageService::stopAllEnemies, c.view}));
    EXPECT_EQ(heard[0].data, "");
    EXPECT_EQ(heard[1].data, "<color=yellow>Finish</color>");
    EXPECT_TRUE(log.Contains("<color=yellow>Finish</color>"));
    EXPECT_EQ(heard[0].sender.Get(), static_cast<Component*>(runner()->GetComponent<PlayerController>()));

    // The runner stops where it is; its movement is gone at the end of the frame.
    EXPECT_EQ(move(), nullptr);
    EXPECT_EQ(model()->Move(), nullptr);
    EXPECT_FALSE(animator()->GetBool("Run_b"));
    const float stood = z();
    // The runner's box touches the line while its origin is still runnerReach short of it. The
    // tolerance of 0.3 leaves room for the distance run in the frame of contact.
    EXPECT_NEAR(stood, 6.0f - RaceGeometry::runnerReach, 0.3f);

    Ref<SceneObject> r(runner());
    // Checks each frame before the 2 s mark and leaves the loop on the frame that reaches it. The
    // half frame absorbs rounding in the summed time: with frames of 1/60 s the limit is about
    // 1.992, so frame 119 (1.983) must still find the runner active and frame 120 (2.0) breaks
    // out.
    for (;;) {
        Step();
        if (Time::timeAsDouble() - crossed > 2.0 - kFrame * 0.5) break;
        ASSERT_TRUE(r->activeSelf()) << "switched off early, at +" << Time::timeAsDouble() - crossed;
        EXPECT_FLOAT_EQ(r->transform()->position().z, stood);
    }
    if (c.view == MessageService::viewToFire) {
        EXPECT_FALSE(r->activeSelf());
    } else {
        EXPECT_TRUE(r->activeSelf()); // it stays for the shooting stage, which hands it its gun
    }
    // The end of the wait may switch the runner off, but it publishes nothing further.
    EXPECT_EQ(heard.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Types, RacePlayerFinish,
                         ::testing::Values(FinishCase{"Fireman", kFiremanSkin, MessageService::viewToFire},
                                           FinishCase{"Policeman", kPolicemanSkin, MessageService::viewToShot}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RacePlayer, TheHandOverIsHarmlessWhenTheLevelGoesBeforeItsWaitEnds) {
    Build({.finishZ = 3.0f});
    StartRace();
    ASSERT_TRUE(ChargeAndRelease(1.0f));
    ASSERT_TRUE(StepUntil([&] { return !Of(MessageService::viewToFire).empty(); }));
    // The next level is loaded before the 2 s are up; the waiting hand-over finds nothing to do.
    Build({});
    // Runs past the 2 s wait of the old level, so a hand-over that wrongly reached the new runner
    // would have switched it off by the check below.
    StepFor(2.5);
    EXPECT_TRUE(runner()->activeSelf());
}

// ---- The fire controller offer -------------------------------------------------------------------------------
TEST_F(RacePlayer, AnOfferFromAnythingButAPlayerSideFireControllerIsIgnored) {
    Build({});
    PlayerController* pc = runner()->GetComponent<PlayerController>();
    // Three offers that must not count: the right message without a sender, the right message from
    // a PlayerModel, and a different message altogether.
    Publish(MessageController::Create(nullptr, MessageService::sendWithObject));
    Publish(MessageController::Create(model(), MessageService::sendWithObject));
    Publish(MessageController::Create(nullptr, MessageService::model));
    Step();
    // Resolving the stored handle to null shows that no live controller was taken from any of the
    // offers.
    EXPECT_EQ(HandleTable::Resolve(pc->fireController.handle()), nullptr);
    EXPECT_EQ(move(), nullptr);
}

// ---- FireMove and EnemyFireMove ---------------------------------------------------------------------------
TEST_F(RacePlayer, FireMoveStopsTheOpponentOnceWhenItBecomesActive) {
    Ref<SceneObject> holder;
    LoadScene([&](Scene& s) {
        // The object is switched off again before the first step, so the component has not yet
        // begun its work and the message has to wait for the activation below.
        holder = s.CreateObject("Hose");
        holder->AddComponent<FireMove>();
        holder->SetActive(false);
    });
    Steps(3);
    EXPECT_TRUE(Of(MessageService::stopAllEnemies).empty());
    holder->SetActive(true);
    Steps(3);
    ASSERT_EQ(Of(MessageService::stopAllEnemies).size(), 1u);
    EXPECT_EQ(Of(MessageService::stopAllEnemies)[0].data, "");
    // Switching off and on again must not repeat the message: it belongs to the first activation,
    // not to each one.
    holder->SetActive(false);
    holder->SetActive(true);
    Steps(3);
    EXPECT_EQ(Of(MessageService::stopAllEnemies).size(), 1u);

    auto* fm = holder->GetComponent<FireMove>();
    // Fed input is read after a step, so each press or release is followed by one before the
    // queries.
    Input::FeedDown({10.0f, 10.0f});
    Step();
    EXPECT_TRUE(fm->GetMouseButton());
    EXPECT_FALSE(fm->GetMouseButtonUp());
    Input::FeedUp({10.0f, 10.0f});
    Step();
    EXPECT_FALSE(fm->GetMouseButton());
    EXPECT_TRUE(fm->GetMouseButtonUp());
}

TEST_F(RacePlayer, EnemyFireMoveOperationsAreNotImplemented) {
    EnemyFireMove* efm = nullptr;
    LoadScene([&](Scene& s) { efm = s.CreateObject("E")->AddComponent<EnemyFireMove>(); });
    // Whoever holds this movement as an IMovable must not poll its pointer queries, since both
    // throw.
    IMovable* movable = efm;
    EXPECT_THROW(movable->GetMouseButton(), NotImplementedError);
    EXPECT_THROW(movable->GetMouseButtonUp(), NotImplementedError);
}

// ---- The runner templates ----------------------------------------------------------------------------------------
TEST_F(RacePlayer, RunnerTemplatesCoverBothTypesInDistinctSkinsWithEverythingTheRaceNeeds) {
    const auto templates = RunnerTemplates();
    ASSERT_GE(templates.size(), 4u);
    ASSERT_EQ(RunnerSkins().size(), templates.size());
    EXPECT_EQ(RunnerSkins()[0].type, PlayerType::Fireman);

    std::vector<SceneObject*> runners;
    LoadScene([&](Scene&) {
        for (size_t i = 0; i < templates.size(); ++i)
            runners.push_back(Instantiate(templates[i], {3.0f * static_cast<float>(i), 0.0f, 0.0f}));
        // The enemy goes in last, so its index equals templates.size(); the loop below recognises
        // it by that.
        runners.push_back(Instantiate(EnemyRunnerTemplate(), {-3.0f, 0.0f, 0.0f}));
    });
    Step();

    std::set<PlayerType>  types;
    std::set<std::string> names, looks;
    for (size_t i = 0; i < runners.size(); ++i) {
        SceneObject* r     = runners[i];
        const bool   enemy = i == templates.size();
        auto*        m     = r->GetComponent<PlayerModel>();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->animator);
        EXPECT_EQ(m->animator.Get(), r->GetComponent<Animator>());
        auto* body = r->GetComponent<Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->isKinematic);
        auto* box = r->GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isTrigger());
        // The front face of the box, its centre plus half its depth, must lie at runnerReach,
        // because the finish and stop line expectations subtract that value from the line's z.
        EXPECT_FLOAT_EQ(box->center().z + box->size().z * 0.5f, RaceGeometry::runnerReach);
        ASSERT_TRUE(m->stunEffect);
        EXPECT_FALSE(m->stunEffect->activeSelf());
        ASSERT_TRUE(m->gun);
        EXPECT_FALSE(m->gun->activeSelf());
        ASSERT_TRUE(m->pointForGun);
        EXPECT_EQ(m->pointForGun->parent(), m->gun->transform());
        EXPECT_TRUE(m->gunEffect.valid());

        auto* sm = dynamic_cast<StateMachine*>(m->animator->controller());
        ASSERT_NE(sm, nullptr);
        for (const char* st : {"Idle", "Backward", "Run", "Kick", "Drop", "Stun", "Aim", "Shoot"})
            EXPECT_GE(sm->FindState(st), 0) << st;

        auto* pc = r->GetComponent<PlayerController>();
        // Holds in both directions: the enemy must have no PlayerController, and each player
        // template must have one.
        EXPECT_EQ(pc == nullptr, enemy);
        if (pc) types.insert(pc->playerType);
        names.insert(r->name());
        // What the skin looks like: the colours of its visible parts and its hat.
        std::string             look;
        // Walks the whole hierarchy with an explicit stack and joins part names with their red and
        // green values. Blue is left out, so two skins that differ in blue alone count as the same
        // look.
        std::vector<Transform*> stack{r->transform()};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            if (auto* mr = t->gameObject()->GetComponent<MeshRenderer>())
                look += t->gameObject()->name() + ":" + std::to_string(mr->color.r) + "," +
                        std::to_string(mr->color.g) + ";";
            for (Transform* ch : t->children()) stack.push_back(ch);
        }
        looks.insert(look);
    }
    EXPECT_EQ(types, (std::set<PlayerType>{PlayerType::Fireman, PlayerType::Policeman}));
    // Sets drop duplicates, so a size equal to the number of runners means that no two share a
    // name; the next check does the same for looks.
    EXPECT_EQ(names.size(), runners.size());
    EXPECT_EQ(looks.size(), runners.size()) << "two runners look the same";
}

TEST_F(RacePlayer, TheModelPlacesTheFinishSetOfTheRunnersType) {
    for (size_t skin : {kFiremanSkin, kPolicemanSkin}) {
        // The builder's extra step runs before the scene's Awakes, so the model sees these sets.
        Build({.skin = static_cast<int>(skin), .extra = [](Scene& s) {
                   // The order matters: the fire set comes first and the shooting set second.
                   // Empty templates are enough, as the sets are looked up by name.
                   auto* m      = s.FindObjectOfType<Model>(true);
                   m->finishers = {Template("FireSet", [](SceneObject&) {}), Template("ShotSet", [](SceneObject&) {})};
               }});
        // The expectation comes from the skin table, and both sets are checked each time, so
        // placing the wrong set or both of them fails.
        const bool fireman = RunnerSkins()[skin].type == PlayerType::Fireman;
        EXPECT_EQ(scene().Find("FireSet") != nullptr, fireman) << RunnerSkins()[skin].name;
        EXPECT_EQ(scene().Find("ShotSet") != nullptr, !fireman) << RunnerSkins()[skin].name;
    }
}

TEST_F(RacePlayer, TheRunnerAimsAndShootsInItsAnimation) {
    Build({});
    animator()->SetBool("Aim_b", true);
    Steps(20);
    EXPECT_EQ(state(), "Aim");
    animator()->SetTrigger("Shoot");
    Step();
    EXPECT_EQ(state(), "Shoot");
    // Aim_b is still set, so once the shot has played out the state must fall back to Aim by
    // itself, with no further input.
    Steps(20);
    EXPECT_EQ(state(), "Aim");
}

} // namespace
} // namespace rr::test
