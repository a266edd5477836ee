// Whole levels against the opponent: the shipped first level built by the level scene, started the
// way the game starts it (start button, the camera's flight, the tap), played idle or played well.
#include "tests/support/race_enemy_fixture.h"

#include "content/level.h"
#include "content/level_scene.h"
#include "engine/ui/ui_system.h"

namespace rr::test {
namespace {

class RaceEnemyScenario : public RaceEnemyTest {
protected:
    void SetUp() override {
        RaceEnemyTest::SetUp();
        Input::SetScreenSize(1080, 1920);
        UiSystem::Install();
        Random::Seed(7);
    }
    void TearDown() override {
        RaceEnemyTest::TearDown();
        UiSystem::Uninstall();
    }

    // The shipped first level, as the build reads it.
    static LevelSpec FirstLevel() {
        LevelIssues issues;
        const auto  defaults = LoadDefaults(BuildFilePath(), issues);
        EXPECT_TRUE(defaults.has_value());
        auto level = LoadLevelFile(ContentDir() + "/levels/1.json", defaults.value_or(LevelDefaults{}), issues);
        EXPECT_FALSE(HasErrors(issues));
        return level.value_or(LevelSpec{});
    }

    // Loads the level, presses start and taps once the camera is at the runner: the race is on.
    void Play(const LevelSpec& level) {
        spec = level;
        LoadBuild({LevelSceneDesc(level)});
        Tick();
        Publish(MessageController::Create(nullptr, MessageService::startGame, "<color=#00c77b>Start game</color>"));
        ASSERT_TRUE(TickUntil([&] { return !Of(MessageService::showTap).empty(); }, 60 * 60));
        Press();
        Tick();
        Lift();
        ASSERT_EQ(Of(MessageService::run).size(), 1u);
        Tick();
        ASSERT_NE(move(), nullptr);
    }

    // One charge of the player: hold until `back` units behind the stop point, release, and run
    // until the runner stands again or has crossed the finish line.
    void Charge(float back) {
        ASSERT_TRUE(ChargeAndRelease(back));
        ASSERT_TRUE(TickUntil([&] { return !move() || !WallMoveProbe::isRunning(*move()); }, 60 * 20));
    }

    // The walls of one lane of the level scene ("PlayerLane" or "EnemyLane").
    std::vector<WallController*> LaneWalls(const char* lane) {
        std::vector<WallController*> out;
        for (Transform* t : scene().Find(lane)->transform()->children())
            if (auto* wall = t->gameObject()->GetComponent<WallController>()) out.push_back(wall);
        return out;
    }

    bool RivalFirstLogged() const { return LogLines("<color=red>Enemy first!</color>") > 0; }

    LevelSpec spec;
};

// How far back a charge goes for an exact hit on each material (mid-step, with maxDistance 163).
float ExactCharge(WallType type) {
    switch (type) {
    case WallType::Glass: return 3.0f;  // 5 %
    case WallType::Wood: return 5.0f;   // 15 %
    case WallType::Block: return 7.8f;  // 37 %
    case WallType::Brick: return 10.5f; // 67 %
    case WallType::Rock: return 12.7f;  // 98 %
    }
    return 0.0f;
}

// ---- The rival finishes first ----------------------------------------------------------------------------------
// The player does nothing after the tap, or is caught holding a charge when the rival crosses.
class RaceEnemyScenarioIdle : public RaceEnemyScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(RaceEnemyScenarioIdle, RivalFinishingFirstEndsTheLevelAsLostAndStopsThePlayer) {
    const bool holding = GetParam();
    Play(FirstLevel());
    EXPECT_EQ(rivalController()->Delay(), spec.enemy.delay) << "the level's delay reached the controller";
    EXPECT_FLOAT_EQ(rivalModel()->maxDistance, spec.enemy.runner.maxDistance);
    const float start = z();
    if (holding) Press();

    ASSERT_TRUE(TickUntil([&] { return !Of(MessageService::stopGame).empty(); }, 60 * 90));
    const double over = Time::timeAsDouble();
    EXPECT_GE(rz(), spec.enemy.finishLine - RaceGeometry::runnerReach - 1e-3f);
    EXPECT_EQ(LogLines("<color=red>Enemy first!</color>"), 1);
    EXPECT_FALSE(Model::Instance()->IsWin());
    EXPECT_TRUE(Of(MessageService::stopAllEnemies).empty());
    ASSERT_EQ(LaneWalls("EnemyLane").size(), spec.enemy.walls.size());
    for (WallController* wall : LaneWalls("EnemyLane"))
        EXPECT_TRUE(wall->IsDie()) << "the rival broke every wall of its lane";

    // The player's runner stops where it is: no movement left, the run animation cleared.
    Tick();
    EXPECT_EQ(move(), nullptr);
    EXPECT_FALSE(model()->Move());
    EXPECT_FALSE(animator()->GetBool("Run_b"));
    if (!holding) {
        EXPECT_FALSE(animator()->GetBool("Backward_b"));
    }
    const float stood = z();
    if (!holding) {
        EXPECT_FLOAT_EQ(stood, start);
    }
    EXPECT_LE(stood, start);
    TickFor(3.0);
    Lift();
    TickFor(1.0);
    EXPECT_FLOAT_EQ(z(), stood);
    EXPECT_FALSE(animator()->GetBool("Run_b"));
    if (!holding) {
        EXPECT_EQ(state(), "Idle");
    }
    EXPECT_EQ(rivalMove(), nullptr);

    // The level ends once.
    EXPECT_EQ(Of(MessageService::stopGame).size(), 1u);
    EXPECT_LT(over, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Player, RaceEnemyScenarioIdle, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "HoldingACharge" : "Idle"); });

// ---- The player races well ---------------------------------------------------------------------------------
// With the level's own delay the player is first; with a long delay it is first before the rival
// even sets off, and the rival never does.
struct WellCase {
    const char* name;
    float       delay; // < 0: the level's own
    bool        rivalSetsOff;
};
void PrintTo(const WellCase& c, std::ostream* os) { *os << c.name; }
class RaceEnemyScenarioWell : public RaceEnemyScenario, public ::testing::WithParamInterface<WellCase> {};

TEST_P(RaceEnemyScenarioWell, PlayerFinishingFirstStopsTheRivalAndTheLevelIsNotLost) {
    LevelSpec level = FirstLevel();
    if (GetParam().delay >= 0.0f) level.enemy.delay = GetParam().delay;
    Play(level);

    for (const WallSpec& wall : spec.player.walls) {
        SCOPED_TRACE(std::string("wall at z ") + std::to_string(wall.z));
        Charge(ExactCharge(wall.wallType));
        ASSERT_EQ(Ratings().back(), "GREAT");
    }
    ASSERT_FALSE(Of(MessageService::stopAllEnemies).empty()) << "the player crossed the finish line";
    const double finished = Of(MessageService::stopAllEnemies)[0].time;
    EXPECT_EQ(Of(MessageService::viewToFire).size(), 1u);
    EXPECT_FALSE(RivalFirstLogged());

    Tick();
    EXPECT_EQ(rivalMove(), nullptr);
    EXPECT_FALSE(rivalModel()->Move());
    const float rivalStood = rz();
    EXPECT_LT(rivalStood, spec.enemy.finishLine - RaceGeometry::runnerReach);
    EXPECT_EQ(rivalStood != spec.enemy.spawn, GetParam().rivalSetsOff);

    // Long after the rival's delay would have run out, it still stands and the level is not lost.
    while (Time::timeAsDouble() < finished + spec.enemy.delay + 40.0) Tick();
    EXPECT_EQ(rivalMove(), nullptr);
    EXPECT_FLOAT_EQ(rz(), rivalStood);
    EXPECT_FALSE(RivalFirstLogged());
    for (const Heard& h : Of(MessageService::stopGame)) EXPECT_NE(h.data, "<color=red>Enemy first!</color>");
    if (!Of(MessageService::stopGame).empty()) {
        EXPECT_TRUE(Model::Instance()->IsWin());
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, RaceEnemyScenarioWell,
                         ::testing::Values(WellCase{"LevelDelay", -1.0f, true},
                                           WellCase{"RivalStillWaitingAtTheFinish", 30.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rr::test
