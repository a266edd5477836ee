// The whole game over three levels of the shipped build with a fresh data folder: win, the result
// screens, the next level, a loss, the same level again, another win; settings.db is read from
// the file after each button. Then a play-through of every level of the build, and a returning
// player's first scene.
#include "tests/support/scene_fixture.h"

#include "content/level.h"
#include "content/level_scene.h"
#include "engine/anim/animator.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/screens/lose_view.h"
#include "game/screens/main_view.h"
#include "game/screens/progress_view.h"
#include "game/screens/win_view.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace rr::test {
namespace {

namespace fs = std::filesystem;

class GameLoopTest : public SceneTest {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ramrun-loop-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        Input::SetScreenSize(1080, 1920);
        PhysicsWorld::Install();
        AnimationSystem::Install();
        UiSystem::Install();
        Model::ResetProcessStatics();
        SettingsStore::Open(dir.string());
        LevelIssues issues;
        auto        levels = LoadBuildLevels(BuildFilePath(), issues);
        ASSERT_TRUE(levels.has_value());
        build = LevelBuildList(*levels);
        Messages().Subscribe([this](const MessageController& m) { heard.push_back(m.ID()); }).AddTo(subs);
    }
    void TearDown() override {
        subs.Dispose();
        SceneTest::TearDown();
        SettingsStore::Close();
        SettingsStore::DeleteAll();
        UiSystem::Uninstall();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        Model::ResetProcessStatics();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // What settings.db holds, read from the file by a connection of its own.
    std::map<std::string, double> Stored() const {
        std::map<std::string, double> out;
        sqlite3*                      db = nullptr;
        if (sqlite3_open_v2((dir / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &q, nullptr) == SQLITE_OK)
                while (sqlite3_step(q) == SQLITE_ROW)
                    out[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = sqlite3_column_double(q, 1);
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return out;
    }

    Model*                model() const { return Model::Instance(); }
    template <class T> T* Find(const char* name) { return scene().Find(name, true)->GetComponent<T>(); }
    bool                  Shown(const char* panel) {
                         return scene().Find(panel, true)->transform()->GetChild(0)->gameObject()->activeInHierarchy();
    }
    bool RunWhile(const std::function<bool()>& notDone, double seconds) {
        const double until = Time::timeAsDouble() + seconds;
        while (notDone()) {
            if (Time::timeAsDouble() > until) return false;
            Frame();
        }
        return true;
    }
    bool Heard(int id) const { return std::find(heard.begin(), heard.end(), id) != heard.end(); }

    // Presses START; true once the camera is at the runner (the tap hint is up).
    bool Start() {
        heard.clear();
        Find<MainView>("MainPanel")->b_Start->Click();
        return RunWhile([&] { return !Heard(MessageService::showTap); }, 30.0);
    }
    // Ends the level as won with `coins` collected. (The finish stages end a level this way.)
    void Win(int coins) {
        model()->CountMoney.SetValue(coins);
        model()->SetIsWin(true);
        Publish(MessageController::Create(nullptr, MessageService::stopGame));
    }

    fs::path               dir;
    std::vector<SceneDesc> build;
    std::vector<int>       heard;
    SubscriptionSet        subs;
};

TEST_F(GameLoopTest, ThreeLevelsWinLoseWinWithTheProgressInSettingsDbAfterEachButton) {
    LoadBuild(build, 0);
    Frame();
    ASSERT_EQ(model()->Level.Value(), 1);
    EXPECT_TRUE(Stored().empty()) << "nothing is stored before a button";

    // ---- Level 1: a win with 40 coins (the level's bonus is 1).
    ASSERT_TRUE(Start());
    Win(40);
    RunWhile([&] { return !Shown("WinPanel"); }, 3.0);
    ASSERT_TRUE(Shown("WinPanel"));
    auto* win = Find<WinView>("WinPanel");
    win->b_ButtonNext->Click();
    ASSERT_TRUE(RunWhile([&] { return !win->isSequenceDone() || win->isMoving(); }, 30.0));
    const int placeAfter1 = model()->CurrentLeaderPosition();
    EXPECT_LT(placeAfter1, 10000) << "40 coins pass rivals";
    win->b_ButtonOk->Click();
    win->b_ButtonOk->Click();
    auto db = Stored();
    EXPECT_EQ(db["Level"], 2);
    EXPECT_EQ(db["TotalCountMoney"], 40);
    EXPECT_EQ(db["CurrentLeaderPosition"], placeAfter1);
    EXPECT_NEAR(db["SkinProgress"], 0.4, 1e-6);
    EXPECT_EQ(db["SkinIndex"], 1);
    EXPECT_EQ(db["SkinIsOpen"], 0);

    // ---- Level 2 (the next scene): the saved level on the HUD and the start screen, no flight.
    Frame();
    ASSERT_EQ(SceneManager::activeSceneIndex(), 1);
    Frame();
    EXPECT_EQ(model()->Level.Value(), 2);
    EXPECT_EQ(model()->TotalCountMoney(), 40);
    EXPECT_EQ(Find<MainView>("MainPanel")->t_level->text(), "2 LVL");
    EXPECT_EQ(Find<ProgressView>("HudPanel")->t_Level->text(), "2");
    const double pressed = Time::timeAsDouble();
    ASSERT_TRUE(Start());
    EXPECT_LT(Time::timeAsDouble() - pressed, 0.5) << "the camera does not fly over the track again";

    // An idle run: the rival wins.
    Input::FeedDown({540.0f, 900.0f});
    Frame();
    Input::FeedUp({540.0f, 900.0f});
    ASSERT_TRUE(RunWhile([&] { return !Shown("LosePanel"); }, 180.0)) << "the rival reaches its line";
    EXPECT_FALSE(Shown("WinPanel"));
    auto*     lose    = Find<LoseView>("LosePanel");
    const int penalty = 2 * model()->CountWalls();
    EXPECT_EQ(lose->countMinus(), penalty);
    ASSERT_TRUE(RunWhile([&] { return !lose->isSequenceDone() || lose->isMoving(); }, 30.0));
    const int placeAfter2 = model()->CurrentLeaderPosition();
    lose->b_button->Click();
    lose->b_button->Click();
    db = Stored();
    EXPECT_EQ(db["Level"], 3) << "the level number goes up after a loss too";
    EXPECT_EQ(db["TotalCountMoney"], std::max(0, 40 - penalty));
    EXPECT_EQ(db["CurrentLeaderPosition"], placeAfter2);
    EXPECT_NEAR(db["SkinProgress"], 0.4, 1e-6) << "a loss leaves the skin as it was";

    // ---- The same scene again, as level 3: a win of 70 coins opens the first skin.
    Frame();
    ASSERT_EQ(SceneManager::activeSceneIndex(), 1);
    Frame();
    EXPECT_EQ(model()->Level.Value(), 3);
    EXPECT_EQ(Find<MainView>("MainPanel")->t_level->text(), "3 LVL");
    ASSERT_TRUE(Start());
    Win(70);
    RunWhile([&] { return !Shown("WinPanel"); }, 3.0);
    win = Find<WinView>("WinPanel");
    ASSERT_TRUE(RunWhile([&] { return !win->_animOpenedSkin->enabled(); }, 5.0))
        << "the picture fills up and the skin opens";
    win->b_ButtonOk->Click(); // straight on, without the leaderboard
    db = Stored();
    EXPECT_EQ(db["Level"], 4);
    EXPECT_EQ(db["TotalCountMoney"], std::max(0, 40 - penalty) + 70);
    EXPECT_EQ(db["CurrentLeaderPosition"], placeAfter2) << "the place stays without the leaderboard";
    EXPECT_EQ(db["SkinIsOpen"], 1);
    EXPECT_EQ(db["SkinIndex"], 2);
    EXPECT_EQ(db["SkinIndexBG"], 2);
    EXPECT_EQ(db["SkinProgress"], 0);

    // ---- Level 4 (scene 2): the runner wears the skin just opened.
    Frame();
    ASSERT_EQ(SceneManager::activeSceneIndex(), 2);
    Frame();
    EXPECT_EQ(model()->Level.Value(), 4);
    EXPECT_EQ(model()->PlayerGO.Value()->name(), "Police");
}

// Playing through from a new game: each won level's button loads the next scene of the build, up
// to the last one, which is reached only this way; after the last comes a random scene from the
// middle of the build (2 to count - 2), never the first two nor the last again.
TEST_F(GameLoopTest, WinningEveryLevelLeadsThroughTheBuildToTheLastAndThenToARandomMiddleOne) {
    const int count = static_cast<int>(build.size());
    ASSERT_GE(count, 12);
    LoadBuild(build, 0);
    Frame();
    for (int scene = 0; scene < count; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        ASSERT_EQ(SceneManager::activeSceneIndex(), scene);
        ASSERT_EQ(model()->Level.Value(), scene + 1);
        ASSERT_TRUE(Start());
        Win(3);
        ASSERT_TRUE(RunWhile([&] { return !Shown("WinPanel"); }, 3.0));
        Find<WinView>("WinPanel")->b_ButtonOk->Click();
        EXPECT_EQ(Stored()["Level"], scene + 2);
        Frame(); // the next scene loads
        Frame();
    }
    const int after = SceneManager::activeSceneIndex();
    EXPECT_GE(after, 2);
    EXPECT_LE(after, count - 2);
    EXPECT_EQ(model()->Level.Value(), count + 1);
}

TEST_F(GameLoopTest, AReturningPlayerPastLevelOneStartsOnARandomLevelScene) {
    SettingsStore::SetInt("Level", 5);
    SettingsStore::Flush();
    LoadBuild(build, 0);
    Frame();
    const int index = SceneManager::activeSceneIndex();
    EXPECT_GE(index, 2);
    EXPECT_LE(index, static_cast<int>(build.size()) - 2);
    EXPECT_EQ(model()->Level.Value(), 5);
    // Later scenes of the same process never jump.
    SceneManager::LoadScene(0);
    Frame();
    Frame();
    EXPECT_EQ(SceneManager::activeSceneIndex(), 0);
}

} // namespace
} // namespace rr::test
