/*
 * Each entry goes either to the installed sink or to a standard stream, never to both; the sink
 * and the prefix switch are shared by the whole program.
 */
#include "engine/core/log.h"

#include "engine/core/time.h"

#include <cstdio>
#include <string>

namespace rr {
namespace {
LogSink g_sink;
bool    g_timePrefix = false;
} // namespace

void Log(std::string_view text, LogLevel level) {
    // A sink gets the bare text and the level; the time and level words belong to the streams.
    if (g_sink) {
        g_sink(level, text);
        return;
    }
    FILE* out = level == LogLevel::Info ? stdout : stderr;
    if (g_timePrefix) std::fprintf(out, "[%.3f] ", Time::time());
    if (level == LogLevel::Warning) std::fputs("warning: ", out);
    if (level == LogLevel::Error) std::fputs("error: ", out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (level != LogLevel::Info) std::fflush(out);
}

LogSink SetLogSink(LogSink sink) {
    LogSink old = std::move(g_sink);
    g_sink      = std::move(sink);
    return old;
}

void SetLogTimePrefix(bool on) { g_timePrefix = on; }

} // namespace rr
