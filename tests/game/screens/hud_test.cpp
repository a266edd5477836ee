// The race HUD: shown at startGame, labels bound to the model, runner and wall markers on the bar,
// stars by the coins-to-walls ratio, the rating message and its clip, the tap and finish hints,
// the finish timer that ends the level as won.
#include "tests/support/level_harness.h"

#include "content/race_templates.h"
#include "engine/anim/state_machine.h"
#include "game/race/wall/wall_controller.h"
#include "game/screens/disable_me.h"

#include <cmath>
#include <ostream>

namespace rr::test {
namespace {

// Drives the race HUD with messages and model changes and reads back what it shows. Most tests
// build a level, send startGame, then either move a runner, set coins or send a further message,
// and let frames pass before checking, because markers, stars and timer are updated as frames run
// while messages take effect at once. Three parameterised groups hold the number work: marker
// position, star ratio and the countdown of the finish stage. The order of messages matters, since
// a stopGame sent before the finish stage keeps its timer from ending the level.
constexpr float kW = HudLayout::barWidth;

// Expected local x for a track fraction p: 0 puts the marker at -239 and 1 puts it a full bar
// width to the right of that.
float MarkerX(float p) { return p * kW - 239.0f; }
float LocalX(const Image* marker) { return marker->transform()->localPosition().x; }

// ---- Showing and the labels ---------------------------------------------------------------------------

TEST_F(HudTest, HiddenUntilStartGameWithLabelsBoundToTheModelFromTheStart) {
    Build();
    EXPECT_EQ(SceneManager::activeScene()->FindObjectOfType<CanvasController>()->progress.Get(), &hud());
    EXPECT_FALSE(content()->activeSelf());
    EXPECT_EQ(hud().t_CountMoney->text(), "0");
    EXPECT_EQ(hud().t_Level->text(), "1"); // the bare number

    // Bound, not sampled: a change shows at once, while the HUD is still hidden.
    model().CountMoney.SetValue(12);
    // Level is shown as the bare number here, so 7 must read as 7 with nothing added.
    model().Level.SetValue(7);
    EXPECT_EQ(hud().t_CountMoney->text(), "12");
    EXPECT_EQ(hud().t_Level->text(), "7");

    Send(MessageService::startGame);
    EXPECT_TRUE(content()->activeInHierarchy());
    Send(MessageService::startGame); // a second one changes nothing
    EXPECT_TRUE(content()->activeInHierarchy());
}

TEST_F(HudTest, StopGameEnablesTheEndAnimationWhichFadesTheHud) {
    Build();
    Send(MessageService::startGame);
    Frame();
    // The end animation has to stay off during the race; once enabled it fades the whole content.
    EXPECT_FALSE(hud().animator->enabled());
    Send(MessageService::stopGame);
    EXPECT_TRUE(hud().animator->enabled());
    // The extra 0.1 s lets the clip run past its end, so alpha is read at its final value.
    RunUntil(Time::timeAsDouble() + HudLayout::endClip + 0.1);
    EXPECT_NEAR(content()->GetComponent<CanvasGroup>()->alpha, 0.0f, 1e-4f);
}

// ---- Markers ------------------------------------------------------------------------------------------

struct MarkerCase {
    const char*        name;
    float              zStart, zEnd, spawnZ;
    std::vector<float> zs; // the runner's z in successive frames
    float              p;  // where its marker ends up
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class HudMarkers : public HudTest, public ::testing::WithParamInterface<MarkerCase> {};

// For example, on a track from -20 to 80, a runner that gets to 30 gives (30 + 20) / 100 = 0.5.
// With -10 and -5 the plain fraction would reach 0.15, but values below 0 are not accepted and p
// stays 0.
TEST_P(HudMarkers, FollowTheFurthestAcceptedZAsAFractionOfTheTrack) {
    const MarkerCase& c = GetParam();
    Build({.zStart = c.zStart, .zEnd = c.zEnd, .playerZ = c.spawnZ});
    const float y = hud().i_PlayerPos->transform()->localPosition().y;
    for (float z : c.zs) {
        player()->transform()->SetPosition(Vec3(0.0f, 0.0f, z));
        // Each z needs a frame of its own, or the HUD would see only the last one and the
        // push-back cases would test nothing.
        Frame();
    }
    EXPECT_NEAR(LocalX(hud().i_PlayerPos.Get()), MarkerX(c.p), 1e-3f);
    EXPECT_NEAR(hud().i_Progress->fillAmount(), c.p, 1e-5f);
    EXPECT_FLOAT_EQ(hud().i_PlayerPos->transform()->localPosition().y, y); // only x moves
}

INSTANTIATE_TEST_SUITE_P(
    Track, HudMarkers,
    ::testing::Values(MarkerCase{"Forward", 0.0f, 100.0f, 0.0f, {10.0f, 25.0f, 50.0f}, 0.5f},
                      MarkerCase{"PushedBackKeepsTheFurthest", 0.0f, 100.0f, 0.0f, {40.0f, 30.0f, 35.0f}, 0.4f},
                      MarkerCase{"MovesAgainPastTheFurthest", 0.0f, 100.0f, 0.0f, {40.0f, 30.0f, 45.0f}, 0.45f},
                      MarkerCase{"EqualPasses", 0.0f, 100.0f, 0.0f, {40.0f, 40.0f}, 0.4f},
                      // Accepted values start at 0: below it nothing moves, even on a track that
                      // starts further back (the marker keeps its scene place, fraction 0).
                      MarkerCase{"BelowZeroNeverAccepted", -20.0f, 80.0f, -15.0f, {-10.0f, -5.0f}, 0.0f},
                      MarkerCase{"AcceptedFromZeroOn", -20.0f, 80.0f, -15.0f, {-10.0f, 0.0f, 30.0f}, 0.5f},
                      MarkerCase{"BeyondTheEndClampsToOne", 0.0f, 100.0f, 0.0f, {130.0f}, 1.0f},
                      MarkerCase{"BeforeTheStartClampsToZero", 10.0f, 110.0f, 0.0f, {5.0f}, 0.0f}),
    [](const ::testing::TestParamInfo<MarkerCase>& i) { return std::string(i.param.name); });

TEST_F(HudTest, MarkerPlacementReadsTheBarWidthAtEachCallAndTheTrackLengthOnce) {
    Build();
    player()->transform()->SetPosition(Vec3(0.0f, 0.0f, 50.0f));
    // This first placement fixes the track length at 100, which the rest of the test relies on.
    Frame();
    EXPECT_NEAR(LocalX(hud().i_PlayerPos.Get()), MarkerX(0.5f), 1e-3f);

    hud().i_Progress->rectTransform()->SetSizeDelta(Vec2(600.0f, 36.0f));
    // The end moves away: the length was taken at the first call and is kept; the start is read
    // on every call.
    model().pointEnd->SetPosition(Vec3(0.0f, 0.0f, 400.0f));
    // Has to lie beyond the earlier 50, because only a z at least as far as the best so far moves
    // the marker.
    player()->transform()->SetPosition(Vec3(0.0f, 0.0f, 75.0f));
    Frame();
    // 75 / 100 of the new width 600 is 450, less 239 gives 211. Had the length been read again,
    // the end at 400 would make the fraction 0.1875.
    EXPECT_NEAR(LocalX(hud().i_PlayerPos.Get()), 0.75f * 600.0f - 239.0f, 1e-3f);
    EXPECT_NEAR(hud().i_Progress->fillAmount(), 0.75f, 1e-5f);
}

TEST_F(HudTest, OpponentMarkerFollowsTheOpponentAndLeavesTheFillAlone) {
    Build({.withEnemy = true});
    ASSERT_NE(enemy(), nullptr);
    // 60 of 100 units puts the marker at 0.6, and the later 20 must not pull it back.
    enemy()->transform()->SetPosition(Vec3(3.0f, 0.0f, 60.0f));
    Frame();
    enemy()->transform()->SetPosition(Vec3(3.0f, 0.0f, 20.0f)); // pushed back: stays at its best
    Frame();
    EXPECT_NEAR(LocalX(hud().i_EnemyPos.Get()), MarkerX(0.6f), 1e-3f);
    EXPECT_NEAR(LocalX(hud().i_PlayerPos.Get()), MarkerX(0.0f), 1e-3f);
    // The fill belongs to the player's progress. The player has not moved, so it stays at 0
    // however far the opponent gets.
    EXPECT_FLOAT_EQ(hud().i_Progress->fillAmount(), 0.0f);
}

TEST_F(HudTest, WithoutAnOpponentAtStartTheOpponentMarkerIsNeverDriven) {
    Build();
    // The marker's place in the scene is the reference; it is compared exactly, since nothing may
    // write to it.
    const Vec3 at = hud().i_EnemyPos->transform()->localPosition();
    // Neither the player's run nor an opponent that turns up later moves it.
    SceneObject* late = SceneManager::activeScene()->CreateObject("LateRival");
    late->transform()->SetPosition(Vec3(3.0f, 0.0f, 70.0f));
    // At z 70 this rival would put the marker at 0.7 if the HUD started to follow an opponent set
    // after the start.
    model().EnemyGO.SetValue(late);
    player()->transform()->SetPosition(Vec3(0.0f, 0.0f, 50.0f));
    Frames(3);
    EXPECT_EQ(hud().i_EnemyPos->transform()->localPosition(), at);
}

TEST_F(HudTest, EachAnnouncedWallGetsAMarkerTwoUnitsBeforeItsFace) {
    Build({.extra = [](Scene&) {
        // Chosen to cover the clamp too: 42 gives 0.40, 81 gives 0.79, and 1 would give -0.01,
        // which becomes 0.
        for (float z : {42.0f, 81.0f, 1.0f}) {
            SceneObject* wall = Instantiate(WallTemplate(WallType::Glass), Vec3(0.0f, 0.0f, z));
            // The flag is set while the scene is being built, well before the wall's delayed
            // announcement is due.
            wall->GetComponent<WallController>()->canShowInProgress = true;
        }
        Instantiate(WallTemplate(WallType::Wood), Vec3(0.0f, 0.0f, 60.0f)); // not for the bar
    }});
    Transform* path = hud().i_path.Get();
    EXPECT_EQ(path->childCount(), 1); // the template alone
    RunUntil(0.6);                    // the walls announce themselves 0.5 s after they start
    EXPECT_EQ(model().CountWalls(), 4);
    // The template plus three copies. The fourth wall is included in CountWalls but has no marker,
    // because it was not marked for the bar.
    ASSERT_EQ(path->childCount(), 4);

    const SceneObject* tpl = hud().i_WallPos->gameObject();
    EXPECT_FALSE(tpl->activeSelf());
    const float expected[] = {0.40f, 0.79f, 0.0f}; // (z - 2) / 100, clamped
    // Child 0 is the inactive template, so the copies start at 1 and follow the order in which the
    // walls were created.
    for (int i = 1; i < 4; ++i) {
        const Transform* copy = path->GetChild(i);
        EXPECT_TRUE(copy->gameObject()->activeSelf());
        EXPECT_NEAR(copy->localPosition().x, MarkerX(expected[i - 1]), 1e-3f) << i;
        EXPECT_FLOAT_EQ(copy->localPosition().y, tpl->transform()->localPosition().y);
        // Comparing child counts and sprites shows that the copy takes the marker's whole subtree,
        // not just its position.
        EXPECT_EQ(copy->childCount(), tpl->transform()->childCount()); // the whole marker
        EXPECT_EQ(copy->gameObject()->GetComponent<Image>()->sprite(), tpl->GetComponent<Image>()->sprite());
    }

    // An announcement whose wall is gone places nothing.
    Send(MessageService::addWall);
    // The message was sent without a sender, so there is no wall to read a position from and the
    // count stays at 4.
    EXPECT_EQ(path->childCount(), 4);
}

// ---- Stars --------------------------------------------------------------------------------------------

struct StarCase {
    const char*      name;
    int              walls;
    std::vector<int> coins; // CountMoney in successive frames
    int              stars;
};
void PrintTo(const StarCase& c, std::ostream* os) { *os << c.name; }

class HudStars : public HudTest, public ::testing::WithParamInterface<StarCase> {};

// The ratio is coins divided by walls. Any coin lights the first star, 0.5 the second (49 of 100
// is not enough) and 0.8 the third. With coins 8 and then 2 of 10 walls all three remain, and 1
// coin with no walls counts as an infinite ratio and also lights all three.
TEST_P(HudStars, LightByTheRatioOfCoinsToWallsAndNeverGoOut) {
    const StarCase& c = GetParam();
    Build();
    // Set by hand after the level is built, so the ratio does not depend on walls placed in the
    // scene.
    model().SetCountWalls(c.walls);
    for (int coins : c.coins) {
        model().CountMoney.SetValue(coins);
        // A frame after each value makes the HUD evaluate it; without it, StepByStep and
        // NeverTakenBack would be judged on their last value alone.
        Frame();
    }
    EXPECT_EQ(model().CountStars(), c.stars);
    ASSERT_EQ(hud().i_stars.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        Image*     star = hud().i_stars[static_cast<size_t>(i)].Get();
        const bool lit  = i < c.stars;
        // An enabled Animator is the sign that a star was lit, so it must be off on the remaining
        // ones. The sprite is compared only for lit stars.
        EXPECT_EQ(star->GetComponent<Animator>()->enabled(), lit) << "star " << i;
        if (lit) {
            EXPECT_EQ(star->sprite(), hud().s_star) << "star " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ratio, HudStars,
    ::testing::Values(StarCase{"NoCoinsNoStar", 10, {0}, 0}, StarCase{"FirstCoinLightsOne", 10, {1}, 1},
                      StarCase{"FortyNinePercentOne", 100, {49}, 1}, StarCase{"HalfTwo", 10, {5}, 2},
                      StarCase{"EightyPercentThree", 10, {8}, 3}, StarCase{"StepByStep", 10, {1, 5, 8}, 3},
                      StarCase{"NeverTakenBack", 10, {8, 2}, 3}, StarCase{"NoWallsInfiniteRatioThree", 0, {1}, 3}),
    [](const ::testing::TestParamInfo<StarCase>& i) { return std::string(i.param.name); });

TEST_F(HudTest, AStarTurnsGoldWhenItsAnimationHasPlayed) {
    Build();
    Send(MessageService::startGame);
    model().SetCountWalls(10);
    // 1 coin to 10 walls lights the first star alone, which leaves the second as the unlit one to
    // compare with.
    model().CountMoney.SetValue(1);
    // The colour comes from the star's animation, so it is read only after the clip has had time
    // to finish.
    RunUntil(Time::timeAsDouble() + HudLayout::starClip + 0.1);
    const Vec4 lit = hud().i_stars[0]->color(), unlit = hud().i_stars[1]->color();
    EXPECT_GT(lit.a, 0.95f);
    EXPECT_GT(lit.r, lit.b + 0.5f);   // gold
    EXPECT_LT(unlit.a, lit.a - 0.2f); // still unlit: a paler, see-through grey
    EXPECT_LT(unlit.r, lit.r - 0.3f);
}

// ---- The rating message -------------------------------------------------------------------------------

TEST_F(HudTest, RatingPopsInAndItsClipHidesItAtTheEnd) {
    Build();
    Send(MessageService::startGame);
    Frame();
    Text*        label = hud().t_Message.Get();
    SceneObject* obj   = label->gameObject();
    // The label stays hidden after startGame until a rating arrives.
    EXPECT_FALSE(obj->activeSelf());

    Send(MessageService::damage, "GREAT");
    EXPECT_TRUE(obj->activeInHierarchy());
    EXPECT_EQ(label->text(), "GREAT");
    EXPECT_TRUE(hud().a_Message->enabled());

    const double shown = Time::timeAsDouble();
    // Checking 0.1 s before and 0.1 s after the clip's length pins the hiding to the end of the
    // clip and not to some other timer.
    RunUntil(shown + HudLayout::messageClip - 0.1);
    EXPECT_TRUE(obj->activeSelf());
    RunUntil(shown + HudLayout::messageClip + 0.1);
    EXPECT_FALSE(obj->activeSelf()); // DisableMe at the clip's end
    EXPECT_FALSE(hud().a_Message->enabled());

    // The next rating plays the clip again from its start.
    Send(MessageService::damage, "TOO WEAK");
    EXPECT_TRUE(obj->activeSelf());
    EXPECT_EQ(label->text(), "TOO WEAK");
    Frames(2);
    EXPECT_TRUE(hud().a_Message->isPlaying());
    // A clip that resumed where it had stopped would be near its end by now. A time under 0.1 s
    // after two frames shows that it began again.
    EXPECT_LT(hud().a_Message->playback().time, 0.1f);
}

TEST_F(HudTest, DisableMeSwitchesOffTheAnimationAloneOrTheWholeObject) {
    Build();
    Send(MessageService::startGame);
    Send(MessageService::damage, "GREAT");
    Frame();
    SceneObject* obj = hud().t_Message->gameObject();
    auto*        off = obj->GetComponent<DisableMe>();
    off->DisableAnimator();
    EXPECT_FALSE(hud().a_Message->enabled());
    EXPECT_TRUE(obj->activeSelf());
    // Switched on again so that the next check shows Disable turning the animation off by itself,
    // not leaving it off from the call before.
    hud().a_Message->SetEnabled(true);
    off->Disable();
    EXPECT_FALSE(hud().a_Message->enabled());
    EXPECT_FALSE(obj->activeSelf());
}

// ---- Hints --------------------------------------------------------------------------------------------

TEST_F(HudTest, TapHintComesWithShowTapAndOnlyTheFirstRunHidesIt) {
    Build();
    Send(MessageService::startGame);
    SceneObject* tap = hud().Tap.Get();
    EXPECT_FALSE(tap->activeSelf());
    Send(MessageService::showTap);
    EXPECT_TRUE(tap->activeSelf());
    Send(MessageService::run);
    EXPECT_FALSE(tap->activeSelf());
    Send(MessageService::showTap);
    Send(MessageService::run); // the second run of the level does nothing to it
    EXPECT_TRUE(tap->activeSelf());
}

// The hint follows messages alone: viewToFire and viewToShot show it, startToShot hides it, and it
// can come back after being hidden.
TEST_F(HudTest, InfinityShowsFromTheFinishLineToTheFinishStage) {
    Build();
    Send(MessageService::startGame);
    SceneObject* hint = hud().Infinity.Get();
    EXPECT_FALSE(hint->activeSelf());
    Send(MessageService::viewToFire);
    EXPECT_TRUE(hint->activeSelf());
    Send(MessageService::startToShot);
    EXPECT_FALSE(hint->activeSelf());
    Send(MessageService::viewToShot);
    EXPECT_TRUE(hint->activeSelf());
}

// ---- The finish timer ---------------------------------------------------------------------------------

struct TimerCase {
    const char*        name;
    float              finishTime;
    bool               stoppedBefore; // the opponent finished first
    std::vector<float> left;          // FinishTime after each tick that counts it down
    bool               endsAsWon;     // the fifth value of a 0.35 s stage: the tick after the last
};
void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class HudTimer : public HudTest, public ::testing::WithParamInterface<TimerCase> {};

// A tick takes 0.1 s off while time is left, and the tick that finds none left ends the level.
// From 0.35 that gives 0.25, 0.15, 0.05 and -0.05, and the fifth tick sends stopGame. From 0 the
// first tick already does so, with no change to the time.
TEST_P(HudTimer, CountsTheFinishTimeDownAndEndsTheLevelAsWon) {
    const TimerCase& c = GetParam();
    Build({.finishTime = c.finishTime});
    Send(MessageService::startGame);
    if (c.stoppedBefore) {
        model().SetIsWin(false);
        Send(MessageService::stopGame);
    }
    // The stop sent above counts as well, so later checks compare with this number and not with
    // zero.
    const int    stopsBefore = HeardCount(MessageService::stopGame);
    const double t0          = Time::timeAsDouble();
    Send(MessageService::startToShot);

    std::vector<float>  left;
    std::vector<double> at;
    float               last   = model().FinishTime;
    double              stopAt = -1.0;
    // Five ticks take under 0.6 s even when each is a frame late. The rest of the 1.5 s shows that
    // no second stopGame follows.
    while (Time::timeAsDouble() < t0 + 1.5) {
        Frame();
        // A tick is noticed by the change in FinishTime. The final tick leaves the time as it is,
        // so its moment is caught through the stopGame count instead.
        if (model().FinishTime != last) {
            last = model().FinishTime;
            left.push_back(last);
            at.push_back(Time::timeAsDouble() - t0);
        }
        if (stopAt < 0.0 && HeardCount(MessageService::stopGame) > stopsBefore) stopAt = Time::timeAsDouble() - t0;
    }

    ASSERT_EQ(left.size(), c.left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_NEAR(left[i], c.left[i], 1e-4f) << "tick " << i + 1;
        // A one-shot 0.1 s timer re-armed at each tick: never early, at most a frame late.
        const double gap = at[i] - (i == 0 ? 0.0 : at[i - 1]);
        EXPECT_GE(gap, 0.1 - 1e-6) << "tick " << i + 1;
        EXPECT_LT(gap, 0.1 + kFrame * 1.01) << "tick " << i + 1;
    }
    if (c.endsAsWon) {
        EXPECT_EQ(HeardCount(MessageService::stopGame), stopsBefore + 1); // once, then the timer is gone
        // The counted ticks plus the one that ends the level. For the 0.35 s stage that is 5, so
        // the stop must come no earlier than 0.5 s and within five late ticks.
        const double ticks = static_cast<double>(c.left.size() + 1);
        EXPECT_GE(stopAt, 0.1 * ticks - 1e-6);
        EXPECT_LT(stopAt, (0.1 + kFrame * 1.01) * ticks);
        EXPECT_TRUE(model().IsWin());
        EXPECT_EQ(heard.back().sender.Get(), &presenter());
        EXPECT_TRUE(heard.back().data.empty());
        EXPECT_TRUE(hud().animator->enabled()); // its own stopGame reached the HUD too
    } else {
        EXPECT_EQ(HeardCount(MessageService::stopGame), stopsBefore);
        // IsWin was set to false before the earlier stop, so a timer that still ran out would show
        // up here as a win.
        EXPECT_FALSE(model().IsWin());
        EXPECT_FLOAT_EQ(model().FinishTime, c.finishTime);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Finish, HudTimer,
    ::testing::Values(TimerCase{"FourTicksDownThenTheFifthEnds", 0.35f, false, {0.25f, 0.15f, 0.05f, -0.05f}, true},
                      TimerCase{"NoTimeEndsAtTheFirstTick", 0.0f, false, {}, true},
                      TimerCase{"StoppedBeforeTheStageChangesNothing", 0.35f, true, {}, false}),
    [](const ::testing::TestParamInfo<TimerCase>& i) { return std::string(i.param.name); });

TEST_F(HudTest, AStopDuringTheFinishStageFreezesTheTimer) {
    Build({.finishTime = 1.0f});
    Send(MessageService::startGame);
    Send(MessageService::startToShot);
    // Long enough for some ticks to pass, so that the frozen value is one from the middle of the
    // countdown.
    RunUntil(Time::timeAsDouble() + 0.35);
    const float left = model().FinishTime;
    EXPECT_LT(left, 1.0f);
    model().SetIsWin(true);
    Send(MessageService::stopGame); // the stage was cleared
    // Two seconds is more than the whole stage of 1.0 s, so a timer still running would have
    // reached its end and sent a second stopGame.
    RunUntil(Time::timeAsDouble() + 2.0);
    EXPECT_FLOAT_EQ(model().FinishTime, left);
    EXPECT_EQ(HeardCount(MessageService::stopGame), 1);
}

} // namespace
} // namespace rr::test
