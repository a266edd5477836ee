#pragma once
// The on-device queue of analytics events: DIR/analytics.db (SQLite), oldest first.
//
// - Bounded: past `capacity` events the oldest are dropped; Push says how many it dropped.
// - A file that is not a database or is damaged is set aside as analytics.db.broken-TIMESTAMP
//   and a fresh queue is made; a queue that cannot be opened at all works in memory.
// - Also keeps the collector URL last given on the command line (a small config table).
// Used by one thread at a time (the analytics worker).
#include "engine/platform/analytics_event.h"
#include "engine/platform/sqlite_db.h"

#include <string>
#include <vector>

namespace rr {

class AnalyticsQueue {
public:
    // Opens or creates `path` (":memory:" for tests). `note` gets a line worth logging when the
    // file had to be set aside or could not be used (empty otherwise).
    bool Open(const std::string& path, std::string& note);
    void Close() { m_db.Close(); }

    // Appends in one transaction; returns how many of the oldest were dropped to stay within
    // `capacity`. False in `ok` when the write failed (the caller keeps the events).
    size_t Push(const std::vector<AnalyticsEvent>& events, size_t capacity, bool& ok);
    // The oldest `n`, with their row keys for Remove.
    std::vector<AnalyticsEvent> Oldest(size_t n, std::vector<int64_t>& keys);
    bool                        Remove(const std::vector<int64_t>& keys);
    bool                        Clear();
    size_t                      Count();

    std::string Config(const std::string& key);
    void        SetConfig(const std::string& key, const std::string& value); // "" deletes

private:
    bool CreateSchema(std::string& error);

    SqliteDb m_db;
};

} // namespace rr
