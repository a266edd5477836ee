// Events in ClickHouse, through its HTTP interface. Statements are fixed text; the events travel
// only as JSONEachRow rows in the body of an INSERT, never inside a statement.
#include "engine/platform/http_url.h"
#include "tools/collector/event_store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

namespace rr::collector {
namespace {

// ReplacingMergeTree keeps one row per sorting key when parts merge; reads use FINAL, so a
// batch the game sent twice counts once before any merge too.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS ramrun_events ("
    " install String, id String, session String, status UInt8, progression String,"
    " score Int64, has_score UInt8, game_time Float64, time_ms Int64, received_ms Int64)"
    " ENGINE = ReplacingMergeTree ORDER BY (install, id)";
// Goes into the query string while the rows form the body. The names written by Store must match
// the columns of kCreateTable.
constexpr const char* kInsert = "INSERT INTO ramrun_events FORMAT JSONEachRow";
// uniqExactIf counts distinct installs, so one that starts a level three times adds 1 to started.
// The durations are per event instead: two complete events with different ids give two entries.
// The levels come back in text order, with Level10 before Level2.
constexpr const char* kFunnel =
    "SELECT progression,"
    " uniqExactIf(install, status = 1) AS started,"
    " uniqExactIf(install, status = 2) AS completed,"
    " uniqExactIf(install, status = 3) AS failed,"
    " groupArrayIf(score, status = 2 AND has_score = 1) AS durations"
    " FROM ramrun_events FINAL GROUP BY progression ORDER BY progression FORMAT JSONEachRow";

// ClickHouse writes 64-bit numbers in quotes by default.
int64_t Number(const nlohmann::json& j) {
    // A null, a fraction or any other type gives 0, and so does text that does not begin with a
    // number.
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_string()) return std::strtoll(j.get<std::string>().c_str(), nullptr, 10);
    return 0;
}

// Each operation is one HTTP request made by Post, which returns no value and sets `error` on
// failure. Open is not part of EventStore: OpenClickHouseStore calls it once, so the table exists
// before a caller gets the store. After construction no method changes m_url, the only member.
class ClickHouseStore : public EventStore {
public:
    explicit ClickHouseStore(const HttpUrl& url) : m_url(url) {}

    // Success is the presence of an answer, not its content, as the body may well be empty. The
    // request also shows at startup whether the server can be reached and accepts the login. A
    // table that already exists is left as it is.
    bool Open(std::string& error) { return Post(kCreateTable, "", error).has_value(); }

    bool Store(const std::vector<AnalyticsEvent>& events, int64_t& fresh, std::string& error) override {
        using namespace std::chrono;
        // Taken once, so all rows of a batch carry the same received_ms.
        const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        std::string   rows;
        for (const AnalyticsEvent& e : events) {
            // A missing score is written as 0 with has_score 0; the funnel query reads has_score,
            // so such a row adds no false duration of 0 while a real 0 still counts.
            nlohmann::json row = {{"install", e.install},         {"id", e.id},
                                  {"session", e.session},         {"status", e.status},
                                  {"progression", e.progression}, {"score", e.score.value_or(0)},
                                  {"has_score", e.score ? 1 : 0}, {"game_time", e.gameTime},
                                  {"time_ms", e.timeMs},          {"received_ms", now}};
            // dump() without an indent writes one line and escapes line breaks inside strings, so
            // each '\n' added here ends exactly one row.
            rows += row.dump();
            rows += '\n';
        }
        // The INSERT does not tell new rows from repeated ones, so the count is given as unknown;
        // HandleBatch then answers with -1 duplicates.
        fresh = -1;
        return Post(kInsert, rows, error).has_value();
    }

    std::optional<std::vector<LevelCounts>> Funnel(std::string& error) override {
        auto body = Post(kFunnel, "", error);
        if (!body) return std::nullopt;
        std::vector<LevelCounts> out;
        size_t                   start = 0;
        while (start < body->size()) {
            size_t end = body->find('\n', start);
            // A last line without '\n' runs to the end of the body; start then lands one past the
            // end and stops the loop. An empty body gives an empty list, which is a success and
            // not a failure.
            if (end == std::string::npos) end = body->size();
            const std::string line = body->substr(start, end - start);
            start                  = end + 1;
            if (line.empty()) continue;
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded() || !j.is_object())
                return error = "ClickHouse sent a row that is not JSON", std::nullopt;
            // The comma expression above sets the error first and then returns nullopt. Here j is
            // not const, so a missing count is read as null and becomes 0, and missing durations
            // give an empty list.
            LevelCounts l;
            l.progression = j.value("progression", "");
            l.started     = Number(j["started"]);
            l.completed   = Number(j["completed"]);
            l.failed      = Number(j["failed"]);
            for (const auto& d : j["durations"]) l.durations.push_back(Number(d));
            out.push_back(std::move(l));
        }
        return out;
    }

private:
    // A statement in the query string and `body` as its data; the answer's body on 200.
    std::optional<std::string> Post(const char* statement, const std::string& body, std::string& error) {
        // Each call builds its own client, so calls running at the same time share no connection.
        // The timeouts are in seconds.
        httplib::Client client(m_url.Origin());
        client.set_connection_timeout(5);
        client.set_read_timeout(60);
        client.set_write_timeout(60);
        if (m_url.scheme == "https") client.enable_server_certificate_verification(true);
        // The login is read from the environment at every request. Without a user no login is
        // sent; a user without a password logs in with an empty one.
        if (const char* user = std::getenv("CLICKHOUSE_USER")) {
            const char* password = std::getenv("CLICKHOUSE_PASSWORD");
            client.set_basic_auth(user, password ? password : "");
        }
        httplib::Params   params{{"query", statement}};
        // The statement is percent-encoded here. An empty path gives "/?query=...", and a path of
        // "/ch" gives "/ch/?query=...".
        const std::string path =
            (m_url.path.empty() ? "/" : m_url.path + "/") + "?" + httplib::detail::params_to_query_str(params);
        auto res = client.Post(path.c_str(), body, "text/plain");
        // No HTTP answer came at all, for example on a refused connection or a timeout; an answer
        // with an error status is handled below.
        if (!res)
            return error = "ClickHouse at " + m_url.Origin() + ": no answer (" + httplib::to_string(res.error()) + ")",
                   std::nullopt;
        if (res->status != 200) {
            // ClickHouse's own message says what went wrong; the first line is enough.
            const std::string first = res->body.substr(0, res->body.find('\n'));
            return error = "ClickHouse at " + m_url.Origin() + ": answer " + std::to_string(res->status) + ": " +
                           first.substr(0, 300),
                   std::nullopt;
        }
        return res->body;
    }

    HttpUrl m_url;
};

} // namespace

std::unique_ptr<EventStore> OpenClickHouseStore(const std::string& url, std::string& error) {
    auto parsed = ParseCollectorUrl(url, error);
    // The right side is built from the old text before the assignment, so the parser's reason is
    // kept behind the option's name.
    if (!parsed) return error = "--clickhouse: " + error, nullptr;
    auto store = std::make_unique<ClickHouseStore>(*parsed);
    if (!store->Open(error)) return nullptr;
    return store;
}

} // namespace rr::collector
