// The opponent's runner: its start after the race begins, the stop distance it draws for each
// material and the damage that follows, kicks, stumbles and bounces, its finish line, and how it is
// stopped.
#include "tests/support/race_enemy_fixture.h"

#include <cmath>
#include <map>

namespace rr::test {
namespace {

// ---- The draw of the stop distance against the table, over many draws ---------------------------------
// The table of outcomes per material with maxDistance 163, reading the damage at the drawn squared
// distance: which damage each of the equally likely values gives, as counts of values.
struct DrawCase {
    const char*        name;
    WallType           type;
    int                lo, hi;         // the possible values, both inclusive
    std::map<int, int> valuesByDamage; // damage -> how many of the values give it
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class RaceEnemyDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RaceEnemyDraw, StopDistancesAreUniformOverTheTableRangeAndGiveTheTabledDamage) {
    const DrawCase& c      = GetParam();
    const int       values = c.hi - c.lo + 1;
    constexpr int   kDraws = 40000;
    Random::Seed(20240611u + static_cast<uint64_t>(c.type));

    std::map<int, int> byValue, byDamage;
    for (int i = 0; i < kDraws; ++i) {
        const float d = EnemyWallMove::StopDistanceFor(c.type);
        ASSERT_EQ(d, std::floor(d)) << "a whole number";
        ASSERT_GE(d, static_cast<float>(c.lo));
        ASSERT_LE(d, static_cast<float>(c.hi));
        ++byValue[static_cast<int>(d)];
        ++byDamage[EnemyWallMove::DamageFor(runner::ChargePercent(d, 163.0f))];
    }

    // Every value turns up, each about equally often (5 standard deviations of the binomial count).
    EXPECT_EQ(static_cast<int>(byValue.size()), values);
    const double p = 1.0 / values;
    for (auto [value, count] : byValue)
        EXPECT_NEAR(count, kDraws * p, 5.0 * std::sqrt(kDraws * p * (1.0 - p)) + 1e-9) << "value " << value;

    // The damage steps come in the table's shares.
    int tabled = 0;
    for (auto [damage, count] : c.valuesByDamage) tabled += count;
    ASSERT_EQ(tabled, values) << "the case's own table adds up";
    for (auto [damage, count] : byDamage) EXPECT_TRUE(c.valuesByDamage.count(damage)) << "damage " << damage;
    for (auto [damage, share] : c.valuesByDamage) {
        const double q = static_cast<double>(share) / values;
        EXPECT_NEAR(byDamage[damage], kDraws * q, 5.0 * std::sqrt(kDraws * q * (1.0 - q)) + 1e-9)
            << "damage " << damage;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachMaterial, RaceEnemyDraw,
    ::testing::Values(DrawCase{"Glass", WallType::Glass, 10, 10, {{1, 1}}},                  // always exact
                      DrawCase{"Wood", WallType::Wood, 33, 99, {{2, 12}, {4, 37}, {6, 18}}}, // never weak
                      DrawCase{"Block", WallType::Block, 52, 149, {{4, 30}, {6, 54}, {8, 14}}},
                      DrawCase{"Brick", WallType::Brick, 65, 209, {{4, 17}, {6, 54}, {8, 74}}},
                      DrawCase{"Rock", WallType::Rock, 120, 219, {{6, 16}, {8, 84}}}), // never too strong
    [](const auto& info) { return std::string(info.param.name); });

// The opponent's steps differ from the player's at their edges.
TEST(RaceEnemyDamage, StepsByChargePercentage) {
    const std::vector<std::pair<int, int>> cases = {{-5, 0}, {0, 0},  {1, 0},  {2, 1},  {9, 1},  {10, 2},  {26, 2},
                                                    {27, 4}, {49, 4}, {50, 6}, {82, 6}, {83, 8}, {134, 8}, {100000, 8}};
    for (auto [percent, damage] : cases) EXPECT_EQ(EnemyWallMove::DamageFor(percent), damage) << percent << " %";
}

// ---- The start after `run` ------------------------------------------------------------------------------
class RaceEnemy : public RaceEnemyTest {
protected:
    // The rival's model names the movement component it carries.
    void ExpectMoveIs(EnemyWallMove* move) const {
        EXPECT_EQ(rivalModel()->MoveComponent(), move);
        EXPECT_EQ(rivalModel()->Move(), static_cast<IMovable*>(move));
    }
};

class RaceEnemyDelay : public RaceEnemy, public ::testing::WithParamInterface<float> {};

TEST_P(RaceEnemyDelay, MovementIsAddedAtTheFirstFrameAtOrAfterTheDelay) {
    const float delay = GetParam();
    BuildRace({.walls = {{WallType::Glass, 1.0f}}, .delay = delay});
    EXPECT_EQ(rivalController()->Delay(), delay);
    TickFor(1.0);
    EXPECT_EQ(rivalMove(), nullptr) << "nothing before `run`";

    Publish(MessageController::Create(nullptr, MessageService::run));
    const double run    = Time::timeAsDouble();
    int          frames = 0;
    while (!rivalMove() && frames < 1000) {
        Tick();
        ++frames;
    }
    ASSERT_NE(rivalMove(), nullptr);
    const double waited = Time::timeAsDouble() - run;
    if (delay == 0.0f) {
        EXPECT_EQ(frames, 1);
    }
    EXPECT_GE(waited + 1e-6, delay);
    EXPECT_LT(waited, delay + kFrame + 1e-6);
    ExpectMoveIs(rivalMove());
    EXPECT_EQ(rival()->GetComponents<EnemyWallMove>().size(), 1u);

    // It sets off in the frame after that: the glass is in sight, so it walks back.
    const float start = rz();
    Tick();
    Tick();
    EXPECT_TRUE(rivalMove()->_isCharging);
    EXPECT_LT(rz(), start);
}

INSTANTIATE_TEST_SUITE_P(Delays, RaceEnemyDelay, ::testing::Values(0.0f, 0.5f, 2.0f));

// What a `stopAllEnemies` does to the start, by when it comes.
struct StopCase {
    const char* name;
    double      stopAt; // seconds after `run` (negative: before `run`)
    bool        starts; // the rival gets its movement at all
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RaceEnemyStop : public RaceEnemy, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RaceEnemyStop, StopAllEnemiesBeforeOrDuringOrAfterTheDelay) {
    const StopCase& c = GetParam();
    BuildRace({.walls = {{WallType::Brick, 1.0f}}, .delay = 2.0f});
    const float spawn = rz();
    const auto  stop  = [] { Publish(MessageController::Create(nullptr, MessageService::stopAllEnemies)); };

    if (c.stopAt < 0.0) {
        stop();
        Tick();
    }
    Publish(MessageController::Create(nullptr, MessageService::run));
    const double run = Time::timeAsDouble();
    if (c.stopAt >= 0.0) {
        TickFor(c.stopAt);
        stop();
    }
    const float atStop = rz();
    const bool  hadOne = rivalMove() != nullptr;
    Tick();
    if (hadOne) {
        // Taken away at once: it does not move in the frame of its removal either, and is gone after it.
        EXPECT_EQ(rivalMove(), nullptr);
        EXPECT_FLOAT_EQ(rz(), atStop);
        EXPECT_FALSE(rivalModel()->Move());
        EXPECT_FALSE(rivalAnimator()->GetBool("Run_b"));
    }

    while (Time::timeAsDouble() < run + 4.0) Tick();
    if (c.starts) {
        ASSERT_NE(rivalMove(), nullptr);
        ExpectMoveIs(rivalMove());
        EXPECT_LT(rz(), spawn);
    } else {
        EXPECT_EQ(rivalMove(), nullptr);
        EXPECT_FALSE(rivalModel()->Move());
        EXPECT_FLOAT_EQ(rz(), hadOne ? atStop : spawn);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, RaceEnemyStop,
                         ::testing::Values(StopCase{"BeforeRunIsNoStopOfThisRace", -1.0, true},
                                           // The player has finished before the rival set off: it never sets off.
                                           StopCase{"DuringTheDelayCallsTheStartOff", 1.0, false},
                                           StopCase{"WhileChargingRemovesTheMovement", 3.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaceEnemy, AnyStopGameRemovesTheMovementWhileStopAllEnemiesLaterFindsNothing) {
    BuildRace({.walls = {{WallType::Brick, 1.0f}}});
    StartRace();
    TickFor(1.0);
    ASSERT_TRUE(rivalMove() && rivalMove()->_isCharging);
    const float atStop = rz();
    Publish(MessageController::Create(nullptr, MessageService::stopGame, "<color=#efa94a>Stop game</color>"));
    Tick();
    EXPECT_EQ(rivalMove(), nullptr);
    EXPECT_FLOAT_EQ(rz(), atStop);
    EXPECT_FALSE(rivalModel()->Move());
    Publish(MessageController::Create(nullptr, MessageService::stopAllEnemies));
    TickFor(1.0);
    EXPECT_FLOAT_EQ(rz(), atStop);
}

// ---- Glass: always exact ----------------------------------------------------------------------------------
TEST_F(RaceEnemy, GlassIsChargedToSquaredDistanceTenAndKickedThroughCleanly) {
    BuildRace({.walls = {{WallType::Glass, 1.0f}}, .stopLines = {2.0f}});
    StartRace();
    ASSERT_TRUE(TickUntil([&] { return rivalRunning(); }));
    EnemyWallMove& move = *rivalMove();
    EXPECT_EQ(EnemyWallMoveProbe::maxDistanceForRun(move), 10.0f);
    // It stops at the first charge frame at or past 10 (one frame's walk is at most 2/60 units).
    EXPECT_GE(EnemyWallMoveProbe::distance(move), 10.0f);
    EXPECT_LT(EnemyWallMoveProbe::distance(move), std::pow(std::sqrt(10.0f) + 2.0f / 60.0f, 2.0f) + 1e-4f);
    EXPECT_EQ(rivalModel()->damage, 1);
    EXPECT_EQ(EnemyWallMoveProbe::step(move), 0.0f);
    EXPECT_FALSE(move._isCharging);
    ASSERT_NE(RivalEntry("Backward"), nullptr);

    ASSERT_TRUE(TickUntil([&] { return enemyWalls[0]->IsDie(); }));
    const StateChange* kick = RivalEntry("Kick");
    ASSERT_NE(kick, nullptr);
    EXPECT_LT(1.0f - kick->z, 2.0f + 0.15f);
    EXPECT_EQ(RivalEntry("Drop"), nullptr);
    EXPECT_EQ(enemyWalls[0]->model->HP(), 0);
    EXPECT_EQ(enemyWalls[0]->model->tryCount, 0);
    EXPECT_FALSE(rivalStunned());
    EXPECT_TRUE(rivalRunning());
    EXPECT_EQ(Haptics::callCount(), 0) << "the opponent's hits never vibrate";

    // On to the stop line, where it stands: nothing more is in sight.
    ASSERT_TRUE(TickUntil([&] { return !rivalRunning(); }));
    EXPECT_NEAR(rz(), 2.0f - RaceGeometry::runnerReach, 2.0f * 8.0f / 60.0f + 1e-3f);
    EXPECT_FLOAT_EQ(rivalModel()->defPos.z, rz());
    EXPECT_FALSE(rivalAnimator()->GetBool("Run_b"));
    const float stood = rz();
    TickFor(2.0);
    EXPECT_FLOAT_EQ(rz(), stood);
    EXPECT_FALSE(rivalMove()->_isCharging);

    // The opponent publishes no rating, no wall view and no bounce.
    EXPECT_TRUE(Of(MessageService::damage).empty());
    EXPECT_TRUE(Of(MessageService::viewForWall).empty());
    EXPECT_TRUE(Of(MessageService::wallDie).empty());
    EXPECT_EQ(LogLines("Enemy standup"), 0);
}

// ---- Rock drawn at 120: a bounce, then a stumble through ---------------------------------------------------
TEST_F(RaceEnemy, RockDrawnAtOneHundredTwentyBouncesThenStumblesThroughOnTheNextCharge) {
    const uint64_t seed = SeedForFirstDraw(-100, 0, -100);
    BuildRace({.walls = {{WallType::Rock, 1.0f}}, .stopLines = {2.0f}});
    Random::Seed(seed);
    StartRace();

    ASSERT_TRUE(TickUntil([&] { return rivalRunning(); }));
    ASSERT_EQ(EnemyWallMoveProbe::maxDistanceForRun(*rivalMove()), 120.0f);
    EXPECT_EQ(rivalModel()->damage, 6); // 73 %

    ASSERT_TRUE(TickUntil([&] { return rivalStunned(); }));
    const double bounce  = Time::timeAsDouble();
    const float  contact = rz();
    ASSERT_NE(RivalEntry("Kick"), nullptr);
    EXPECT_EQ(RivalEntry("Drop"), nullptr);
    WallController& rock = *enemyWalls[0];
    EXPECT_EQ(rock.model->HP(), 2);
    EXPECT_EQ(rock.model->tryCount, 1);
    EXPECT_FALSE(rock.IsDie());
    EXPECT_TRUE(rivalModel()->stunEffect->activeSelf());
    EXPECT_FALSE(rivalAnimator()->GetBool("Run_b"));
    EXPECT_FALSE(rivalMove()->_isRunning);
    EXPECT_EQ(EnemyWallMoveProbe::step(*rivalMove()), 4.0f);
    EXPECT_TRUE(Of(MessageService::wallDie).empty());
    Tick();
    EXPECT_EQ(std::string(rivalAnimator()->CurrentStateName()), "Stun");

    // Pulled back 2 units at 2 units per second while stunned.
    TickFor(1.2);
    EXPECT_NEAR(rz(), contact - 2.0f, 0.05f);
    EXPECT_TRUE(rivalStunned());
    ASSERT_TRUE(TickUntil([&] { return !rivalStunned(); }, 200));
    EXPECT_NEAR(Time::timeAsDouble() - bounce, rivalModel()->stunTime, 1.5 * kFrame);
    EXPECT_EQ(LogLines("Enemy standup"), 0) << "the pull-back is still holding it";

    // The next charge draws again for Rock and stumbles through the weakened wall.
    ASSERT_TRUE(TickUntil([&] { return rivalRunning(); }));
    const float second = EnemyWallMoveProbe::maxDistanceForRun(*rivalMove());
    EXPECT_GE(second, 120.0f);
    EXPECT_LE(second, 219.0f);
    EXPECT_TRUE(rivalModel()->damage == 6 || rivalModel()->damage == 8) << rivalModel()->damage;
    EXPECT_EQ(LogLines("Enemy standup"), 1) << "up once the pull-back let go during the charge";

    ASSERT_TRUE(TickUntil([&] { return rock.IsDie(); }));
    EXPECT_NE(RivalEntry("Drop", bounce), nullptr);
    EXPECT_EQ(RivalEntry("Kick", bounce), nullptr);
    EXPECT_EQ(rock.model->tryCount, 1);
    EXPECT_FALSE(rivalStunned());
    ASSERT_TRUE(TickUntil([&] { return !rivalRunning(); }));
    EXPECT_NEAR(rz(), 2.0f - RaceGeometry::runnerReach, 2.0f * 8.0f / 60.0f + 1e-3f);
    EXPECT_EQ(LogLines("Enemy standup"), 1);
}

// ---- What the opponent sees ahead ---------------------------------------------------------------------------
struct SightCase {
    const char* name;
    float       wallZ;
    bool        charges;
};
void PrintTo(const SightCase& c, std::ostream* os) { *os << c.name; }
class RaceEnemySight : public RaceEnemy, public ::testing::WithParamInterface<SightCase> {};

TEST_P(RaceEnemySight, ItChargesOnlyWhileAWallIsWithinSixteenUnits) {
    const SightCase& c = GetParam();
    BuildRace({.walls = {{WallType::Wood, c.wallZ}}});
    StartRace();
    TickFor(6.0);
    ASSERT_NE(rivalMove(), nullptr);
    const EnemyWallMove& move = *rivalMove();
    EXPECT_FALSE(move._isRunning);
    EXPECT_FLOAT_EQ(EnemyWallMoveProbe::distanceForWall(move), 10.0f) << "nothing in sight any more";
    EXPECT_EQ(move._isCharging, c.charges);
    EXPECT_FALSE(rivalAnimator()->GetBool("Run_b"));
    if (c.charges) {
        // It walked back until the wall left its sight, and stands there charging, never running.
        EXPECT_LT(c.wallZ - rz(), 16.0f + 2.0f / 60.0f + 1e-3f);
        EXPECT_GT(c.wallZ - rz(), 16.0f);
    } else {
        EXPECT_FLOAT_EQ(rz(), 0.0f);
        EXPECT_EQ(RivalEntry("Backward"), nullptr);
    }
    const float stood = rz();
    TickFor(2.0);
    EXPECT_FLOAT_EQ(rz(), stood);
    EXPECT_FALSE(enemyWalls[0]->IsDie());
}

INSTANTIATE_TEST_SUITE_P(Reach, RaceEnemySight,
                         ::testing::Values(SightCase{"WallBeyondReachLeavesItStanding", 17.0f, false},
                                           SightCase{"WallLostFromSightWhileChargingStrandsIt", 15.5f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The finish line -------------------------------------------------------------------------------------------
TEST_F(RaceEnemy, FinishLinePublishesStopGameOnceWithIsWinFalseAndTheRivalStops) {
    // A second finish volume in the same place: its contact comes in the same physics step, after
    // the rival has already finished, and must not finish it again.
    BuildRace({.walls = {{WallType::Glass, 1.0f}}, .finishZ = 8.0f}, {.extra = [](Scene&) {
                  Instantiate(FinishLineTemplate(), {kEnemyX, 0.0f, 8.0f});
              }});
    Model::Instance()->SetIsWin(true);
    bool winSeenAtStop = true;
    Messages(MessageService::stopGame)
        .Subscribe([&](const MessageController&) { winSeenAtStop = Model::Instance()->IsWin(); })
        .AddTo(rival()->GetComponent<PlayerModel>());
    StartRace();

    ASSERT_TRUE(TickUntil([&] { return !Of(MessageService::stopGame).empty(); }));
    const Heard stop = Of(MessageService::stopGame)[0];
    EXPECT_EQ(stop.data, "<color=red>Enemy first!</color>");
    EXPECT_EQ(LogLines("<color=red>Enemy first!</color>\nRival (EnemyWallMove)"), 1);
    EXPECT_FALSE(winSeenAtStop) << "IsWin is false before the message goes out";
    EXPECT_FALSE(Model::Instance()->IsWin());
    EXPECT_GE(rz(), 8.0f - RaceGeometry::runnerReach - 1e-3f);

    const float crossed = rz();
    Tick();
    EXPECT_EQ(rivalMove(), nullptr);
    EXPECT_FALSE(rivalModel()->Move());
    EXPECT_FALSE(rivalAnimator()->GetBool("Run_b"));
    EXPECT_FLOAT_EQ(rz(), crossed) << "it stops in the frame it crossed";
    TickFor(3.0);
    EXPECT_FLOAT_EQ(rz(), crossed);
    EXPECT_EQ(Of(MessageService::stopGame).size(), 1u);
    EXPECT_FALSE(Model::Instance()->IsWin());
}

} // namespace
} // namespace rr::test
