// The collector's ClickHouse store against a real clickhouse-server on 127.0.0.1 (skipped, and
// saying so, where the package is not installed).
#include "tests/support/clickhouse_server.h"
#include "tests/support/collector_fixture.h"

#include "tools/collector/funnel_report.h"

namespace rr::test {
namespace {

// Feeds one fixed list of events to a ClickHouse store and a SQLite store, then compares the
// funnel text made from each. The list goes in twice, so a store that kept duplicates would show
// up in the counts. The second test covers opening failures, which must come back as an empty
// result with a message.
std::vector<AnalyticsEvent> Events() {
    std::vector<AnalyticsEvent> out;
    auto add = [&](std::string install, int n, int status, std::string level, std::optional<int64_t> score) {
        // The id repeats across installs (i1 and i2 both have s-1), so an event is told apart by
        // install and id together.
        out.push_back({install, "s", "s-" + std::to_string(n), status, std::move(level), score, 1.0 * n, 1000 + n});
    };
    add("i1", 1, 1, "Level1", {});
    add("i1", 2, 2, "Level1", 30);
    add("i2", 1, 1, "Level1", {});
    add("i2", 2, 3, "Level1", 12);
    add("i2", 3, 1, "Level1", {});
    add("i2", 4, 2, "Level1", 50);
    add("i1", 3, 1, "Level2", {});
    add("i1", 4, 3, "Level2", 5);
    add("i1", 5, 1, "Level10", {});
    return out;
}

// On failure it records the error and returns an empty string instead of dereferencing a missing
// result.
std::string Report(collector::EventStore& store) {
    std::string error;
    auto        levels = store.Funnel(error);
    EXPECT_TRUE(levels) << error;
    if (!levels) return {};
    collector::SortLevels(*levels);
    return collector::FunnelText(*levels);
}

// A batch stored twice counts once, and the report reads the same as from SQLite.
TEST(CollectorClickHouse, StoresEachEventOnceAndReportsAsSqliteDoes) {
    if (!ClickHouseServer::Installed()) GTEST_SKIP() << ClickHouseServer::kSkip;
    // Declared before the server, so the folder is removed only after the server object is gone.
    TempDir          dir{"clickhouse"};
    ClickHouseServer server(dir.path / "server");
    ASSERT_TRUE(server.ready()) << "clickhouse-server did not answer: see " << (dir / "server/err.txt");

    std::string error;
    auto        clickhouse = collector::OpenClickHouseStore(server.Url(), error);
    ASSERT_TRUE(clickhouse) << error;
    auto sqlite = collector::OpenSqliteStore(dir / "events.db", error);
    ASSERT_TRUE(sqlite) << error;
    int64_t fresh = 0;
    // The second pass sends the same nine events again; the report below must look as if they came
    // once.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(clickhouse->Store(Events(), fresh, error)) << error;
        ASSERT_TRUE(sqlite->Store(Events(), fresh, error)) << error;
    }
    const std::string report = Report(*clickhouse);
    EXPECT_EQ(report, Report(*sqlite));
    // Comparing with fixed text also catches both stores being wrong in the same way. Level1 has
    // three start events from two installs, so started is 2. Its completions took 30 and 50 s: the
    // median is 40, and p90 is 30 + 0.9 * 20 = 48. The failed try of 12 s is left out of the
    // times.
    EXPECT_EQ(report, "Level1    started 2  completed 2  failed 1  completion 100.0%  median 40 s  p90 48 s\n"
                      "Level2    started 1  completed 0  failed 1  completion 0.0%  median -  p90 -\n"
                      "Level10   started 1  completed 0  failed 0  completion 0.0%  median -  p90 -\n");
}

TEST(CollectorClickHouse, AnUnreachableServerIsACleanError) {
    std::string error;
    // Opening already contacts the server, so a dead address is reported here and not at the first
    // Store.
    EXPECT_FALSE(collector::OpenClickHouseStore("http://127.0.0.1:1", error));
    EXPECT_NE(error.find("ClickHouse at http://127.0.0.1:1: no answer"), std::string::npos) << error;
    EXPECT_FALSE(collector::OpenClickHouseStore("http://clickhouse.example.org:8123", error));
    EXPECT_NE(error.find("must use https"), std::string::npos) << error;
}

} // namespace
} // namespace rr::test
