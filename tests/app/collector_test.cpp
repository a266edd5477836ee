// The collector: what it takes and refuses, storing each event once, and the level funnel.
#include "tests/support/collector_fixture.h"

#include "tools/collector/batch.h"
#include "tools/collector/funnel_report.h"

#include <nlohmann/json.hpp>

namespace rr::test {
namespace {

using collector::Answer;
using collector::HandleBatch;
using nlohmann::json;

// Builds batches as JSON text and passes them to the collector's handler in process, with a SQLite
// store in a temporary directory and no network. The tests then look at both sides: the status and
// JSON body of the answer, and the funnel read back from the store. The funnel's levels are sorted
// before they are turned into text or HTML. The quantile test stands apart and needs no store.
json Event(const std::string& install, int n, int status, std::string level, std::optional<int> score = {}) {
    json e = {{"install", install},
              {"session", "s1"},
              {"id", "s1-" + std::to_string(n)},
              {"status", status},
              {"progression", std::move(level)},
              {"game_time", 12.5},
              {"time_ms", 1'800'000'000'000}};
    // Without a score the key is left out altogether rather than sent as null.
    if (score) e["score"] = *score;
    return e;
}
std::string Batch(std::vector<json> events) { return json{{"events", std::move(events)}}.dump(); }

class CollectorTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the store
    // without checking it.
    void SetUp() override {
        std::string error;
        store = collector::OpenSqliteStore(dir / "events.db", error);
        ASSERT_TRUE(store) << error;
    }
    // Must stay above the store: members are destroyed in reverse order, so the store goes before
    // the folder that holds its database.
    TempDir                                dir{"collector"};
    std::unique_ptr<collector::EventStore> store;
};

TEST_F(CollectorTest, ABadBatchIsRefusedNamingTheEventAndTheFieldAndNothingIsStored) {
    // Puts a valid event first and the altered one second, so the messages say "event 1", counting
    // from 0. The valid one also shows that a batch is refused as a whole. A null value removes
    // the field, which is how the "missing" cases are made.
    auto with = [](const char* field, json value) {
        json e = Event("a1", 2, 1, "Level1");
        if (value.is_null()) e.erase(field);
        else e[field] = std::move(value);
        return Batch({Event("a1", 1, 1, "Level1"), e});
    };
    struct Case {
        std::string body;
        int         status;
        std::string error;
    };
    // When the id itself is bad, the message gives only the event's index and does not repeat the
    // id. The last body is nothing but spaces, which is not valid JSON either; its 413 shows that
    // the size is checked before the parsing.
    const std::vector<Case> cases = {
        {"{not json", 400, "the batch is not valid JSON"},
        {"[1,2]", 400, "the batch must be an object with an \"events\" array"},
        {"{\"events\":[]}", 400, "the batch has no events"},
        {with("status", 7), 400, "event 1 (id s1-2): field \"status\": must be 1 (start), 2 (complete) or 3 (fail)"},
        {with("status", "1"), 400, "event 1 (id s1-2): field \"status\": must be 1 (start), 2 (complete) or 3 (fail)"},
        {with("install", nullptr), 400, "event 1 (id s1-2): field \"install\": missing"},
        {with("progression", "Level 1; DROP TABLE events"), 400,
         "event 1 (id s1-2): field \"progression\": must be 1 to 64 of 0-9 A-Z a-z _.:-"},
        {with("id", "x'y"), 400, "event 1: field \"id\": must be 1 to 128 of 0-9 A-Z a-z _.:-"},
        {with("score", 2.5), 400, "event 1 (id s1-2): field \"score\": must be a whole number up to 1e9"},
        {with("game_time", -1), 400, "event 1 (id s1-2): field \"game_time\": must be a number of seconds >= 0"},
        {with("time_ms", nullptr), 400, "event 1 (id s1-2): field \"time_ms\": missing"},
        {with("email", "someone@example.org"), 400, "event 1 (id s1-2): field \"email\": unknown field"},
        {with("a\nb", 1), 400, "event 1 (id s1-2): field \"a\\nb\": unknown field"}, // no line breaks in logs
        {Batch(std::vector<json>(collector::kMaxEvents + 1, Event("a1", 1, 1, "Level1"))), 413,
         "the batch has 1001 events, more than the limit of 1000"},
        {std::string(collector::kMaxBodyBytes + 1, ' '), 413,
         "the batch has 1048577 bytes, more than the limit of 1048576"},
    };
    for (const Case& c : cases) {
        const Answer a = HandleBatch(*store, c.body);
        // Prints only the start of the body, since one case is more than a megabyte long.
        EXPECT_EQ(a.status, c.status) << c.body.substr(0, 200);
        EXPECT_EQ(json::parse(a.body).value("error", ""), c.error) << c.body.substr(0, 200);
    }
    std::string error;
    // All cases share one store, so this single check after the loop covers every refused batch.
    EXPECT_TRUE(store->Funnel(error)->empty()) << "a refused batch stored something";
}

TEST_F(CollectorTest, ABatchSentAgainStoresNothingTwice) {
    const std::string first = Batch({Event("a1", 1, 1, "Level1"), Event("a1", 2, 2, "Level1", 40)});
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(json::parse(HandleBatch(*store, first).body), (json{{"stored", 2}, {"duplicates", 0}}));
    // The same two again, with one new: the same id from another install is another event.
    const std::string again =
        Batch({Event("a1", 1, 1, "Level1"), Event("a1", 2, 2, "Level1", 40), Event("b2", 1, 1, "Level1")});
    EXPECT_EQ(json::parse(HandleBatch(*store, again).body), (json{{"stored", 1}, {"duplicates", 2}}));
    std::string error;
    auto        funnel = store->Funnel(error);
    ASSERT_EQ(funnel->size(), 1u);
    // The installs are a1 and b2. Had the id s1-1 alone decided, b2's event would have been
    // dropped as a duplicate and this would be 1.
    EXPECT_EQ((*funnel)[0].started, 2);
    EXPECT_EQ((*funnel)[0].completed, 1);
    // One entry, though the completion was sent twice: a duplicate must not weigh on the median
    // either.
    EXPECT_EQ((*funnel)[0].durations, std::vector<int64_t>{40});
}

// Four installs: all start Level1, three complete it (one after failing first), one fails and
// leaves; two start Level2, one completes it. Level10 sorts after Level2.
std::vector<json> KnownEvents() {
    return {
        Event("i1", 1, 1, "Level1"),     Event("i1", 2, 2, "Level1", 30), Event("i2", 1, 1, "Level1"),
        Event("i2", 2, 3, "Level1", 12), Event("i2", 3, 1, "Level1"),     Event("i2", 4, 2, "Level1", 50),
        Event("i3", 1, 1, "Level1"),     Event("i3", 2, 2, "Level1", 40), Event("i4", 1, 1, "Level1"),
        Event("i4", 2, 3, "Level1", 9),  Event("i1", 3, 1, "Level2"),     Event("i1", 4, 2, "Level2", 61),
        Event("i3", 3, 1, "Level2"),     Event("i1", 5, 1, "Level10"),
    };
}

TEST_F(CollectorTest, TheReportCountsInstallsPerLevelInPlayOrder) {
    ASSERT_EQ(HandleBatch(*store, Batch(KnownEvents())).status, 200);
    std::string error;
    auto        levels = store->Funnel(error);
    ASSERT_TRUE(levels) << error;
    // Plain string order would put Level10 before Level2; the text and the HTML below both rely on
    // this sort.
    collector::SortLevels(*levels);
    // Level1 was completed in 30, 40 and 50 s. The p90 lies at rank 0.9 * 2 = 1.8, so 40 + 0.8 *
    // 10 = 48. Install i2 failed and then completed, so it counts in both columns, and completion
    // is 3 of 4. On Level2, i3 only started, so it is neither completed nor failed.
    EXPECT_EQ(collector::FunnelText(*levels),
              "Level1    started 4  completed 3  failed 2  completion 75.0%  median 40 s  p90 48 s\n"
              "Level2    started 2  completed 1  failed 0  completion 50.0%  median 61 s  p90 61 s\n"
              "Level10   started 1  completed 0  failed 0  completion 0.0%  median -  p90 -\n");
    const std::string html = collector::FunnelHtml(*levels);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("<title>completed 3</title>"), std::string::npos);
    EXPECT_LT(html.find(">Level2<"), html.find(">Level10<"));
}

// The rank is q * (n - 1), counted from 0, with a straight line between neighbours. For ten values
// and 0.9 it is 8.1, a tenth of the way from 9 to 10, so 9.1. No values give no result, and a
// single value is every quantile.
TEST(FunnelQuantile, InterpolatesBetweenRanks) {
    EXPECT_EQ(collector::Quantile({}, 0.5), std::nullopt);
    EXPECT_EQ(collector::Quantile({7}, 0.9), 7.0);
    EXPECT_EQ(collector::Quantile({20, 10}, 0.5), 15.0);
    EXPECT_DOUBLE_EQ(*collector::Quantile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9), 9.1);
}

} // namespace
} // namespace rr::test
