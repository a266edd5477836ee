// The charge gauge over the player's runner: hidden until a charge begins, filling evenly as the
// runner walks back, full at the cap in the very frame the charge-full sound plays, lingering after
// the release and fading out; the same fill whatever wall is ahead (it has no marks).
#include "tests/support/level_harness.h"

#include "engine/platform/audio.h"
#include "game/race/charge_gauge.h"
#include "game/sound/sound_map.h"

#include <algorithm>
#include <cmath>

namespace rr::test {
namespace {

class ChargeGaugeTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        Audio::Open(false);
        SoundMap::Install();
    }
    void TearDown() override {
        SoundMap::Uninstall();
        RaceTest::TearDown();
    }

    void BuildRace(WallType wall) {
        Build({.walls = {{wall, 4.0f}}, .stopLines = {8.0f}});
        StartRace();
    }
    ChargeGauge& gauge() const {
        SceneObject* g = runner()->transform()->Find("ChargeGauge")->gameObject();
        return *g->GetComponent<ChargeGauge>();
    }
    // The gauge's alpha as the player sees it (its CanvasGroup).
    float shownAlpha() const { return gauge().group->alpha; }
    bool  soundedThisFrame(const char* name, size_t before) const {
         const auto& h = Audio::history();
         return std::any_of(h.begin() + static_cast<long>(before), h.end(),
                            [&](const PlayedSound& p) { return p.name == name; });
    }
};

TEST_F(ChargeGaugeTest, FillsAsTheRunnerWalksBackAndIsFullWithTheChargeFullSound) {
    BuildRace(WallType::Rock);
    Steps(10);
    EXPECT_EQ(shownAlpha(), 0.0f) << "shown before any charge";
    EXPECT_FALSE(gauge().charging());

    const float stop = model()->defPos.z;
    Press();
    float lastFill = 0.0f;
    int   fullAt = -1, soundAt = -1;
    for (int frame = 0; frame < 60 * 12 && fullAt < 0; ++frame) {
        const size_t before = Audio::history().size();
        Step();
        if (soundedThisFrame("charge_full", before)) soundAt = frame;
        if (gauge().showsFull()) fullAt = frame;
        // Even in distance: the fill is the distance walked back over the longest charge's.
        const float back = stop - z();
        EXPECT_NEAR(gauge().shownFill(), std::min(1.0f, back / std::sqrt(model()->maxDistance)), 1e-4f);
        EXPECT_GE(gauge().shownFill(), lastFill) << "frame " << frame;
        lastFill = gauge().shownFill();
        if (frame == 10) {
            EXPECT_EQ(shownAlpha(), 1.0f) << "faded in within a fifth of a second";
        }
        if (fullAt < 0) {
            EXPECT_LT(gauge().shownFill(), 1.0f);
        }
    }
    ASSERT_GE(fullAt, 0) << "never full";
    EXPECT_EQ(soundAt, fullAt) << "the gauge and the charge-full sound disagree about the moment";
    EXPECT_EQ(gauge().shownFill(), 1.0f);
    EXPECT_GT(SqrMagnitude(model()->defPos - runner()->transform()->position()), model()->maxDistance);
    // Held on at the cap: full stays, and its label is up.
    Steps(30);
    EXPECT_TRUE(gauge().showsFull());
    EXPECT_EQ(gauge().label->color().a, 1.0f);

    // Released: the last fill stays a moment, then fades away while the runner runs.
    Lift();
    Step();
    EXPECT_FALSE(gauge().charging());
    StepFor(ChargeGauge::kLinger - 0.05);
    EXPECT_EQ(shownAlpha(), 1.0f);
    EXPECT_EQ(gauge().shownFill(), 1.0f);
    StepFor(ChargeGauge::kFadeOut * 0.5 + 0.05);
    EXPECT_GT(shownAlpha(), 0.0f);
    EXPECT_LT(shownAlpha(), 1.0f);
    StepFor(ChargeGauge::kFadeOut);
    EXPECT_EQ(shownAlpha(), 0.0f);
}

// A new charge starts empty and not full, whatever the last one reached.
TEST_F(ChargeGaugeTest, ANewChargeStartsOverFromEmpty) {
    BuildRace(WallType::Glass);
    ASSERT_TRUE(ChargeAndRelease(2.5f)); // GREAT on glass: the runner runs to the stop line
    ASSERT_TRUE(StepUntil([&] { return !WallMoveProbe::isRunning(*move()); }, 600));
    StepFor(1.0);
    EXPECT_EQ(shownAlpha(), 0.0f);
    Press();
    Steps(3);
    EXPECT_TRUE(gauge().charging());
    EXPECT_FALSE(gauge().showsFull());
    EXPECT_LT(gauge().shownFill(), 0.02f);
    EXPECT_GT(shownAlpha(), 0.0f);
}

// No marks: at the same distance back the gauge shows the same, whatever wall waits ahead, and it
// is built of the same parts.
TEST_F(ChargeGaugeTest, ShowsTheSameWhateverWallIsAhead) {
    struct Seen {
        float  fill;
        Vec4   color;
        size_t parts;
    };
    std::vector<Seen> seen;
    for (WallType wall : {WallType::Glass, WallType::Block, WallType::Rock}) {
        BuildRace(wall);
        Press();
        const float stop = model()->defPos.z;
        ASSERT_TRUE(StepUntil([&] { return z() <= stop - 6.0f; }, 3000));
        size_t                                parts = 0;
        std::function<void(const Transform*)> count = [&](const Transform* t) {
            ++parts;
            for (const Transform* c : t->children()) count(c);
        };
        count(gauge().transform());
        seen.push_back({gauge().shownFill(), gauge().fill->color(), parts});
        Lift();
        SceneManager::UnloadActive();
        Routines::StopAll();
        Input::Reset();
    }
    for (const Seen& s : seen) {
        EXPECT_EQ(s.fill, seen.front().fill);
        EXPECT_EQ(s.color, seen.front().color);
        EXPECT_EQ(s.parts, seen.front().parts);
    }
}

// The rival runs without one: the gauge is the player's.
TEST_F(ChargeGaugeTest, OnlyThePlayersRunnerCarriesIt) {
    BuildRace(WallType::Glass);
    EXPECT_NE(runner()->transform()->Find("ChargeGauge"), nullptr);
    EXPECT_EQ(Instantiate(EnemyRunnerTemplate(), Vec3(4.0f, 0.0f, 0.0f))->transform()->Find("ChargeGauge"), nullptr);
}

} // namespace
} // namespace rr::test
