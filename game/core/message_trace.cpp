/*
 * Formats hub messages as text and logs each one published while the subscription lives.
 */
#include "game/core/message_trace.h"

#include "engine/core/log.h"

namespace rr {

std::string TraceLine(const MessageController& m) {
    std::string            line = "hub: ";
    const std::string_view name = MessageService::Name(m.ID());
    // An identifier outside the table, such as 14, reads "unknown (14)".
    line += name.empty() ? "unknown" : std::string(name);
    line += " (" + std::to_string(m.ID()) + ") from ";
    const Component* sender = m.Sender().Get();
    line += sender ? sender->ToString() : "nobody";
    if (m.Data().empty()) return line;
    line += " data \"";
    for (char c : m.Data()) {
        // The comma operator keeps both appends under the if, so the backslash goes in just before
        // the character it escapes.
        if (c == '"' || c == '\\') line += '\\', line += c;
        else if (c == '\n') line += "\\n";
        else line += c;
    }
    line += '"';
    return line;
}

Subscription TraceMessages() {
    return Messages().Subscribe([](const MessageController& m) { Log(TraceLine(m)); });
}

} // namespace rr
