// Fuzz target: the level and build parsers (content/level). Any text must give a level or
// findings, never a crash, a hang or unbounded memory. The first byte chooses the parser, so
// one corpus serves both.
#include "content/level.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    rr::LevelIssues        issues;
    if (data[0] & 1) {
        rr::ParseBuild(text, "build.json", issues);
    } else {
        rr::ParseLevel(text, "fuzz.json", rr::LevelDefaults{}, issues);
    }
    // Every finding can be printed (file, field, reason).
    for (const rr::LevelIssue& i : issues) (void)i.Text();
    return 0;
}
