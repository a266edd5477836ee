/*
 * Keeps analytics events in one SQLite table and computes the per-level funnel from it. Store
 * writes a batch in a single transaction and skips events whose install and id are already there,
 * so a batch sent again adds nothing. Funnel reads the same table with two queries and merges
 * their rows by progression name. Both share one connection behind a mutex, and Open has to
 * succeed before either is used, which OpenSqliteStore ensures.
 */
#include "engine/platform/sqlite_db.h"
#include "tools/collector/event_store.h"

#include <chrono>
#include <map>
#include <mutex>

namespace rr::collector {
namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class SqliteStore : public EventStore {
public:
    // Creates the table and index only when absent, so an existing file keeps its events. The
    // primary key (install, id) is what Store relies on to recognise duplicates.
    bool Open(const std::string& file, std::string& error) {
        if (!m_db.Open(file, error)) return false;
        // The collector answers only once a batch is on disk.
        return m_db.Exec("PRAGMA synchronous=FULL;"
                         "CREATE TABLE IF NOT EXISTS events ("
                         " install TEXT NOT NULL, id TEXT NOT NULL, session TEXT NOT NULL,"
                         " status INTEGER NOT NULL, progression TEXT NOT NULL, score INTEGER,"
                         " game_time REAL NOT NULL, time_ms INTEGER NOT NULL, received_ms INTEGER NOT NULL,"
                         " PRIMARY KEY (install, id)) WITHOUT ROWID;"
                         "CREATE INDEX IF NOT EXISTS events_by_level ON events (progression, status);",
                         error);
    }

    // All or nothing: an early return leaves before Commit. `fresh` counts newly added rows and is
    // meaningful only when the result is true.
    bool Store(const std::vector<AnalyticsEvent>& events, int64_t& fresh, std::string& error) override {
        std::lock_guard   lock(m_mutex); // the server's handlers run on several threads
        SqliteTransaction tx(m_db);
        fresh = 0;
        if (!tx.began()) return error = m_db.LastError(), false;
        SqliteStatement insert(m_db, "INSERT OR IGNORE INTO events (install, id, session, status, progression, score,"
                                     " game_time, time_ms, received_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        // Read once, so all events of a batch share one received_ms.
        const int64_t   now = NowMs();
        for (const AnalyticsEvent& e : events) {
            insert.Bind(1, e.install)
                .Bind(2, e.id)
                .Bind(3, e.session)
                .Bind(4, int64_t{e.status})
                .Bind(5, e.progression);
            insert.Bind(6, e.score).Bind(7, e.gameTime).Bind(8, e.timeMs).Bind(9, now);
            insert.Step();
            if (insert.failed()) return error = m_db.LastError(), false;
            // An ignored duplicate changes 0 rows and a new event 1, so a batch of three with one
            // already stored gives fresh = 2.
            fresh += m_db.Changes();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            insert.Reset();
        }
        if (!tx.Commit()) return error = m_db.LastError(), false;
        return true;
    }

    std::optional<std::vector<LevelCounts>> Funnel(std::string& error) override {
        std::lock_guard                    lock(m_mutex);
        std::map<std::string, LevelCounts> levels;
        // CASE without ELSE gives NULL, which COUNT skips, so each column counts distinct installs
        // with that status. An install that failed a level twice and then completed it counts once
        // in failed and once in completed.
        SqliteStatement                    counts(m_db, "SELECT progression,"
                                                                           " COUNT(DISTINCT CASE WHEN status = 1 THEN install END),"
                                                                           " COUNT(DISTINCT CASE WHEN status = 2 THEN install END),"
                                                                           " COUNT(DISTINCT CASE WHEN status = 3 THEN install END)"
                                                                           " FROM events GROUP BY progression");
        while (counts.Step()) {
            LevelCounts& l = levels[counts.Text(0)];
            l.progression  = counts.Text(0);
            l.started      = counts.Int(1);
            l.completed    = counts.Int(2);
            l.failed       = counts.Int(3);
        }
        // For completed events the score is used as the duration. Here each completion counts, not
        // each install: one install finishing a level twice adds two durations but only 1 to
        // completed.
        SqliteStatement durations(m_db, "SELECT progression, score FROM events WHERE status = 2 AND score IS NOT NULL");
        while (durations.Step()) levels[durations.Text(0)].durations.push_back(durations.Int(1));
        // Step ends a loop both after the last row and on an error, so failure has to be checked
        // separately before the result is used.
        if (counts.failed() || durations.failed()) return error = m_db.LastError(), std::nullopt;
        std::vector<LevelCounts> out;
        // The map yields names in text order, "Level10" before "Level2"; play order is left to the
        // caller.
        for (auto& [name, l] : levels) out.push_back(std::move(l));
        return out;
    }

private:
    std::mutex m_mutex;
    SqliteDb   m_db;
};

} // namespace

std::unique_ptr<EventStore> OpenSqliteStore(const std::string& file, std::string& error) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->Open(file, error)) {
        error = file + ": " + error;
        return nullptr;
    }
    return store;
}

} // namespace rr::collector
