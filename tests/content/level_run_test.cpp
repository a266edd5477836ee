// Whole levels: every shipped level can be run through in both lanes, and the ramrun program
// plays the first level from an input script, checks level files and refuses bad ones.
#include "tests/support/level_harness.h"

#include "engine/core/random.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace rr::test {
namespace {

std::vector<LevelSpec> ShippedLevels() {
    LevelIssues issues;
    auto        levels = LoadBuildLevels(BuildFilePath(), issues);
    EXPECT_TRUE(levels);
    return levels.value_or(std::vector<LevelSpec>{});
}

// The strongest material of each group of walls, as the runner faces them.
std::vector<WallType> GroupStrength(const std::vector<WallSpec>& walls) {
    std::vector<WallType> out;
    for (const WallSpec& w : walls) {
        if (w.group && !out.empty()) {
            if (HitPointsOf(w.wallType) > HitPointsOf(out.back())) out.back() = w.wallType;
        } else {
            out.push_back(w.wallType);
        }
    }
    return out;
}

class LevelRun : public LevelSceneTest {};

// The level bot plays the first level as a person would, from the start screen: the start
// button, the tap, then every charge held until it matches the walls ahead. Every run is rated
// "GREAT", no wall is left standing and the runner reaches the finish stage.
TEST_F(LevelRun, TheBotPlaysTheFirstLevelFromTheStartScreenToTheFinishStage) {
    Random::Seed(1);
    Load(ShippedLevels().front());
    EXPECT_TRUE(PlayWithBot(240.0));
    EXPECT_TRUE(HeardAny(MessageService::startGame));
    const std::vector<std::string> ratings = Ratings();
    EXPECT_FALSE(ratings.empty());
    for (const std::string& r : ratings) EXPECT_EQ(r, "GREAT");
    EXPECT_FALSE(HeardAny(MessageService::wallDie));
    for (WallController* w : Walls("PlayerLane")) EXPECT_TRUE(w->IsDie()) << w->transform()->position().z;
}

// A player who judges every charge exactly, without a moment's hesitation, breaks every wall and
// reaches the finish line before the opponent: the stop lines, look-ahead and groups of each
// shipped level work in play, and the level can be won. One case per level of the build.
class ShippedLevelRun : public LevelSceneTest, public testing::WithParamInterface<size_t> {};

TEST_P(ShippedLevelRun, CanBeWonWithExactCharges) {
    const std::vector<LevelSpec> levels = ShippedLevels();
    ASSERT_LT(GetParam(), levels.size());
    const LevelSpec& lv = levels[GetParam()];
    SCOPED_TRACE(lv.file);
    Random::Seed(11 + GetParam());
    Load(lv);
    Publish(MessageController::Create(nullptr, MessageService::run));
    Frame();
    const std::vector<WallType> groups = GroupStrength(lv.player.walls);
    for (WallType strongest : groups) {
        const float maxD = lv.player.runner.maxDistance;
        const float back = 0.5f * (LayoutRules::MatchLow(strongest, maxD) + LayoutRules::MatchHigh(strongest, maxD));
        ASSERT_TRUE(ChargeAndRun(back)) << MaterialName(strongest);
    }
    EXPECT_TRUE(
        RunWhile([&] { return !HeardAny(MessageService::viewToFire) && !HeardAny(MessageService::viewToShot); }, 10.0));
    EXPECT_EQ(Ratings(), std::vector<std::string>(groups.size(), "GREAT"));
    EXPECT_FALSE(HeardAny(MessageService::wallDie));
    EXPECT_FALSE(HeardAny(MessageService::stopGame)) << "the opponent finished first";
    for (WallController* w : Walls("PlayerLane")) EXPECT_TRUE(w->IsDie()) << w->transform()->position().z;
}

// The hand behind the odds table (make level-odds): a bot that misjudges its charges by a normal
// 15 % misses some of them on the last level (a weak bounce or a stumble), and under one seed it
// plays that level the same way twice.
TEST_F(LevelRun, AMisjudgingHandMissesSomeChargesAndRepeatsItselfUnderOneSeed) {
    const LevelSpec lv   = ShippedLevels().back();
    const auto      play = [&] {
        Model::ResetProcessStatics();
        Random::Seed(5);
        Load(lv);
        botHand = {.spread = 0.15, .seed = 42};
        PlayWithBot(300.0);
        const std::vector<std::string> ratings = Ratings();
        SceneManager::UnloadActive();
        Routines::StopAll();
        return ratings;
    };
    const std::vector<std::string> first = play();
    EXPECT_NE(std::count(first.begin(), first.end(), "GREAT"), static_cast<long>(first.size()))
        << testing::PrintToString(first);
    EXPECT_EQ(play(), first);
}

// The opponent, left alone, breaks all its walls and crosses its finish line first: no level
// leaves it standing for good. One case per level of the build (a Debug build under the
// sanitizers plays the twelve in one test past the test timeout).
TEST_P(ShippedLevelRun, TheOpponentAloneFinishesFirst) {
    const std::vector<LevelSpec> levels = ShippedLevels();
    ASSERT_LT(GetParam(), levels.size());
    const LevelSpec& lv = levels[GetParam()];
    Random::Seed(1 + GetParam());
    Load(lv);
    Publish(MessageController::Create(nullptr, MessageService::run));
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::stopGame); }, 300.0));
    std::string data;
    for (const auto& h : heard)
        if (h.id == MessageService::stopGame) data = h.data;
    EXPECT_EQ(data, "<color=red>Enemy first!</color>");
    EXPECT_FALSE(model()->IsWin());
    for (WallController* w : Walls("EnemyLane")) EXPECT_TRUE(w->IsDie()) << w->transform()->position().z;
}

std::vector<size_t> ShippedLevelIndices() {
    std::vector<size_t> out(ShippedLevels().size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
}

INSTANTIATE_TEST_SUITE_P(Build, ShippedLevelRun, testing::ValuesIn(ShippedLevelIndices()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return "Level" + std::to_string(info.param + 1);
                         });

// ---- The program -------------------------------------------------------------------------------------
struct RunResult {
    int         status = -1;
    std::string out, err;
};

class LevelProgram : public testing::Test {
protected:
    void SetUp() override {
        m_dir =
            std::filesystem::temp_directory_path() / ("ramrun-levels-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const auto path = m_dir / name;
        std::ofstream(path) << text;
        return path.string();
    }
    static std::string Slurp(const std::filesystem::path& p) {
        std::ifstream      in(p);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    RunResult Run(const std::string& args) {
        const std::string cmd = std::string(RAMRUN_BINARY) + " " + args + " >" + (m_dir / "out.txt").string() + " 2>" +
                                (m_dir / "err.txt").string();
        RunResult r;
        const int raw = std::system(cmd.c_str());
        r.status      = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out         = Slurp(m_dir / "out.txt");
        r.err         = Slurp(m_dir / "err.txt");
        return r;
    }
    std::string Level(const char* file) const {
        return (std::filesystem::path(ContentDir()) / "levels" / file).string();
    }
    std::filesystem::path m_dir;
};

// The first level from the start button to the finish line, as a player would play it: each wall
// charged exactly (Glass, Wood, Glass), in the headless program with the debug log and game times.
TEST_F(LevelProgram, TheFirstLevelIsPlayedToTheFinishLineFromAnInputScript) {
    const std::string script = Write("first.txt", "click b_Start\n"
                                                  "wait showTap\n"
                                                  "tap                 # the race starts\n"
                                                  "after 0.5 hold 1.6  # Glass: about 2.9 units back\n"
                                                  "after 4.5 hold 2.7  # Wood: about 5.1 units back\n"
                                                  "after 4.5 hold 1.6  # Glass\n"
                                                  "wait viewToFire\n"
                                                  "after 1 quit\n");
    const RunResult   r      = Run("--headless --seed 3 --level-file " + Level("1.json") + " --input " + script +
                                   " --log-time --data-dir " + (m_dir / "data").string());
    ASSERT_EQ(r.status, 0) << r.err;

    // Log lines with the game time: "[12.345] TEXT".
    std::vector<std::string> ratings;
    int                      finishes = 0;
    std::istringstream       in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t close = line.find("] ");
        if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
        const std::string time = line.substr(1, close - 1);
        const size_t      dot  = time.find('.');
        if (dot == std::string::npos || time.size() - dot != 4 ||
            time.find_first_not_of("0123456789.") != std::string::npos)
            continue;
        const std::string text = line.substr(close + 2);
        if (text == "GREAT" || text == "TOO WEAK" || text == "TOO STRONG") ratings.push_back(text);
        if (text == "<color=yellow>Finish</color>") ++finishes;
    }
    EXPECT_EQ(ratings, (std::vector<std::string>{"GREAT", "GREAT", "GREAT"})) << r.out;
    EXPECT_EQ(finishes, 1) << r.out;
    EXPECT_EQ(r.out.find("Enemy first!"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("input script not finished"), std::string::npos) << r.err;
}

TEST_F(LevelProgram, CheckLevelPrintsFindingsAndExitsWithTwoOnlyForErrors) {
    json warned                           = ValidLevel();
    warned["enemy"]["spawn"]              = 0; // too far from its first wall: a warning
    json bad                              = ValidLevel();
    bad["player"]["walls"][2]["wallType"] = "Steel";
    const std::string warnedFile          = Write("warned.json", warned.dump());
    const std::string badFile             = Write("bad.json", bad.dump());

    RunResult ok = Run("--check-level " + Level("1.json") + " " + warnedFile);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find(Level("1.json") + ": ok\n"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find(warnedFile + ": ok (1 warning)\n"), std::string::npos) << ok.out;
    EXPECT_NE(ok.err.find("warning: " + warnedFile + ": enemy.walls[0]: stop point too far for the opponent"),
              std::string::npos)
        << ok.err;

    RunResult refused = Run("--check-level " + warnedFile + " " + badFile);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(
        refused.err.find(
            "error: " + badFile +
            ": player.walls[2].wallType: unknown material \"Steel\" (expected Glass, Wood, Block, Brick or Rock)"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find(badFile + ": ok"), std::string::npos);

    RunResult build = Run("--check-level " + BuildFilePath());
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");
}

TEST_F(LevelProgram, TheGameDoesNotStartWithABadLevelOrAScenePastTheBuild) {
    const std::string data = " --data-dir " + (m_dir / "data").string();
    RunResult         bad  = Run("--headless --seconds 1 --level-file " + Write("broken.json", "{ \"track\": ") + data);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("broken.json: not JSON: parse error"), std::string::npos) << bad.err;

    RunResult past = Run("--headless --seconds 1 --level-file " + Level("1.json") + " --level-file " + Level("2.json") +
                         " --scene 2" + data);
    EXPECT_EQ(past.status, 2);
    EXPECT_NE(past.err.find("--scene 2: the build has 2 scenes (0 to 1)"), std::string::npos) << past.err;

    RunResult second = Run("--headless --seconds 1 --level-file " + Level("1.json") + " --level-file " +
                           Level("2.json") + " --scene 1" + data);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("error"), std::string::npos) << second.err;
}

} // namespace
} // namespace rr::test
