// The result panels' live labels and the bar behind the player's row.
#include "tests/support/result_fixture.h"

#include "game/core/message.h"
#include "game/screens/result_labels.h"

namespace rr::test {
namespace {

using ResultLabels = ResultScreenTest;

// The percentage is cut off, not rounded: 0.999 gives "99%", so a full figure is not shown early.
// At exactly 1 the text is empty, and a fill below zero reads "0%".
TEST(FillLabelText, WholePercentUntilThePictureIsFull) {
    const std::vector<std::pair<float, std::string>> cases = {{0.0f, "0%"},    {0.27f, "27%"}, {0.5f, "50%"},
                                                              {0.999f, "99%"}, {1.0f, ""},     {-0.2f, "0%"}};
    for (const auto& [fill, text] : cases) EXPECT_EQ(FillLabel::TextFor(fill), text) << fill;
}

TEST_F(ResultLabels, TheWinPanelShowsTheLevelsCoinsAndTheSkinsFillAndShadow) {
    // With a bonus of 3, the 9 coins set below become 27, which is the "+27" on the bonus label.
    // Those 27 coins over 100 add 0.27 to the skin's fill, hence "27%".
    Load(0, 500, [](Model& m) { m.xBonus = 3; });
    model().CountMoney.SetValue(9);
    model().SetIsWin(true);
    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    // Three seconds cover the win screen's two-second delay and leave time for the bonus and the
    // fill to finish.
    RunUntil(Time::timeAsDouble() + 3.0);
    SceneObject& bg = *win()._skinImageBG->gameObject();
    EXPECT_EQ(win()._bonusText->text(), "+27") << "after the bonus";
    EXPECT_EQ(bg.transform()->Find("Percent")->gameObject()->GetComponent<Text>()->text(), "27%");
    // The shadow has to match the skin picture in both sprite and size, or its outline would not
    // fit the picture above it.
    Image* shadow = bg.transform()->Find("SkinShadow")->gameObject()->GetComponent<Image>();
    EXPECT_EQ(shadow->sprite(), win()._skinImage->sprite());
    EXPECT_EQ(shadow->rectTransform()->sizeDelta(), win()._skinImage->rectTransform()->sizeDelta());
}

TEST_F(ResultLabels, TheLosePanelShowsThePenaltyWithItsWalls) {
    // Each wall costs 2 coins, so 12 walls give 24. The single-wall case is there for the singular
    // "WALL".
    for (auto [walls, text] :
         std::vector<std::pair<int, std::string>>{{12, "-24 COINS  (12 WALLS)"}, {1, "-2 COINS  (1 WALL)"}}) {
        Load(100, 500);
        model().SetCountWalls(walls);
        model().SetIsWin(false);
        Publish(MessageController::Create(nullptr, MessageService::stopGame));
        // One frame is enough here, because a loss brings its panel up without the win screen's
        // delay.
        Frame();
        Text* label = scene().Find("t_Penalty", true)->GetComponent<Text>();
        EXPECT_EQ(label->text(), text);
        SceneManager::UnloadActive();
    }
}

TEST_F(ResultLabels, TheBarFollowsThePlayersRowWhichIsDrawnLast) {
    Load(100, 500);
    Transform* barT = lose()._content->transform()->Find("PlayerRowBar");
    ASSERT_NE(barT, nullptr);
    SceneObject* bar = barT->gameObject();
    model().SetIsWin(false);
    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    Frames(2);
    // Entry 10 of the list is taken as the player's row. Siblings are drawn in child order, so
    // being the last child puts this row over its neighbours.
    const Text* row = lose().textList()[10].Get();
    EXPECT_TRUE(bar->GetComponent<Image>()->enabled());
    EXPECT_EQ(lose()._content->transform()->children().back(), row->transform()) << "the row over the others";
    EXPECT_FLOAT_EQ(bar->transform()->position().y, row->transform()->position().y);
}

TEST_F(ResultLabels, WithNothingToWatchTheyLeaveTheirWidgetsAlone) {
    LoadScene([](Scene& s) {
        SceneObject* o = s.CreateObject("Lonely");
        o->AddComponent<RectTransform>();
        // The image starts disabled so that a marker enabling it with no row to follow would show
        // up in the check below.
        o->AddComponent<Image>()->SetEnabled(false);
        o->AddComponent<PlayerRowMarker>();
        o->AddComponent<SpriteShadow>();
        SceneObject* t = s.CreateObject("Label");
        t->AddComponent<Text>()->SetText("as set");
        // Both labels share one Text, so "as set" survives only if neither of them writes to it.
        t->AddComponent<FillLabel>();
        t->AddComponent<PenaltyLabel>();
    });
    Frames(2);
    EXPECT_FALSE(scene().Find("Lonely")->GetComponent<Image>()->enabled());
    EXPECT_EQ(scene().Find("Label")->GetComponent<Text>()->text(), "as set");
}

} // namespace
} // namespace rr::test
