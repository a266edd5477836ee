/*
 * Turns a request body into a list of checked events, or into a refusal with a status and a
 * reason. ParseBatch tests the size, the JSON and the shape of the batch, then hands each element
 * to CheckEvent, which fills an AnalyticsEvent and relies on AllowedText for the text fields. The
 * first problem found ends the work and drops the events read so far, so a batch passes whole or
 * not at all. No state is kept between calls.
 */
#include "tools/collector/batch.h"

#include "engine/core/excerpt.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

namespace rr::collector {
namespace {

using nlohmann::json;

// The length is counted in bytes and the letter ranges are plain ASCII whatever the locale, so a
// UTF-8 letter such as é fails on its first byte. Characters in `extra` are allowed as well; an
// empty text is refused.
bool AllowedText(const std::string& s, size_t maxLength, const char* extra) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view(extra).find(c) == std::string_view::npos) return false;
    }
    return true;
}

// The first problem of one event, as "field \"x\": reason"; empty when it is good.
std::string CheckEvent(const json& j, AnalyticsEvent& e) {
    if (!j.is_object()) return "is not an object";
    static const std::set<std::string> known = {"install",     "session", "id",        "status",
                                                "progression", "score",   "game_time", "time_ms"};
    // Unknown names are looked for before the required ones: an event with "sesion" instead of
    // "session" is refused for the unknown field, not for the missing one.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) return "field \"" + Excerpt(it.key()) + "\": unknown field";

    // Returns the reason, or an empty string when the field is good. `out` is written before the
    // characters are checked, so after a refusal it may hold the refused text; ParseBatch then
    // drops the whole event.
    auto text = [&](const char* field, size_t maxLength, const char* extra, std::string& out) -> std::string {
        auto it = j.find(field);
        if (it == j.end()) return std::string("field \"") + field + "\": missing";
        if (!it->is_string()) return std::string("field \"") + field + "\": must be a string";
        out = it->get<std::string>();
        if (!AllowedText(out, maxLength, extra))
            return std::string("field \"") + field + "\": must be 1 to " + std::to_string(maxLength) +
                   " of 0-9 A-Z a-z " + extra;
        return {};
    };
    if (auto why = text("install", 64, "_-", e.install); !why.empty()) return why;
    if (auto why = text("session", 64, "_-", e.session); !why.empty()) return why;
    if (auto why = text("id", 128, "_.:-", e.id); !why.empty()) return why;
    if (auto why = text("progression", 64, "_.:-", e.progression); !why.empty()) return why;

    auto status = j.find("status");
    if (status == j.end()) return "field \"status\": missing";
    if (!status->is_number_integer() || status->get<int64_t>() < 1 || status->get<int64_t>() > 3)
        return "field \"status\": must be 1 (start), 2 (complete) or 3 (fail)";
    e.status = static_cast<int>(status->get<int64_t>());

    // The only optional field. When absent, e.score stays empty, which is not the same as a score
    // of 0; an explicit null counts as present and is refused as no integer.
    if (auto score = j.find("score"); score != j.end()) {
        if (!score->is_number_integer() || score->get<int64_t>() < -1000000000 || score->get<int64_t>() > 1000000000)
            return "field \"score\": must be a whole number up to 1e9";
        e.score = score->get<int64_t>();
    }
    auto gameTime = j.find("game_time");
    if (gameTime == j.end()) return "field \"game_time\": missing";
    // The type test must come first, because get<double> throws on a value that is not a number.
    // Whole numbers pass too: 12 is read as 12.0.
    if (!gameTime->is_number() || !std::isfinite(gameTime->get<double>()) || gameTime->get<double>() < 0)
        return "field \"game_time\": must be a number of seconds >= 0";
    e.gameTime  = gameTime->get<double>();
    auto timeMs = j.find("time_ms");
    if (timeMs == j.end()) return "field \"time_ms\": missing";
    if (!timeMs->is_number_integer() || timeMs->get<int64_t>() < 0)
        return "field \"time_ms\": must be whole milliseconds since 1970 >= 0";
    e.timeMs = timeMs->get<int64_t>();
    return {};
}

BatchResult Refuse(int status, std::string error) {
    BatchResult r;
    r.status = status;
    r.error  = std::move(error);
    return r;
}

} // namespace

BatchResult ParseBatch(const std::string& body) {
    if (body.size() > kMaxBodyBytes)
        return Refuse(413, "the batch has " + std::to_string(body.size()) + " bytes, more than the limit of " +
                               std::to_string(kMaxBodyBytes));
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // turns into a 400.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) return Refuse(400, "the batch is not valid JSON");
    if (!j.is_object() || !j.contains("events") || !j["events"].is_array())
        return Refuse(400, "the batch must be an object with an \"events\" array");
    const json& list = j["events"];
    if (list.empty()) return Refuse(400, "the batch has no events");
    if (list.size() > kMaxEvents)
        return Refuse(413, "the batch has " + std::to_string(list.size()) + " events, more than the limit of " +
                               std::to_string(kMaxEvents));
    BatchResult r;
    r.events.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        AnalyticsEvent e;
        if (std::string why = CheckEvent(list[i], e); !why.empty()) {
            // The index counts from 0, so the third event of the batch is reported as "event 2".
            std::string where = "event " + std::to_string(i);
            // The id is named only once it is known to be plain text.
            if (list[i].is_object() && list[i].contains("id") && list[i]["id"].is_string() &&
                AllowedText(list[i]["id"].get<std::string>(), 128, "_.:-"))
                where += " (id " + list[i]["id"].get<std::string>() + ")";
            return Refuse(400, where + ": " + why);
        }
        r.events.push_back(std::move(e));
    }
    return r;
}

} // namespace rr::collector
