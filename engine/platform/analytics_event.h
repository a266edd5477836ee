#pragma once
// One progression event as the analytics client queues and sends it, and the JSON of a batch.
//
// What an event holds, and nothing more: the random install id, the session id, an event id
// unique per install (the session id and a count within the session), the status (start 1,
// complete 2, fail 3), the progression name, the optional integer score, the game time and the
// wall-clock time. No names, no device identifiers, no addresses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rr {

enum class ProgressionStatus { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };

struct AnalyticsEvent {
    std::string            install;     // random, kept in the settings store
    std::string            session;     // random, new at every start of the program
    std::string            id;          // session + "-" + count in the session
    int                    status = 0;  // a ProgressionStatus value
    std::string            progression; // "Level3"
    std::optional<int64_t> score;       // complete and fail: the level's duration in whole seconds
    double                 gameTime = 0.0;
    int64_t                timeMs   = 0; // wall clock, milliseconds since 1970-01-01 UTC

    bool operator==(const AnalyticsEvent&) const = default;
};

// {"events":[{"install":..,"session":..,"id":..,"status":..,"progression":..,"score":..,
//  "game_time":..,"time_ms":..}, ...]} ("score" only when there is one).
std::string BatchJson(const std::vector<AnalyticsEvent>& events);

// A fresh random id: `bytes` random bytes from the system's generator, as lower-case hex.
std::string RandomHexId(int bytes);

} // namespace rr
