// The win and lose screens: when each comes up, the bonus, the skin fill, the stars and what the
// buttons store.
#include "tests/support/result_fixture.h"

#include "engine/scene/scene_manager.h"
#include "game/core/message.h"

namespace rr::test {
namespace {

using ResultScreens = ResultScreenTest;

// The outcome goes into the model before the message is published, because receivers run during
// Publish and the lose screen is expected to be up when this returns.
void StopGame(bool isWin) {
    Model::Instance()->SetIsWin(isWin);
    Publish(MessageController::Create(nullptr, MessageService::stopGame));
}

TEST_F(ResultScreens, ALossShowsTheLoseScreenAtOnceAndTheWinScreenIgnoresALaterWin) {
    Load(100, 500);
    EXPECT_FALSE(Shown("WinPanel"));
    EXPECT_FALSE(Shown("LosePanel"));
    StopGame(false);
    EXPECT_TRUE(Shown("LosePanel")) << "at once, in the same frame";
    EXPECT_FALSE(lose().textList().empty());
    StopGame(true);
    // Waits past the two-second win delay, so a win screen that was merely scheduled would have
    // appeared by now.
    RunUntil(Time::timeAsDouble() + 3.0);
    EXPECT_FALSE(Shown("WinPanel"));
}

TEST_F(ResultScreens, AWinShowsTheWinScreenTwoSecondsLaterAndTheLoseScreenStaysHidden) {
    Load(100, 500);
    // The start time is read before the message, so 1.9 and 2.05 seconds bracket the two-second
    // delay from either side.
    const double t0 = Time::timeAsDouble();
    StopGame(true);
    RunUntil(t0 + 1.9);
    EXPECT_FALSE(Shown("WinPanel"));
    RunUntil(t0 + 2.05);
    EXPECT_TRUE(Shown("WinPanel"));
    EXPECT_FALSE(Shown("LosePanel"));
    EXPECT_TRUE(win()._skinImageBG->gameObject()->activeSelf());
    EXPECT_EQ(win()._skinImage->sprite(), SkinPictureName(1));
    EXPECT_EQ(win()._skinImageBG->sprite(), SkinBackgroundName(1));
}

TEST_F(ResultScreens, TheLosePenaltyIsTakenOnceAtASecondLoss) {
    Load(100, 500);
    // Ten walls at 2 coins each take 20 from the 100, leaving 80. A penalty taken again at the
    // second loss would leave 60.
    model().SetCountWalls(10);
    StopGame(false);
    ASSERT_TRUE(RunShow(lose()));
    EXPECT_EQ(model().TotalCountMoney(), 80);
    StopGame(false);
    ASSERT_TRUE(RunShow(lose()));
    EXPECT_EQ(model().TotalCountMoney(), 80);
    EXPECT_TRUE(Shown("LosePanel"));
}

// ---- The bonus and the skin fill -----------------------------------------------------------------------
struct WinCase {
    const char* name;
    int         xBonus;
    int         coins;
    // A fraction from 0 to 1, on the same scale as wantFill.
    float       progress;  // the stored skin fill
    int         wantCoins; // after the bonus
    float       wantFill;  // where the picture stops
    bool        opened;    // the opened-skin burst plays and the record moves on
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of WinCase.
// Failures then print the case name instead of raw bytes.
void PrintTo(const WinCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so only the parameter interface is mixed in.
// TestWithParam would bring in a second Test base.
class WinSequence : public ResultScreens, public ::testing::WithParamInterface<WinCase> {};

// Follows one win from bonus to save. In BonusThree, 20 coins times 3 make 60, the fill goes from
// 0 to 0.6 and the total from 100 to 160. In FillOpensTheSkin, 0.8 plus 0.3 stops at 1.0, the
// index moves from 1 to 2 and the stored fill restarts at 0, so the extra 0.1 is not carried over.
// A bonus of 0 leaves the coins as they are.
TEST_P(WinSequence, TheBonusMultipliesTheCoinsThatFillTheSkinAndCountOntoTheTotal) {
    const WinCase& c = GetParam();
    // Written before Load so that the level starts with this fill already in the store.
    SettingsStore::SetFloat("SkinProgress", c.progress);
    Load(100, 500, [&](Model& m) { m.xBonus = c.xBonus; });
    model().CountMoney.SetValue(c.coins);
    StopGame(true);
    // Just after the screen appears the bonus must already be in CountMoney. The picture gets
    // another three seconds to reach its final fill.
    RunUntil(Time::timeAsDouble() + 2.05);
    EXPECT_EQ(model().CountMoney.Value(), c.wantCoins);
    EXPECT_FLOAT_EQ(model().SkinController().procent, static_cast<float>(c.wantCoins) / 100.0f);
    RunUntil(Time::timeAsDouble() + 3.0);
    EXPECT_NEAR(win()._skinImage->fillAmount(), c.wantFill, 1e-4f);
    EXPECT_EQ(win()._animOpenedSkin->enabled(), c.opened);
    const SkinController& skin = model().SkinController();
    EXPECT_EQ(skin.skinIsOpen, c.opened);
    EXPECT_EQ(skin.indexSkin, c.opened ? 2 : 1);
    EXPECT_NEAR(skin.currentProcent, c.opened ? 0.0f : c.wantFill, 1e-4f);

    // Next replaces the skin picture and its own button with the score popup, whose show then has
    // to run to its end.
    win().b_ButtonNext->Click();
    EXPECT_FALSE(win()._skinImage->gameObject()->activeSelf());
    EXPECT_FALSE(win().b_ButtonNext->gameObject()->activeSelf());
    EXPECT_TRUE(win()._popupScore->activeSelf());
    ASSERT_TRUE(RunShow(win()));
    EXPECT_EQ(Coins(win(), 5).empty(), false);
    // Ok has not been pressed yet, so the player's row must already show the old total plus this
    // level's coins.
    for (const Fireman& f : win().firemans()) {
        if (f.IsPlayer()) {
            EXPECT_EQ(Coins(win(), f.IndexText()), std::to_string(100 + c.wantCoins));
        }
    }

    win().b_ButtonOk->Click();
    EXPECT_EQ(model().TotalCountMoney(), 100 + c.wantCoins);
    EXPECT_EQ(SettingsStore::GetInt("TotalCountMoney"), 100 + c.wantCoins);
    EXPECT_EQ(SettingsStore::GetInt("SkinIndex"), c.opened ? 2 : 1);
    EXPECT_EQ(SettingsStore::GetInt("SkinIsOpen"), c.opened ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WinSequence,
                         ::testing::Values(WinCase{"NoBonus", 0, 20, 0.0f, 20, 0.2f, false},
                                           WinCase{"BonusOne", 1, 20, 0.0f, 20, 0.2f, false},
                                           WinCase{"BonusThree", 3, 20, 0.0f, 60, 0.6f, false},
                                           WinCase{"FillOpensTheSkin", 1, 30, 0.8f, 30, 1.0f, true},
                                           WinCase{"FillStopsHalfway", 1, 30, 0.2f, 30, 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Stars ----------------------------------------------------------------------------------------------
TEST_F(ResultScreens, TheStarPictureFollowsTheStarsAndAWinWithoutStarsShowsUnlitOnes) {
    // The picture stops at three stars, so 7 still gives "stars3".
    for (auto [stars, sprite] :
         std::vector<std::pair<int, std::string>>{{0, "stars0"}, {1, "stars1"}, {3, "stars3"}, {7, "stars3"}}) {
        Load(0, 500);
        model().SetCountStars(stars);
        // Score is called directly, so the picture can be checked without a stopGame message or
        // the two-second wait.
        win().Score();
        EXPECT_EQ(win()._stars->sprite(), sprite) << stars << " stars";
        SceneManager::UnloadActive();
    }
}

// ---- The buttons ---------------------------------------------------------------------------------------
TEST_F(ResultScreens, OkBeforeNextStoresTheCoinsAndSkinWithThePlaceUnchangedAndASecondPressAddsNothing) {
    Load(100, 500);
    model().CountMoney.SetValue(25);
    StopGame(true);
    RunUntil(Time::timeAsDouble() + 2.1);
    win().b_ButtonOk->Click();
    // Both presses land before the frame that changes the scene. Counting the coins twice would
    // store 150 instead of 125, and the level would go to 3.
    win().b_ButtonOk->Click(); // before the scene changes
    EXPECT_EQ(SettingsStore::GetInt("Level"), 2);
    EXPECT_EQ(SettingsStore::GetInt("TotalCountMoney"), 125);
    // Next was not pressed, so no row has moved and the place is still the 500 given to Load.
    EXPECT_EQ(SettingsStore::GetInt("CurrentLeaderPosition"), 500);
    EXPECT_NEAR(SettingsStore::GetFloat("SkinProgress"), 0.25f, 1e-6f);
    Frame();
    EXPECT_EQ(SceneManager::activeSceneIndex(), 1) << "the next scene";
    EXPECT_EQ(model().Level.Value(), 2);
    EXPECT_EQ(model().TotalCountMoney(), 125);
}

TEST_F(ResultScreens, OkDuringTheCountStoresThePlaceTheRowMoveHasWritten) {
    Load(100, 500);
    model().CountMoney.SetValue(25);
    StopGame(true);
    RunUntil(Time::timeAsDouble() + 2.1);
    win().b_ButtonNext->Click();
    // The show is not run to its end here, so Ok comes partway through. The place must already be
    // the new one, 489 instead of 500, and the total must be complete.
    ASSERT_TRUE(RunWhile([&] { return !win().isMoving(); }));
    win().b_ButtonOk->Click();
    EXPECT_EQ(SettingsStore::GetInt("CurrentLeaderPosition"), 489);
    EXPECT_EQ(SettingsStore::GetInt("TotalCountMoney"), 125);
}

TEST_F(ResultScreens, RetryStoresOnceAndReplaysTheSameScene) {
    Load(30, 500);
    // Twelve walls cost 24 of the 30 coins, leaving 6, and the loss moves the place from 500 back
    // to 508. The second click must not repeat any of this.
    model().SetCountWalls(12);
    StopGame(false);
    ASSERT_TRUE(RunShow(lose()));
    lose().b_button->Click();
    lose().b_button->Click();
    EXPECT_EQ(SettingsStore::GetInt("Level"), 2) << "the level goes up after a loss too, once";
    EXPECT_EQ(SettingsStore::GetInt("TotalCountMoney"), 6);
    EXPECT_EQ(SettingsStore::GetInt("CurrentLeaderPosition"), 508);
    Frame();
    EXPECT_EQ(SceneManager::activeSceneIndex(), 0) << "the same scene";
    EXPECT_EQ(model().Level.Value(), 2);
}

TEST_F(ResultScreens, LeavingWithoutAButtonStoresNothingOfTheLevel) {
    Load(100, 500);
    model().SetCountWalls(10);
    StopGame(false);
    ASSERT_TRUE(RunShow(lose()));
    // The penalty has been taken in the model by now, but the store keeps the 100 until a button
    // is pressed. The fallback of 1 below covers a level that was never stored.
    EXPECT_EQ(SettingsStore::GetInt("TotalCountMoney"), 100);
    EXPECT_EQ(SettingsStore::GetInt("Level", 1), 1);
}

} // namespace
} // namespace rr::test
