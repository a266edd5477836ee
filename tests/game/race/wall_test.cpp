// Walls: hits from either runner, cracks and labels, the break-up, coins for the player, the count
// of walls and the announcement to the HUD.
#include "tests/support/level_harness.h"

#include "engine/render/particles.h"
#include "game/race/wall/coin_flight.h"

#include <algorithm>
#include <set>
#include <utility>

namespace rr::test {
namespace {

// Hits walls through SetDamage, and in one test through a real run, and checks what each hit
// leaves behind. RaceWall builds the level and logs coins from an after-step hook, so coins that
// have already gone are still counted. The parameterised test replays a list of hits against a
// table row; the other tests cover coin timing, falling pieces, the hit effect and the delayed
// announcement. Tests that count coins also call NoteCoins right after a hit, because the first
// coin appears inside SetDamage, before any step has run the hook.
constexpr Vec3 kWallPos{0.0f, 0.0f, 5.0f};

class RaceWall : public RaceTest {
protected:
    // Every coin seen since the level was built, wherever it went afterwards (a coin may finish
    // its flight and go away).
    struct SeenCoin {
        Vec3       from;
        Transform* parent;
    };
    // Keyed by handle index and generation, so a coin met on many steps counts once, while a new
    // coin in a reused slot still counts as new.
    std::set<std::pair<uint32_t, uint32_t>> seenCoins;
    std::vector<SeenCoin>                   coinLog; // as each coin was first seen
    // Must be called before the hit under test: the hook logs coins after every step, and a coin
    // that came and went before the hook was set would be missed.
    void                                    WatchCoins() {
                                           afterStep = [this] { NoteCoins(); };
    }
    // The set insert tells whether a coin is new. Only then are its start point and parent logged,
    // so coinLog holds one entry per coin, in the order they were first seen.
    void NoteCoins() {
        for (CoinFlight* c : Coins())
            if (seenCoins.insert({c->handle().index, c->handle().generation}).second)
                coinLog.push_back({c->from, c->transform()->parent()});
    }

    void            OneWall(WallType type) { Build({.walls = {{type, kWallPos.z}}}); }
    WallController& wall(size_t i = 0) { return *walls[i]; }
    WallModel&      wm(size_t i = 0) { return *walls[i]->model; }
    WallView&       view(size_t i = 0) { return *walls[i]->wallView; }

    // Coins go on the level canvas, or to the root while the level has none.
    std::vector<CoinFlight*> Coins() const {
        // Looks at the scene's roots and the direct children of LevelCanvas, no deeper. An object
        // counts when it is named Coin and carries a CoinFlight.
        std::vector<SceneObject*> where = SceneManager::activeScene()->RootObjects();
        if (SceneObject* canvas = SceneManager::activeScene()->Find("LevelCanvas"))
            for (Transform* t : canvas->transform()->children()) where.push_back(t->gameObject());
        std::vector<CoinFlight*> out;
        for (SceneObject* o : where)
            if (auto* c = o->GetComponent<CoinFlight>(); c && o->name() == "Coin") out.push_back(c);
        return out;
    }
};

// ---- Hits and what they leave ---------------------------------------------------------------------------
struct Hit {
    int  value;
    bool isPlayer;
};
// One row holds the hits in order and the state expected after the last of them. The label is
// compared only while the wall stands, and crackScale only when tryCount is also above zero, so
// rows for broken walls leave both blank.
struct HitCase {
    const char*      name;
    WallType         type;
    std::vector<Hit> hits;
    int              hp, tryCount;
    bool             broken;
    const char*      label;      // while standing
    float            crackScale; // while standing with a crack
    std::vector<int> vibrations; // milliseconds, in order
    int              coins;
    bool             effect; // the hit effect was switched on
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class RaceWallHits : public RaceWall, public ::testing::WithParamInterface<HitCase> {};

// The hits land with no step between them, so hit points, tries and vibrations come from SetDamage
// alone. Time passes only afterwards, to let the remaining coins out.
TEST_P(RaceWallHits, EachHitChangesTheWallAsItsMaterialAndTheHitterSay) {
    const HitCase& c = GetParam();
    OneWall(c.type);
    WatchCoins();
    ASSERT_EQ(wm().HP(), HitPointsOf(c.type));
    ASSERT_EQ(wm().MaxHP(), HitPointsOf(c.type));
    EXPECT_EQ(view().t_hp->text(), "100%"); // initialisation leaves the label as the template made it

    int lastVibration = 0, vibrations = 0, total = 0;
    for (const Hit& h : c.hits) {
        wall().SetDamage(h.value, h.isPlayer);
        NoteCoins();
        // The last duration is read only when the call count has risen, so a hit that does not
        // vibrate, such as an opponent's, leaves the earlier value in place.
        if (Haptics::callCount() > vibrations) lastVibration = Haptics::lastDuration();
        vibrations = Haptics::callCount();
        total      = Haptics::totalDuration();
    }
    // Sampled before any time passes, because the effect switches itself off again and could be
    // gone after the half second below.
    const bool effectOn = wm().effect->activeSelf();
    StepFor(0.5); // every coin is out

    EXPECT_EQ(wm().HP(), c.hp);
    EXPECT_EQ(wm().tryCount, c.tryCount);
    EXPECT_EQ(wall().IsDie(), c.broken);
    EXPECT_EQ(wm().IsDie(), c.broken);

    // Count, sum and last value stand in for the whole sequence: 400, 400, 400, 600 must give 4
    // calls, 1800 ms in total and 600 at the end.
    int expectTotal = 0;
    for (int ms : c.vibrations) expectTotal += ms;
    EXPECT_EQ(vibrations, static_cast<int>(c.vibrations.size()));
    EXPECT_EQ(total, expectTotal);
    if (!c.vibrations.empty()) {
        EXPECT_EQ(lastVibration, c.vibrations.back());
    }
    EXPECT_EQ(seenCoins.size(), static_cast<size_t>(c.coins));

    if (c.broken) {
        EXPECT_FALSE(view().t_hp->gameObject()->activeSelf());
        EXPECT_FALSE(view().i_hp->gameObject()->activeInHierarchy()); // the backing goes with the label
        EXPECT_FALSE(wm().crackEffect->activeSelf());
        for (auto& v : wm().visualWalls) EXPECT_FALSE(v->activeSelf());
        // The pieces wait inactive and kinematic inside a standing wall. A break must both show
        // them and hand them to physics, or they would hang in the air.
        for (auto& b : wm().blocks) {
            EXPECT_TRUE(b->gameObject()->activeInHierarchy());
            EXPECT_FALSE(b->isKinematic);
            EXPECT_TRUE(b->useGravity);
        }
    } else {
        EXPECT_TRUE(view().t_hp->gameObject()->activeSelf());
        EXPECT_EQ(view().t_hp->text(), c.label);
        // The crack shows after any hit that failed to break the wall, even one of zero damage, so
        // it follows tryCount and not the lost hit points.
        EXPECT_EQ(wm().crackEffect->activeSelf(), c.tryCount > 0);
        if (c.tryCount > 0) {
            EXPECT_NEAR(wm().crackEffectScale->transform()->localScale().x, c.crackScale, 1e-5f);
        }
        for (auto& v : wm().visualWalls) EXPECT_TRUE(v->activeSelf());
        for (auto& b : wm().blocks) {
            EXPECT_FALSE(b->gameObject()->activeSelf());
            EXPECT_TRUE(b->isKinematic);
        }
    }
    EXPECT_EQ(effectOn, c.effect);
}

// The rows follow three patterns. A player's break pays 3 coins less one for each failed hit by
// either runner, never below 0: Brick with two failed hits pays 1. An opponent's break pays
// nothing. The crack scale is 20 divided by the percentage left, capped at 0.7: 50% gives 0.4,
// while 25% would give 0.8 and is held at 0.7. Only player hits vibrate, 400 ms for a failed one
// and 600 ms for a break.
const std::vector<HitCase> kHitCases = {
    {"GlassBreaksAtOnce", WallType::Glass, {{1, true}}, 0, 0, true, "", 0, {600}, 3, true},
    {"RockHalf", WallType::Rock, {{4, true}}, 4, 1, false, "50%", 0.4f, {400}, 0, true},
    {"RockTwoHalves", WallType::Rock, {{4, true}, {4, true}}, 0, 1, true, "", 0, {400, 600}, 2, true},
    {"BrickOversized", WallType::Brick, {{8, true}}, -2, 0, true, "", 0, {600}, 3, true},
    {"ZeroHit", WallType::Wood, {{0, true}}, 2, 1, false, "100%", 0.2f, {400}, 0, true},
    {"RockQuarterCapsCrack", WallType::Rock, {{6, true}}, 2, 1, false, "25%", 0.7f, {400}, 0, true},
    {"OpponentCracks", WallType::Block, {{1, false}}, 3, 1, false, "75%", 20.0f / 75.0f, {}, 0, false},
    {"OpponentBreaks", WallType::Block, {{4, false}}, 0, 0, true, "", 0, {}, 0, false},
    {"OpponentFailedHitCostsACoin", WallType::Wood, {{1, false}, {1, true}}, 0, 1, true, "", 0, {600}, 2, true},
    {"HitAfterBreakIgnored", WallType::Glass, {{1, true}, {1, true}, {3, false}}, 0, 0, true, "", 0, {600}, 3, true},
    {"ThreeFailedHitsPayNothing",
     WallType::Rock,
     {{1, true}, {1, true}, {1, true}, {5, true}},
     0,
     3,
     true,
     "",
     0,
     {400, 400, 400, 600},
     0,
     true},
    {"TwoFailedHitsPayOne",
     WallType::Brick,
     {{1, true}, {1, true}, {4, true}},
     0,
     2,
     true,
     "",
     0,
     {400, 400, 600},
     1,
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RaceWallHits, ::testing::ValuesIn(kHitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Coins -------------------------------------------------------------------------------------------------
TEST_F(RaceWall, APlayerBreakPaysItsCoinsATenthOfASecondApartFromTheWallOntoTheLevelCanvas) {
    Build({.walls = {{WallType::Glass, kWallPos.z}}, .canvas = true});
    ASSERT_TRUE(Model::Instance()->Canvas());
    WatchCoins();
    const double t0 = Time::timeAsDouble();
    wall().SetDamage(1, true);
    NoteCoins();
    ASSERT_EQ(seenCoins.size(), 1u); // the first at once
    // The first entry stands for the coin already seen at the moment of the hit, so three coins
    // make three times.
    std::vector<double> times{0.0};
    while (Time::timeAsDouble() < t0 + 0.6) {
        // Step runs the hook, so a larger set afterwards means a coin appeared in that frame. Two
        // coins in one frame would add a single time and fail the size check below.
        const size_t before = seenCoins.size();
        Step();
        if (seenCoins.size() > before) times.push_back(Time::timeAsDouble() - t0);
    }
    // Each wait resumes at the first frame at or after its 0.1 s (a float 0.1 lies a hair above
    // six frames, so it can take seven).
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[1], 0.1 - 1e-6);
    EXPECT_LT(times[1], 0.1 + kFrame * 1.01);
    // Measured from the second coin and not from the hit, since each wait may end up to a frame
    // late and the delays add up.
    EXPECT_GE(times[2] - times[1], 0.1 - 1e-6);
    EXPECT_LT(times[2] - times[1], 0.1 + kFrame * 1.01);
    ASSERT_EQ(coinLog.size(), 3u);
    for (const SeenCoin& c : coinLog) {
        EXPECT_EQ(c.from, kWallPos);
        EXPECT_EQ(c.parent, Model::Instance()->Canvas()->transform());
    }
}

// ---- The break-up ------------------------------------------------------------------------------------------
TEST_F(RaceWall, PiecesOfAWallBrokenByTheRunnerFallAndTumbleUnderPhysics) {
    Build({.walls = {{WallType::Brick, 4.0f}}, .stopLines = {20.0f}});
    ASSERT_GE(wm().blocks.size(), 8u);
    ASSERT_LE(wm().blocks.size(), 16u);
    std::vector<Vec3> before;
    for (auto& b : wm().blocks) before.push_back(b->transform()->position());

    StartRace();
    Press();
    // The wall is broken here by the runner's own run, without a direct SetDamage call: the press
    // is held until z has dropped to -10.5, then released.
    ASSERT_TRUE(StepUntil([&] { return z() <= -10.5f; }));
    Lift();
    ASSERT_TRUE(StepUntil([&] { return wall().IsDie(); }));
    StepFor(1.5);

    int moved = 0, tumbled = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        Transform* t = wm().blocks[i]->transform();
        EXPECT_GT(t->position().y, -0.1f) << "piece " << i << " fell through the ground";
        if (glm::length(t->position() - before[i]) > 0.25f) ++moved;
        // A dot product below 0.95 means a tilt of more than about 18 degrees. The absolute value
        // makes a piece lying exactly upside down count as not tumbled.
        if (std::abs(glm::dot(t->up(), kUp)) < 0.95f) ++tumbled;
    }
    EXPECT_GT(moved, static_cast<int>(before.size()) / 2);
    EXPECT_GT(tumbled, 0);
}

TEST_F(RaceWall, TheHitEffectPlaysOnEveryPlayerHitAndSwitchesItselfOff) {
    OneWall(WallType::Rock);
    SceneObject* fx      = wm().effect.Get();
    auto*        emitter = fx->GetComponent<ParticleEmitter>();
    ASSERT_FALSE(fx->activeSelf());
    // Two hits of 1 leave the Rock wall standing, so the second round proves that the effect can
    // start again after it has switched itself off.
    for (int round = 0; round < 2; ++round) {
        wall().SetDamage(1, true);
        ASSERT_TRUE(fx->activeSelf());
        Steps(2);
        EXPECT_GT(emitter->particleCount(), 0) << "round " << round;
        StepFor(1.0);
        EXPECT_FALSE(fx->activeSelf()) << "round " << round;
    }
}

// ---- Counting and announcing -----------------------------------------------------------------------------
TEST_F(RaceWall, EveryWallCountsItselfAndOnlyMarkedOnesAnnounceHalfASecondLater) {
    Ref<WallController> marked;
    Build({.walls = {{WallType::Glass, 5.0f}, {WallType::Rock, 10.0f}}, .extra = [&](Scene&) {
               marked = Instantiate(WallTemplate(WallType::Wood), {0.0f, 0.0f, 15.0f})->GetComponent<WallController>();
               marked->canShowInProgress = true;
           }});
    // Taken right after the level is built, as the reference for the half second. The wait below
    // covers 0.45 s with no message and then goes on to 0.65 s, past the due time.
    const double started = Time::timeAsDouble();
    EXPECT_EQ(Model::Instance()->CountWalls(), 3);

    // Breaking the marked wall in the meantime does not stop the announcement.
    marked->SetDamage(2, false);
    StepFor(0.45);
    EXPECT_TRUE(Of(MessageService::addWall).empty());
    StepFor(0.2);
    const auto announced = Of(MessageService::addWall);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].sender.Get(), static_cast<Component*>(marked.Get()));
    EXPECT_TRUE(announced[0].data.empty());
    EXPECT_GE(announced[0].time - started, 0.5 - 1e-6);
    EXPECT_LT(announced[0].time - started, 0.5 + kFrame * 1.01);
    // Another second shows that the announcement is not repeated and that the two unmarked walls
    // stay silent.
    StepFor(1.0);
    EXPECT_EQ(Of(MessageService::addWall).size(), 1u);
}

TEST_F(RaceWall, DisableMeSwitchesTheWholeWallOff) {
    OneWall(WallType::Wood);
    wall().DisableMe();
    EXPECT_FALSE(wall().gameObject()->activeSelf());
}

} // namespace
} // namespace rr::test
