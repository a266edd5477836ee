// From a scripted level to the funnel report, with the programs as a player and a studio run
// them: ramrun leaves its events in analytics.db, delivers them to ramrun-collector (SQLite or
// ClickHouse), and the report shows the level.
#include "tests/support/child_process.h"
#include "tests/support/clickhouse_server.h"
#include "tests/support/collector_fixture.h"

#include "content/level.h"
#include "engine/platform/analytics_queue.h"

#include <sys/wait.h>

#include <filesystem>

namespace rr::test {
namespace {

// Runs the built game and collector as child processes and checks what they leave on disk. The
// steps of a test meet in its temporary directory: each game run uses the same data folder there,
// so events queued by one run are found by the next, and the test opens the queue database itself
// between runs. The main test depends on its order: play with no collector, start one, play again
// with its address, stop it, then ask for the report. The options test needs no collector and
// judges by exit status and queue length.
struct Ran {
    int         status = -1;
    std::string out, err;
};

// The parameter picks the store behind the collector. Each test gets its own fixture object and so
// its own directory, which keeps the sqlite and clickhouse runs from seeing each other's queue.
class AnalyticsProgram : public testing::TestWithParam<std::string> {
protected:
    // Both output files are overwritten by the next call, so their text is copied into the result
    // before returning.
    Ran Run(const std::string& program, const std::string& args) {
        const std::string cmd = program + " " + args + " >" + (dir / "out.txt") + " 2>" + (dir / "err.txt");
        const int         raw = std::system(cmd.c_str());
        Ran               r;
        // std::system returns a wait status, not an exit code. Anything but a normal exit becomes
        // -1, which no exit code (0 to 255) can equal, so it cannot pass for success.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out    = Slurp(dir / "out.txt");
        r.err    = Slurp(dir / "err.txt");
        return r;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Slurp(const std::string& p) {
        std::ifstream      in(p);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Level 1 lost: the start button, one tap to start the race, then the rival runs alone.
    Ran PlayLevel(const std::string& extra) {
        const std::string script = dir / "lose.txt";
        // The unnamed stream is destroyed at the end of this statement, so the script is flushed
        // and closed before the game starts.
        std::ofstream(script) << "click b_Start\nwait showTap\ntap\nwait stopGame\nafter 0.5 quit\n";
        const std::string level = (std::filesystem::path(ContentDir()) / "levels" / "1.json").string();
        return Run(RAMRUN_BINARY, "--headless --seed 3 --seconds 120 --level-file " + level + " --input " + script +
                                      " --data-dir " + (dir / "data") + " " + extra);
    }
    std::vector<AnalyticsEvent> Queued() {
        AnalyticsQueue       q;
        std::string          note;
        std::vector<int64_t> keys;
        q.Open(dir / "data/analytics.db", note);
        return q.Oldest(100, keys);
    }

    TempDir dir{"analytics-program"};
};

TEST_P(AnalyticsProgram, AScriptedLevelIsQueuedDeliveredAndReported) {
    // Declared outside the if so that the server lives until the report has been read, and before
    // the collector so that it is destroyed after it.
    std::unique_ptr<ClickHouseServer> clickhouse;
    // Holds option and value in one string, split at the first space: the report's shell command
    // takes it whole, while the collector's argument list below needs the two parts apart.
    std::string                       store = "--db " + (dir / "events.db");
    if (GetParam() == "clickhouse") {
        if (!ClickHouseServer::Installed()) GTEST_SKIP() << ClickHouseServer::kSkip;
        clickhouse = std::make_unique<ClickHouseServer>(dir.path / "clickhouse");
        ASSERT_TRUE(clickhouse->ready()) << "clickhouse-server did not answer: see " << (dir / "clickhouse/err.txt");
        store = "--clickhouse " + clickhouse->Url();
    }

    // No collector yet: the events wait in the queue.
    Ran played = PlayLevel("");
    ASSERT_EQ(played.status, 0) << played.err;
    auto queued = Queued();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].status, 1);
    EXPECT_EQ(queued[0].progression, "Level1");
    EXPECT_EQ(queued[0].score, std::nullopt);
    EXPECT_EQ(queued[1].status, 3); // the rival finished first
    EXPECT_EQ(queued[1].progression, "Level1");
    // A missing score counts as 0 and fails here, so this also checks that the losing event
    // carries one.
    EXPECT_GT(queued[1].score.value_or(0), 10);

    // Port 0 lets the system choose a free port; the real one is known only from the line the
    // collector prints.
    ChildProcess      collector({RAMRUN_COLLECTOR_BINARY, "serve", "--port", "0", store.substr(0, store.find(' ')),
                                 store.substr(store.find(' ') + 1)},
                                dir / "collector-out.txt", dir / "collector-err.txt");
    const std::string line = collector.WaitForLine("listening on ", 10.0);
    ASSERT_FALSE(line.empty()) << Slurp(dir / "collector-err.txt");
    const std::string url =
        line.substr(line.find("http://"), line.find(' ', line.find("http://")) - line.find("http://"));

    // The next run sends what waited and its own level.
    played = PlayLevel("--analytics-url " + url);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(collector.Stop(), 0) << "the collector did not stop cleanly on SIGTERM";
    EXPECT_FALSE(collector.WaitForLine("stopped", 0.1).empty());

    // The collector has exited by now, so the report comes from the store itself and not from a
    // running service.
    const Ran report = Run(RAMRUN_COLLECTOR_BINARY, "report " + store + " --html " + (dir / "funnel.html"));
    ASSERT_EQ(report.status, 0) << report.err;
    // Two levels were played and lost, yet started and failed are both 1, because the funnel
    // counts installs and not attempts.
    EXPECT_EQ(report.out.substr(0, report.out.find("completion")), "Level1    started 1  completed 0  failed 1  ");
    EXPECT_NE(Slurp(dir / "funnel.html").find("<title>failed 1</title>"), std::string::npos);
}

// The parameter doubles as the test name suffix, so a new value must keep to characters GoogleTest
// allows in names.
INSTANTIATE_TEST_SUITE_P(Stores, AnalyticsProgram, testing::Values("sqlite", "clickhouse"),
                         [](const auto& info) { return info.param; });

TEST(AnalyticsProgramOptions, NoAnalyticsEmptiesTheQueueAndTheStoredSwitchKeepsItOff) {
    TempDir dir{"analytics-options"};
    auto    run = [&](const std::string& args) {
        const std::string cmd = std::string(RAMRUN_BINARY) + " --headless --seconds 0.1 --data-dir " + (dir / "data") +
                                " " + args + " >/dev/null 2>&1";
        // The raw wait status is enough here, as it is 0 only when the command exits with 0.
        return std::system(cmd.c_str());
    };
    auto queued = [&] {
        AnalyticsQueue q;
        std::string    note;
        q.Open(dir / "data/analytics.db", note);
        return q.Count();
    };
    auto waiting = [&] { // something left by an earlier run
        AnalyticsQueue q;
        std::string    note;
        // The first call comes before any run of the game, so the folder for the database has to
        // be made here.
        std::filesystem::create_directories(dir.path / "data");
        q.Open(dir / "data/analytics.db", note);
        bool           ok = false;
        AnalyticsEvent e{"a", "b", "b-1", 1, "Level1", std::nullopt, 0.5, 1};
        q.Push({e}, 10, ok);
    };
    waiting();
    ASSERT_EQ(queued(), 1u);
    EXPECT_EQ(run("--no-analytics"), 0);
    EXPECT_EQ(queued(), 0u);

    // The switch is stored before an event is put in the queue, so the next run, given no option,
    // can learn of it only from the data folder.
    EXPECT_EQ(run("--analytics off"), 0);
    waiting();
    EXPECT_EQ(run(""), 0); // off from the settings store
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(run("--analytics on"), 0);
    waiting();
    EXPECT_EQ(run(""), 0);
    // With analytics on and no collector address, the waiting event stays in the queue.
    EXPECT_EQ(queued(), 1u);
    EXPECT_NE(run("--analytics maybe"), 0);
    EXPECT_NE(run("--analytics-url http://collect.example.org"), 0) << "plain http to another machine";
}

} // namespace
} // namespace rr::test
