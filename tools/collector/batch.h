#pragma once
// The batches the collector accepts: checked field by field before anything is stored.
//
// A batch is {"events":[...]} with 1 to kMaxEvents events; each event has exactly the fields the
// game sends (an unknown field is refused, so nothing else can slip into the store):
//   install, session   1-64 of [0-9A-Za-z_-]
//   id                 1-128 of [0-9A-Za-z_.:-]   (unique per install)
//   status             1 start, 2 complete, 3 fail
//   progression        1-64 of [0-9A-Za-z_.:-]    ("Level3")
//   score              optional integer, |score| <= 1e9
//   game_time          number >= 0
//   time_ms            integer >= 0 (milliseconds since 1970 UTC)
#include "engine/platform/analytics_event.h"

#include <optional>
#include <string>
#include <vector>

namespace rr::collector {

constexpr size_t kMaxEvents    = 1000;
constexpr size_t kMaxBodyBytes = 1 << 20;

struct BatchResult {
    std::vector<AnalyticsEvent> events;
    int                         status = 200; // 200, or 400 / 413 with `error`
    std::string                 error;        // names the event and the field
};

BatchResult ParseBatch(const std::string& body);

} // namespace rr::collector
