#pragma once
// Where the collector keeps events: SQLite on a laptop, ClickHouse at scale. Each event is
// stored once per (install, id), so a batch sent again stores nothing twice.
#include "engine/platform/analytics_event.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rr::collector {

// One level of the funnel, as the stores count it.
struct LevelCounts {
    std::string          progression;
    int64_t              started = 0, completed = 0, failed = 0; // distinct installs
    std::vector<int64_t> durations;                              // scores of the complete events, seconds
};

class EventStore {
public:
    virtual ~EventStore() = default;
    // Durably stores what is new; true once it is stored. `fresh` gets the number of events
    // that were new (-1 when the store cannot tell: ClickHouse drops repeats when it merges).
    virtual bool Store(const std::vector<AnalyticsEvent>& events, int64_t& fresh, std::string& error) = 0;
    virtual std::optional<std::vector<LevelCounts>> Funnel(std::string& error)                        = 0;
};

// FILE (SQLite), created when absent. nullptr with `error` set when it cannot be used.
std::unique_ptr<EventStore> OpenSqliteStore(const std::string& file, std::string& error);
// ClickHouse's HTTP interface at URL (https, or http to this machine); creates the table
// ramrun_events when absent. CLICKHOUSE_USER / CLICKHOUSE_PASSWORD in the environment log in.
std::unique_ptr<EventStore> OpenClickHouseStore(const std::string& url, std::string& error);

} // namespace rr::collector
