/*
 * Translates message identifiers to names and back through one table, and builds the message
 * record, which logs itself when it carries data.
 */
#include "game/core/message.h"

#include "engine/core/log.h"

#include <array>

namespace rr {
namespace {
// Indexed by identifier, so the order must match MessageService's constants: entry 7 is
// startToShot. Too few names would still compile, leaving empty ones at the end.
constexpr std::array<std::string_view, MessageService::kCount> kNames = {
    "startGame",   "stopGame", "viewToFire", "sendWithObject", "stopAllEnemies", "run",        "model",
    "startToShot", "wallDie",  "showTap",    "damage",         "viewForWall",    "viewToShot", "addWall"};
}

std::string_view MessageService::Name(int id) {
    return id >= 0 && id < kCount ? kNames[static_cast<size_t>(id)] : std::string_view{};
}

std::optional<int> MessageService::FromName(std::string_view name) {
    for (int i = 0; i < kCount; ++i)
        if (kNames[static_cast<size_t>(i)] == name) return i;
    return std::nullopt;
}

MessageController::MessageController(Component* sender, int id, std::string data)
    : m_sender(sender), m_id(id), m_data(std::move(data)) {
    // The parameter data has been moved from by now, so m_data is read.
    if (m_data.empty()) return;
    std::string line = m_data;
    line += '\n';
    if (sender) line += sender->ToString();
    Log(line);
}

} // namespace rr
