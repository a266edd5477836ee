// The level's title card in the scene of a level file: hidden under the start screen, up with the
// level's number and name once the opening flight is over, gone again on its own or sooner once the
// runner runs.
#include "tests/support/level_harness.h"

#include "game/screens/level_title.h"

namespace rr::test {
namespace {

class LevelTitleCard : public LevelSceneTest {
protected:
    void LoadNamed(const std::string& name) {
        json level    = ValidLevel();
        level["name"] = name;
        Load(Spec(level));
    }
    LevelTitle&  title() { return *scene().Find("LevelTitle")->GetComponent<LevelTitle>(); }
    SceneObject& card() { return *title().card.Get(); }
    void         RunFor(double seconds) { RunUntil(Time::timeAsDouble() + seconds); }
};

TEST_F(LevelTitleCard, ComesUpAfterTheFlightAndFadesOnItsOwn) {
    LoadNamed("Timber Yard");
    Frames(30);
    EXPECT_FALSE(card().activeInHierarchy()) << "shown under the start screen";

    Send(MessageService::startGame);
    RunFor(0.5);
    EXPECT_FALSE(card().activeInHierarchy()) << "over the walls the opening flight shows";
    Send(MessageService::showTap);
    RunFor(0.1);
    EXPECT_TRUE(card().activeInHierarchy());
    EXPECT_GT(title().alpha(), 0.0f);
    EXPECT_LT(title().alpha(), 1.0f) << "fades in";
    EXPECT_EQ(title().t_level.Get()->text(), "LEVEL 1");
    EXPECT_EQ(title().t_name.Get()->text(), "Timber Yard");

    RunFor(1.0);
    EXPECT_FLOAT_EQ(title().alpha(), 1.0f);
    RunFor(LevelTitle::kFadeIn + LevelTitle::kHold + LevelTitle::kFadeOut - 1.0);
    EXPECT_FALSE(card().activeInHierarchy());
    EXPECT_EQ(title().alpha(), 0.0f);

    // A second showTap (the flight's own, after the one above): the card does not come back.
    Send(MessageService::showTap);
    RunFor(0.5);
    EXPECT_FALSE(card().activeInHierarchy());
}

TEST_F(LevelTitleCard, TheFirstRunHurriesItAway) {
    LoadNamed("Stone Mile");
    Send(MessageService::showTap);
    RunFor(0.6);
    ASSERT_FLOAT_EQ(title().alpha(), 1.0f);
    Send(MessageService::run);
    RunFor(LevelTitle::kFadeOut + 0.05);
    EXPECT_FALSE(card().activeInHierarchy()) << "still over the track while the runner runs";
}

// A long name keeps to one line: its font is smaller than a short name's.
TEST_F(LevelTitleCard, ALongNameGetsASmallerFont) {
    LoadNamed("Underpass of Rock & Sand"); // 24 characters, the longest a file may give
    const float longSize = title().t_name.Get()->fontSize();
    LoadNamed("Warm-up");
    EXPECT_LT(longSize, title().t_name.Get()->fontSize());
    EXPECT_GE(longSize, 0.55f * title().t_name.Get()->fontSize());
}

} // namespace
} // namespace rr::test
