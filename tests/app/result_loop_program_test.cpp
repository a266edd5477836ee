// The game loop as the ramrun program plays it headless from an input script: a lost level, the
// lose screen and RETRY; a won level, the win screen, RANKING and CONTINUE into the next level.
// The saved progress is read from settings.db in the run's data folder.
#include "content/level.h"
#include "tests/support/headless_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rr::test {
namespace {

namespace fs = std::filesystem;

class ResultLoopProgram : public HeadlessRun {
protected:
    // Runs ramrun headless with `script` over the levels `files`; its exit status.
    int Run(const std::string& script, const std::vector<std::string>& files) {
        std::string levels = "--max-seconds 300";
        for (const std::string& f : files) levels += " --level-file " + f;
        return HeadlessRun::Run(script, levels);
    }
    std::map<std::string, double> Stored() const {
        std::map<std::string, double> out;
        sqlite3*                      db = nullptr;
        if (sqlite3_open_v2((dir / "data" / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &q, nullptr) == SQLITE_OK)
                while (sqlite3_step(q) == SQLITE_ROW)
                    out[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = sqlite3_column_double(q, 1);
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return out;
    }
    static std::string Level(int n) {
        return (fs::path(ContentDir()) / "levels" / (std::to_string(n) + ".json")).string();
    }
};

TEST_F(ResultLoopProgram, AnIdleRunLosesShowsTheLoseScreenAndRetryReplaysTheLevel) {
    const int status = Run("click b_Start\n"
                           "wait showTap\n"
                           "tap\n"           // the race starts; the player's runner stays put
                           "wait stopGame\n" // the rival crosses its line
                           "after 3 click b_button\n"
                           "after 0.5 click b_Start\n"
                           "wait showTap\n"
                           "after 0.5 quit\n",
                           {Level(1)});
    ASSERT_EQ(status, 0) << errors;
    EXPECT_EQ(Times("Enemy first!").size(), 1u);
    EXPECT_EQ(Times("End counting").size(), 1u) << "the lose screen's leaderboard ran";
    ASSERT_EQ(Times("Retry").size(), 1u);
    const std::vector<double> starts = Times("Start game");
    ASSERT_EQ(starts.size(), 2u) << "the level is played again";
    EXPECT_GT(starts[1], Times("Retry")[0]);
    auto db = Stored();
    EXPECT_EQ(db["Level"], 2) << "the level number goes up after a loss";
    EXPECT_EQ(db["TotalCountMoney"], 0) << "a new player has no coins to lose";
    EXPECT_EQ(db["CurrentLeaderPosition"], 10000);
}

TEST_F(ResultLoopProgram, AScriptedWinGoesThroughTheWinScreenIntoTheNextLevel) {
    const int status =
        Run(std::string(kLevel1Race) + "wait viewToFire\n"
                                       "after 1.5 hold 0.3\n" // the hose starts; the finish time then runs out: a win
                                       "wait stopGame\n"
                                       "after 3 click b_ButtonNext\n"
                                       "after 4 click b_ButtonOk\n"
                                       "after 1 click b_Start\n"
                                       "wait showTap\n"
                                       "after 0.5 quit\n",
            {Level(1), Level(2)});
    ASSERT_EQ(status, 0) << errors;
    EXPECT_EQ(Times("GREAT").size(), 3u) << log;
    EXPECT_EQ(Times("End counting").size(), 1u) << "the win screen's leaderboard ran";
    const std::vector<double> starts = Times("Start game");
    ASSERT_EQ(starts.size(), 2u) << "level 2 started";
    auto db = Stored();
    EXPECT_EQ(db["Level"], 2);
    EXPECT_GT(db["TotalCountMoney"], 0) << "the walls' coins";
    EXPECT_NEAR(db["SkinProgress"], db["TotalCountMoney"] / 100.0, 1e-6) << "a new player's coins fill the first skin";
    EXPECT_LT(db["CurrentLeaderPosition"], 10000) << "the coins passed rivals";
    EXPECT_EQ(db["SkinIsOpen"], 0);

    // The next start says where the saved game stands.
    ASSERT_EQ(Run("after 0.5 quit\n", {Level(1), Level(2)}), 0) << errors;
    EXPECT_EQ(Lines("saved game: level 2").size(), 1u) << log;
}

TEST_F(ResultLoopProgram, ACutShortRunStoresNothingOfTheLevel) {
    const int status = Run("click b_Start\nwait showTap\ntap\nwait stopGame\nafter 2 quit\n", {Level(1)});
    ASSERT_EQ(status, 0) << errors;
    const auto db = Stored();
    for (const char* key : {"SkinIndex", "SkinIndexBG", "SkinProgress", "SkinIsOpen", "Level", "TotalCountMoney",
                            "CurrentLeaderPosition"})
        EXPECT_EQ(db.count(key), 0u) << key;
}

} // namespace
} // namespace rr::test
