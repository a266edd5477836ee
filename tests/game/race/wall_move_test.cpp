// The player's runner between walls: charging back, the rating of a release, the kick or stumble,
// breaking or bouncing off walls, and the routines that follow (speed ramps, stun, pull-back).
#include "tests/support/level_harness.h"

#include <cmath>
#include <limits>
#include <utility>

namespace rr::test {
namespace {

// How far behind the stop point a charge must end for each damage step (mid-step, so the last
// frame's walk of at most 2/60 units cannot cross into the next step).
float BackFor(int damage) {
    switch (damage) {
    case 0: return 0.5f;  // 0 %
    case 1: return 3.0f;  // 5 %
    case 2: return 5.0f;  // 15 %
    case 4: return 7.8f;  // 37 %
    case 6: return 10.5f; // 67 %
    case 8: return 12.7f; // 98 %
    }
    return 0.0f;
}

std::string Material(WallType t) {
    switch (t) {
    case WallType::Glass: return "Glass";
    case WallType::Wood: return "Wood";
    case WallType::Block: return "Block";
    case WallType::Brick: return "Brick";
    case WallType::Rock: return "Rock";
    }
    return "Unknown";
}

constexpr float kWallZ = 4.0f;
constexpr float kStopZ = 7.5f; // past the wall

class RaceWallMove : public RaceTest {
protected:
    // The runner stands where its collider has just entered the stop volume at `stopZ` (the contact
    // comes at the first physics tick after the entry, up to two frames of running later).
    void ExpectStoodAt(float stopZ) const {
        EXPECT_GE(z(), stopZ - RaceGeometry::runnerReach - 1e-3f);
        EXPECT_LE(z(), stopZ - RaceGeometry::runnerReach + 2.0f * 8.0f / 60.0f + 1e-3f);
    }
    // One wall ahead of the runner's stop point and a stop line behind it.
    void OneWall(WallType type, float wallZ = kWallZ, float stopZ = kStopZ) {
        Build({.walls = {{type, wallZ}}, .stopLines = {stopZ}});
        StartRace();
    }
    bool Running() const { return WallMoveProbe::isRunning(*move()); }
    bool Stunned() const { return WallMoveProbe::isStun(*move()); }
    int  HP(size_t i) const { return walls[i]->model->HP(); }
};

// ---- The damage steps at their edges --------------------------------------------------------------------
TEST(RaceWallMoveSteps, ChargePercentagesMapToTheFiveDamageStepsAtTheirEdges) {
    const std::vector<std::pair<int, int>> steps = {{-5, 0}, {0, 0},  {1, 0},  {2, 1},  {9, 1},  {10, 2},  {25, 2},
                                                    {26, 4}, {50, 4}, {51, 6}, {90, 6}, {91, 8}, {100, 8}, {400, 8}};
    for (auto [percent, damage] : steps) EXPECT_EQ(WallMove::DamageFor(percent), damage) << percent << " %";

    // The percentage is truncated toward zero in single precision; beyond 100 % it keeps growing.
    EXPECT_EQ(runner::ChargePercent(0.0f, 163.0f), 0);
    EXPECT_EQ(runner::ChargePercent(163.0f, 163.0f), 100);
    EXPECT_EQ(runner::ChargePercent(1.81f * 1.81f, 163.0f), 2);
    EXPECT_EQ(runner::ChargePercent(1.80f * 1.80f, 163.0f), 1);
    EXPECT_EQ(runner::ChargePercent(12.8f * 12.8f, 163.0f), 100);
    // A zero scale is a set-up error, but it must not turn into an undefined conversion.
    EXPECT_EQ(runner::ChargePercent(0.0f, 0.0f), 0);
    EXPECT_EQ(runner::ChargePercent(1.0f, 0.0f), std::numeric_limits<int>::max());
}

// ---- The rating of each charge against each material, and what follows from it ---------------------
struct RatingCase {
    WallType    wall;
    int         damage;
    const char* rating;
};
void PrintTo(const RatingCase& c, std::ostream* os) {
    *os << Material(c.wall) << " damage " << c.damage << " " << c.rating;
}

class RaceWallMoveRating : public RaceWallMove, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(RaceWallMoveRating, ChargeIsRatedAgainstTheWallAndTheRunBreaksOrBounces) {
    const RatingCase c  = GetParam();
    const int        hp = HitPointsOf(c.wall);
    OneWall(c.wall);

    ASSERT_TRUE(ChargeAndRelease(BackFor(c.damage)));
    EXPECT_EQ(model()->damage, c.damage);
    ASSERT_EQ(Ratings(), std::vector<std::string>{c.rating});
    EXPECT_TRUE(Entered("Backward"));

    const std::string rating = c.rating;
    if (rating == "TOO WEAK") {
        // The runner kicks within 2 units, bounces off the standing wall and is stunned.
        ASSERT_TRUE(StepUntil([&] { return Stunned(); }));
        EXPECT_EQ(HP(0), hp - c.damage);
        EXPECT_FALSE(walls[0]->IsDie());
        const int left = static_cast<int>(static_cast<float>(hp - c.damage) / static_cast<float>(hp) * 100.0f);
        EXPECT_EQ(walls[0]->wallView->t_hp->text(), std::to_string(left) + "%");
        const StateChange* kick = FirstEntry("Kick");
        ASSERT_NE(kick, nullptr);
        EXPECT_LT(kWallZ - kick->z, 2.0f + 0.15f);
        EXPECT_FALSE(Entered("Drop"));
        EXPECT_EQ(Of(MessageService::wallDie).size(), 1u);
        EXPECT_TRUE(Of(MessageService::viewForWall).empty());
        EXPECT_TRUE(model()->stunEffect->activeSelf());
        EXPECT_FALSE(animator()->GetBool("Run_b"));
        Steps(2);
        EXPECT_EQ(state(), "Stun");
        // It never gets past the wall.
        StepFor(3.0);
        EXPECT_LT(z(), kWallZ);
    } else {
        // Broken at contact; the runner runs on to the stop line and stands there.
        ASSERT_TRUE(StepUntil([&] { return walls[0]->IsDie(); }));
        EXPECT_LE(HP(0), 0);
        EXPECT_EQ(HP(0), hp - c.damage);
        EXPECT_TRUE(Running());
        EXPECT_EQ(Entered("Drop"), rating == "TOO STRONG");
        EXPECT_EQ(Entered("Kick"), rating == "GREAT");
        const StateChange* moment = FirstEntry(rating == "GREAT" ? "Kick" : "Drop");
        ASSERT_NE(moment, nullptr);
        EXPECT_LT(kWallZ - moment->z, 2.0f + 0.15f);
        EXPECT_GT(kWallZ - moment->z, 0.0f);
        EXPECT_FALSE(Of(MessageService::viewForWall).empty());
        EXPECT_TRUE(Of(MessageService::wallDie).empty());

        ASSERT_TRUE(StepUntil([&] { return !Running(); }));
        ExpectStoodAt(kStopZ);
        EXPECT_FLOAT_EQ(model()->defPos.z, z());
        EXPECT_FALSE(animator()->GetBool("Run_b"));
        Steps(30);
        EXPECT_FLOAT_EQ(model()->defPos.z, z()); // it stands
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachMaterial, RaceWallMoveRating,
    ::testing::Values(RatingCase{WallType::Glass, 1, "GREAT"}, RatingCase{WallType::Glass, 4, "TOO STRONG"},
                      RatingCase{WallType::Wood, 1, "TOO WEAK"}, RatingCase{WallType::Wood, 2, "GREAT"},
                      RatingCase{WallType::Wood, 6, "TOO STRONG"}, RatingCase{WallType::Block, 2, "TOO WEAK"},
                      RatingCase{WallType::Block, 4, "GREAT"}, RatingCase{WallType::Block, 8, "TOO STRONG"},
                      RatingCase{WallType::Brick, 4, "TOO WEAK"}, RatingCase{WallType::Brick, 6, "GREAT"},
                      RatingCase{WallType::Brick, 8, "TOO STRONG"}, RatingCase{WallType::Rock, 6, "TOO WEAK"},
                      RatingCase{WallType::Rock, 8, "GREAT"}),
    [](const auto& info) {
        std::string rating = info.param.rating;
        std::erase(rating, ' ');
        return Material(info.param.wall) + "Damage" + std::to_string(info.param.damage) + rating;
    });

// ---- No wall in reach: the rating compares with 1 ------------------------------------------------------
struct OpenRunCase {
    int         damage;
    const char* rating;
};
void PrintTo(const OpenRunCase& c, std::ostream* os) { *os << "damage " << c.damage << " " << c.rating; }
class RaceWallMoveOpenRun : public RaceWallMove, public ::testing::WithParamInterface<OpenRunCase> {};

TEST_P(RaceWallMoveOpenRun, ReleaseWithNoWallAheadRunsToTheStopLine) {
    Build({.stopLines = {6.0f}});
    StartRace();
    animator()->speed = 0.5f; // slowed down by someone; the end of the run-speed ramp restores it
    ASSERT_TRUE(ChargeAndRelease(BackFor(GetParam().damage)));
    EXPECT_FLOAT_EQ(WallMoveProbe::distanceForWall(*move()), 10.0f);
    EXPECT_EQ(Ratings(), std::vector<std::string>{GetParam().rating});
    ASSERT_TRUE(StepUntil([&] { return !Running(); }));
    ExpectStoodAt(6.0f);
    ASSERT_TRUE(StepUntil([&] { return model()->SpeedForRun() == model()->MaxSpeedForRun(); }));
    EXPECT_EQ(animator()->speed, 1.0f);
    EXPECT_FALSE(Entered("Kick"));
    EXPECT_FALSE(Entered("Drop"));
}

INSTANTIATE_TEST_SUITE_P(Damage, RaceWallMoveOpenRun,
                         ::testing::Values(OpenRunCase{0, "TOO WEAK"}, OpenRunCase{1, "GREAT"},
                                           OpenRunCase{2, "TOO STRONG"}),
                         [](const auto& info) { return "Damage" + std::to_string(info.param.damage); });

// ---- Releases near the wall and the charge cap -----------------------------------------------------------
TEST_F(RaceWallMove, ReleaseUnderTwoAndAHalfUnitsStandsAndKeepsTheChargeForLater) {
    OneWall(WallType::Glass, 2.45f, 6.0f);
    Press();
    Steps(3);
    ASSERT_TRUE(animator()->GetBool("Backward_b"));
    Lift();
    Step();
    EXPECT_LT(WallMoveProbe::distanceForWall(*move()), 2.5f);
    EXPECT_FALSE(animator()->GetBool("Backward_b"));
    EXPECT_TRUE(WallMoveProbe::isCharging(*move()));
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Ratings().empty());
    const float stood = z();
    Steps(30);
    EXPECT_FLOAT_EQ(z(), stood);

    // Holding again goes on with the same charge; a release farther out starts the run.
    ASSERT_TRUE(ChargeAndRelease(1.0f));
    EXPECT_GT(WallMoveProbe::distanceForWall(*move()), 2.5f);
    EXPECT_TRUE(Running());
    EXPECT_EQ(Ratings().size(), 1u);
}

TEST_F(RaceWallMove, ChargingPastTheCapStopsTheWalkAndKeepsDamageEight) {
    OneWall(WallType::Rock);
    Press();
    StepFor(9.0);
    const float capped = z();
    StepFor(2.0);
    EXPECT_FLOAT_EQ(z(), capped);
    EXPECT_LT(capped, -std::sqrt(163.0f));
    EXPECT_GT(capped, -std::sqrt(163.0f) - 2.0f / 60.0f - 1e-4f);
    EXPECT_EQ(WallMoveProbe::step(*move()), 0.0f);
    EXPECT_EQ(model()->damage, 8);
    // The rock is still in sight from there, and the full charge is exact against it.
    Lift();
    Step();
    EXPECT_EQ(Ratings(), std::vector<std::string>{"GREAT"});
}

// ---- The stumble of a too strong run -----------------------------------------------------------------------
TEST_F(RaceWallMove, TooStrongRunStumblesThenCrawlsAtOneForPointEightSecondsThenRampsFromHalf) {
    OneWall(WallType::Glass, kWallZ, 30.0f);
    ASSERT_TRUE(ChargeAndRelease(BackFor(4)));
    ASSERT_EQ(Ratings(), std::vector<std::string>{"TOO STRONG"});

    struct Sample {
        double t;
        float  speed;
    };
    std::vector<Sample> samples;
    ASSERT_TRUE(StepUntil([&] { return Entered("Drop"); }));
    const double drop = FirstEntry("Drop")->time;
    while (Time::timeAsDouble() < drop + 1.6) {
        Step();
        samples.push_back({Time::timeAsDouble() - drop, model()->SpeedForRun()});
    }
    EXPECT_TRUE(walls[0]->IsDie());

    double rampStart = -1.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (s.t < 0.5 - kFrame) {
            EXPECT_FLOAT_EQ(s.speed, 8.0f) << "at +" << s.t;
        } else if (s.t > 0.5 + kFrame && s.t < 1.3 - kFrame) {
            EXPECT_FLOAT_EQ(s.speed, 1.0f) << "at +" << s.t;
        }
        if (rampStart < 0.0 && s.speed < 1.0f) {
            rampStart = s.t;
            EXPECT_FLOAT_EQ(s.speed, 0.5f);
            ASSERT_LT(i + 2, samples.size());
            EXPECT_NEAR(samples[i + 1].speed, 0.6f, 1e-4f);
            EXPECT_NEAR(samples[i + 2].speed, 0.7f, 1e-4f);
        }
    }
    EXPECT_NEAR(rampStart, 1.3, kFrame * 1.5);
}

// ---- A weak run: bounce, stun and the pull-back ---------------------------------------------------------------
TEST_F(RaceWallMove, WeakRunAgainstRockStunsAndPullsBackTwoUnitsThenTheNextChargeFacesFourHitPoints) {
    OneWall(WallType::Rock);
    ASSERT_TRUE(ChargeAndRelease(BackFor(4)));
    ASSERT_EQ(Ratings(), std::vector<std::string>{"TOO WEAK"});
    ASSERT_TRUE(StepUntil([&] { return Entered("Kick"); }));
    // MoveToBack aims 2 units behind where the runner stood when it kicked (before that frame's step).
    const float target = FirstEntry("Kick")->z - model()->SpeedForRun() * static_cast<float>(kFrame) - 2.0f;

    ASSERT_TRUE(StepUntil([&] { return Stunned(); }));
    const double stunStart = Time::timeAsDouble();
    EXPECT_EQ(HP(0), 4);
    EXPECT_EQ(walls[0]->model->tryCount, 1);
    EXPECT_EQ(Of(MessageService::wallDie).size(), 1u);

    // While stunned the pointer does nothing; only the pull-back moves the runner.
    Press();
    ASSERT_TRUE(StepUntil([&] { return !Stunned(); }, 400));
    const double stunLength = Time::timeAsDouble() - stunStart;
    EXPECT_NEAR(stunLength, 2.3, kFrame * 1.5);
    EXPECT_FALSE(animator()->GetBool("Backward_b"));
    EXPECT_NEAR(z(), target, 0.05f);
    EXPECT_FALSE(model()->stunEffect->activeSelf()); // the stars switched themselves off
    Lift();
    Step();

    // The next charge is measured from the same stop point and rated against the 4 points left.
    ASSERT_TRUE(ChargeAndRelease(BackFor(4)));
    EXPECT_EQ(Ratings(), (std::vector<std::string>{"TOO WEAK", "GREAT"}));
    ASSERT_TRUE(StepUntil([&] { return walls[0]->IsDie(); }));
}

TEST_F(RaceWallMove, ARunStartedBeforeWalkingBehindThePullBackTargetIsHeldBackByIt) {
    OneWall(WallType::Rock);
    ASSERT_TRUE(ChargeAndRelease(BackFor(4)));
    ASSERT_TRUE(StepUntil([&] { return Stunned(); }));
    ASSERT_TRUE(StepUntil([&] { return !Stunned(); }, 400));
    const float held = z();

    // A short hold walks back less than the pull-back can make up, so it stays active; the run
    // that follows keeps the old damage (the runner is still ahead of its stop point).
    Press();
    Steps(3);
    Lift();
    Step();
    ASSERT_TRUE(Running());
    EXPECT_EQ(Ratings().back(), "GREAT");

    // While the run speed is below 2 units per second the pull-back wins: the runner stays put.
    Steps(12);
    EXPECT_LT(model()->SpeedForRun(), 2.0f);
    EXPECT_NEAR(z(), held, 0.05f);
    // Once faster, it gets on at the run speed less 2.
    ASSERT_TRUE(StepUntil([&] { return model()->SpeedForRun() >= 4.0f; }));
    const float z0 = z();
    const float s0 = model()->SpeedForRun();
    Steps(6);
    const float expectWithoutPull = 6.0f * (s0 + 0.35f) / 60.0f;
    EXPECT_NEAR(z() - z0, expectWithoutPull - 6.0f * 2.0f / 60.0f, 0.06f);
}

// ---- Two walls in reach -----------------------------------------------------------------------------------------
struct TwoWallCase {
    WallType    near, far;
    int         damage;
    const char* rating;
    bool        bothBreak;
};
void PrintTo(const TwoWallCase& c, std::ostream* os) {
    *os << Material(c.near) << " then " << Material(c.far) << " damage " << c.damage << " " << c.rating;
}
class RaceWallMoveTwoWalls : public RaceWallMove, public ::testing::WithParamInterface<TwoWallCase> {};

TEST_P(RaceWallMoveTwoWalls, BothAreRatedAndBothTakeTheFirstHit) {
    const TwoWallCase c = GetParam();
    Build({.walls = {{c.near, 4.0f}, {c.far, 6.0f}}, .stopLines = {9.0f}});
    StartRace();
    ASSERT_TRUE(ChargeAndRelease(BackFor(c.damage)));
    EXPECT_EQ(WallMoveProbe::wallsAhead(*move()), 2u);
    EXPECT_EQ(Ratings(), std::vector<std::string>{c.rating});

    // The first contact (with the near wall) hits both.
    ASSERT_TRUE(StepUntil([&] { return walls[0]->model->HP() < HitPointsOf(c.near); }));
    EXPECT_EQ(walls[1]->model->HP(), HitPointsOf(c.far) - c.damage);
    EXPECT_LT(z(), 6.0f - RaceGeometry::runnerReach);
    if (c.bothBreak) {
        EXPECT_TRUE(walls[0]->IsDie() && walls[1]->IsDie());
        ASSERT_TRUE(StepUntil([&] { return !Running(); }));
        ExpectStoodAt(9.0f);
        EXPECT_TRUE(Of(MessageService::wallDie).empty());
    } else {
        EXPECT_TRUE(Stunned());
        EXPECT_EQ(Of(MessageService::wallDie).size(), 1u);
        StepFor(3.0);
        EXPECT_LT(z(), 4.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, RaceWallMoveTwoWalls,
                         ::testing::Values(TwoWallCase{WallType::Glass, WallType::Wood, 2, "GREAT", true},
                                           TwoWallCase{WallType::Wood, WallType::Block, 4, "GREAT", true},
                                           TwoWallCase{WallType::Glass, WallType::Rock, 2, "TOO WEAK", false}),
                         [](const auto& info) {
                             return Material(info.param.near) + "Then" + Material(info.param.far);
                         });

// ---- The race of this runner ends with the component ----------------------------------------------------------
TEST_F(RaceWallMove, RemovingTheMovementMidRunStopsTheRunnerAndClearsRunB) {
    OneWall(WallType::Glass, 10.0f, 14.0f);
    ASSERT_TRUE(ChargeAndRelease(BackFor(1)));
    Steps(10);
    ASSERT_TRUE(animator()->GetBool("Run_b"));
    Destroy(move());
    Step();
    EXPECT_EQ(move(), nullptr);
    EXPECT_FALSE(animator()->GetBool("Run_b"));
    const float stopped = z();
    Steps(30);
    EXPECT_FLOAT_EQ(z(), stopped);
}

} // namespace
} // namespace rr::test
