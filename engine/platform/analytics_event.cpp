/*
 * Builds the JSON text of a batch for the collector and makes random ids in hex. Both functions
 * keep no state between calls.
 */
#include "engine/platform/analytics_event.h"

#include <nlohmann/json.hpp>

#include <random>

namespace rr {

std::string BatchJson(const std::vector<AnalyticsEvent>& events) {
    nlohmann::json list = nlohmann::json::array();
    for (const AnalyticsEvent& e : events) {
        nlohmann::json j = {{"install", e.install}, {"session", e.session},         {"id", e.id},
                            {"status", e.status},   {"progression", e.progression}, {"game_time", e.gameTime},
                            {"time_ms", e.timeMs}};
        // An event without a score gets no "score" key at all, so a missing score and a score of 0
        // stay distinct.
        if (e.score) j["score"] = *e.score;
        list.push_back(std::move(j));
    }
    return nlohmann::json{{"events", std::move(list)}}.dump();
}

std::string RandomHexId(int bytes) {
    // Not the game's generator: that one is seeded for replays, and ids must differ between
    // machines and runs.
    std::random_device device;
    static const char* digits = "0123456789abcdef";
    std::string        out;
    for (int i = 0; i < bytes; ++i) {
        // One byte gives two digits, high half first: 0xa7 becomes "a7", and 8 bytes give 16
        // digits.
        const unsigned b = device() & 0xffu;
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

} // namespace rr
