/*
 * Keeps events in a SQLite table in the order they were added, next to a small key and value
 * table. Open must come first and leaves either the file or an in-memory database behind the same
 * calls. Events go in through Push, come out as copies through Oldest, and stay stored until
 * Remove is given the row keys that Oldest returned.
 */
#include "engine/platform/analytics_queue.h"

namespace rr {

bool AnalyticsQueue::CreateSchema(std::string& error) {
    // IF NOT EXISTS leaves the rows of an earlier run in place. The closing SELECT reads the queue
    // table, so trouble with it can show while opening and not at the first write.
    return m_db.Exec("CREATE TABLE IF NOT EXISTS queue ("
                     " seq INTEGER PRIMARY KEY AUTOINCREMENT, install TEXT NOT NULL, session TEXT NOT NULL,"
                     " id TEXT NOT NULL, status INTEGER NOT NULL, progression TEXT NOT NULL, score INTEGER,"
                     " game_time REAL NOT NULL, time_ms INTEGER NOT NULL);"
                     "CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                     "SELECT count(*) FROM queue;",
                     error);
}

bool AnalyticsQueue::Open(const std::string& path, std::string& note) {
    note.clear();
    std::string error;
    if (m_db.Open(path, error) && CreateSchema(error)) return true;
    // Without an open handle there is no last failure to ask about, so the error text decides.
    const bool damaged = m_db.isOpen() ? m_db.LastFailureIsDamage() : error.find("not a database") != std::string::npos;
    m_db.Close();
    if (damaged && path != ":memory:") {
        std::string why;
        if (const auto aside = MoveAsideDamaged(path, why)) {
            // The note is put together before the second try, because that try may overwrite the
            // error it quotes.
            note = "analytics: " + path + " could not be read (" + error + "); set aside as " + *aside +
                   ", starting an empty queue";
            if (m_db.Open(path, error) && CreateSchema(error)) return true;
            m_db.Close();
        } else {
            error += "; it cannot be moved aside: " + why;
        }
    }
    note = "analytics: " + path + " cannot be used (" + error + "); events are kept in memory for this run";
    std::string ignored;
    // True here means a usable queue, not that the file is in use; a non-empty note tells the two
    // apart.
    return m_db.Open(":memory:", ignored) && CreateSchema(ignored);
}

// Each early return leaves `ok` false and skips Commit, so the caller must hold on to its events.
size_t AnalyticsQueue::Push(const std::vector<AnalyticsEvent>& events, size_t capacity, bool& ok) {
    ok = false;
    SqliteTransaction tx(m_db);
    if (!tx.began()) return 0;
    SqliteStatement insert(m_db,
                           "INSERT INTO queue (install, session, id, status, progression, score, game_time, time_ms)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (const AnalyticsEvent& e : events) {
        insert.Bind(1, e.install).Bind(2, e.session).Bind(3, e.id).Bind(4, int64_t{e.status}).Bind(5, e.progression);
        insert.Bind(6, e.score).Bind(7, e.gameTime).Bind(8, e.timeMs);
        insert.Step();
        if (insert.failed()) return 0;
        insert.Reset();
    }
    size_t     dropped = 0;
    // Counted after the inserts and inside the same transaction. With a capacity of 10000, 9990
    // rows stored and 25 pushed, the count is 10015 and the 15 lowest seq go. A batch larger than
    // the capacity loses its own first events too.
    const auto count   = Count();
    if (count > capacity) {
        SqliteStatement drop(m_db, "DELETE FROM queue WHERE seq IN (SELECT seq FROM queue ORDER BY seq LIMIT ?1)");
        drop.Bind(1, static_cast<int64_t>(count - capacity));
        drop.Step();
        if (drop.failed()) return 0;
        dropped = count - capacity;
    }
    ok = tx.Commit();
    return ok ? dropped : 0;
}

// keys[i] is the seq of the i-th event returned. AUTOINCREMENT never hands out a seq twice, so a
// key cannot come to mean a later event.
std::vector<AnalyticsEvent> AnalyticsQueue::Oldest(size_t n, std::vector<int64_t>& keys) {
    std::vector<AnalyticsEvent> out;
    keys.clear();
    SqliteStatement q(m_db, "SELECT seq, install, session, id, status, progression, score, game_time, time_ms"
                            " FROM queue ORDER BY seq LIMIT ?1");
    q.Bind(1, static_cast<int64_t>(n));
    while (q.Step()) {
        keys.push_back(q.Int(0));
        AnalyticsEvent e;
        e.install     = q.Text(1);
        e.session     = q.Text(2);
        e.id          = q.Text(3);
        e.status      = static_cast<int>(q.Int(4));
        e.progression = q.Text(5);
        e.score       = q.OptionalInt(6);
        e.gameTime    = q.Real(7);
        e.timeMs      = q.Int(8);
        out.push_back(std::move(e));
    }
    return out;
}

// All keys go in one transaction: a failed delete returns before Commit.
bool AnalyticsQueue::Remove(const std::vector<int64_t>& keys) {
    SqliteTransaction tx(m_db);
    if (!tx.began()) return false;
    SqliteStatement del(m_db, "DELETE FROM queue WHERE seq = ?1");
    for (int64_t k : keys) {
        del.Bind(1, k);
        del.Step();
        if (del.failed()) return false;
        del.Reset();
    }
    return tx.Commit();
}

// The config table is left alone, so the remembered collector URL survives emptying the queue.
bool AnalyticsQueue::Clear() {
    std::string ignored;
    return m_db.Exec("DELETE FROM queue", ignored);
}

size_t AnalyticsQueue::Count() {
    SqliteStatement q(m_db, "SELECT count(*) FROM queue");
    // 0 stands for an empty table and for a failed read alike.
    return q.Step() ? static_cast<size_t>(q.Int(0)) : 0;
}

std::string AnalyticsQueue::Config(const std::string& key) {
    SqliteStatement q(m_db, "SELECT value FROM config WHERE key = ?1");
    q.Bind(1, key);
    // An absent key reads as "", which fits SetConfig, where storing "" deletes the row.
    return q.Step() ? q.Text(0) : std::string();
}

void AnalyticsQueue::SetConfig(const std::string& key, const std::string& value) {
    SqliteStatement q(m_db, value.empty() ? "DELETE FROM config WHERE key = ?1"
                                          : "INSERT INTO config (key, value) VALUES (?1, ?2)"
                                            " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    q.Bind(1, key);
    // The DELETE has no second parameter, so the value is bound for the insert alone.
    if (!value.empty()) q.Bind(2, value);
    q.Step();
}

} // namespace rr
