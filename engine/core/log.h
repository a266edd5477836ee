#pragma once
// Debug log: one function. Lines go to stdout; engine warnings and errors go to stderr.
// A test can capture both by installing a sink.
#include <functional>
#include <string_view>

namespace rr {

enum class LogLevel { Info, Warning, Error };

// Writes one log entry (it may contain line feeds). With the time prefix on, the game time in
// seconds stands before it.
void        Log(std::string_view text, LogLevel level = LogLevel::Info);
inline void LogWarning(std::string_view text) { Log(text, LogLevel::Warning); }
inline void LogError(std::string_view text) { Log(text, LogLevel::Error); }

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces where entries go (empty: back to stdout/stderr). Returns the previous sink.
LogSink SetLogSink(LogSink sink);
// Prefixes every entry with "[12.345] " (game time) when on.
void SetLogTimePrefix(bool on);

} // namespace rr
