#include "app/options.h"

#include <charconv>
#include <cstring>

namespace rr {
namespace {
template <class T> bool ParseNumber(const char* s, T& out) {
    const char* end = s + std::strlen(s);
    auto [p, ec]    = std::from_chars(s, end, out);
    return ec == std::errc() && p == end;
}
} // namespace

std::string UsageText() {
    return "usage: ramrun [options]\n"
           "  (no options)          play in a window\n"
           "  --headless            run without a window (fixed frame time, scripted input)\n"
           "  --seed N              seed the random generator\n"
           "  --input FILE          replay an input script\n"
           "  --record FILE         record the pointer input of the run as an input script\n"
           "  --seconds S           stop at game time S\n"
           "  --fps N               frames per second of the headless clock (default 60)\n"
           "  --log-time            prefix every log line with the game time\n"
           "  --window WxH          window size in pixels (default 540x960)\n"
           "  --no-vsync            do not wait for the display (for measuring)\n"
           "  --screenshot FILE     save the frame shown at --at S as PNG and quit\n"
           "  --at S                game time of the screenshot\n"
           "  --level-file FILE     use this level (repeatable: the files form the build list)\n"
           "  --scene N             start at build index N\n"
           "  --check-level FILE... validate level files and exit\n"
           "  --data-dir DIR        where the settings store lives\n"
           "  --analytics-url URL   send analytics events to this collector (https, or http to\n"
           "                        127.0.0.1); remembered for later runs, \"\" forgets it\n"
           "  --no-analytics        no analytics in this run; the queued events are deleted\n"
           "  --analytics on|off    switch analytics on or off for this and later runs\n"
           "  --help                this text\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options o;
    auto    need = [&](int& i, const char* name) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        if (a == "--headless") o.headless = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--log-time") o.logTime = true;
        else if (a == "--no-vsync") o.vsync = false;
        else if (a == "--seed") {
            if (!(v = need(i, "--seed"))) return std::nullopt;
            uint64_t s = 0;
            if (!ParseNumber(v, s)) return error = "--seed: not a whole number: " + std::string(v), std::nullopt;
            o.seed = s;
        } else if (a == "--input") {
            if (!(v = need(i, "--input"))) return std::nullopt;
            o.inputFile = v;
        } else if (a == "--record") {
            if (!(v = need(i, "--record"))) return std::nullopt;
            o.recordFile = v;
        } else if (a == "--seconds") {
            if (!(v = need(i, "--seconds"))) return std::nullopt;
            if (!ParseNumber(v, o.seconds) || o.seconds < 0)
                return error = "--seconds: not a time in seconds: " + std::string(v), std::nullopt;
        } else if (a == "--fps") {
            if (!(v = need(i, "--fps"))) return std::nullopt;
            if (!ParseNumber(v, o.fps) || o.fps < 1 || o.fps > 1000)
                return error = "--fps: expected 1 to 1000, got " + std::string(v), std::nullopt;
        } else if (a == "--window") {
            if (!(v = need(i, "--window"))) return std::nullopt;
            std::string s = v;
            auto        x = s.find('x');
            if (x == std::string::npos || !ParseNumber(s.substr(0, x).c_str(), o.windowWidth) ||
                !ParseNumber(s.substr(x + 1).c_str(), o.windowHeight) || o.windowWidth < 64 || o.windowHeight < 64)
                return error = "--window: expected WIDTHxHEIGHT (at least 64x64), got " + s, std::nullopt;
        } else if (a == "--screenshot") {
            if (!(v = need(i, "--screenshot"))) return std::nullopt;
            o.screenshotFile = v;
        } else if (a == "--at") {
            if (!(v = need(i, "--at"))) return std::nullopt;
            if (!ParseNumber(v, o.screenshotAt) || o.screenshotAt < 0)
                return error = "--at: not a time in seconds: " + std::string(v), std::nullopt;
        } else if (a == "--level-file") {
            if (!(v = need(i, "--level-file"))) return std::nullopt;
            o.levelFiles.push_back(v);
        } else if (a == "--check-level") {
            if (i + 1 >= argc) return error = "--check-level needs at least one file", std::nullopt;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) o.checkLevels.push_back(argv[++i]);
        } else if (a == "--scene") {
            if (!(v = need(i, "--scene"))) return std::nullopt;
            if (!ParseNumber(v, o.scene) || o.scene < 0)
                return error = "--scene: not a build index: " + std::string(v), std::nullopt;
        } else if (a == "--data-dir") {
            if (!(v = need(i, "--data-dir"))) return std::nullopt;
            o.dataDir = v;
        } else if (a == "--analytics-url") {
            if (!(v = need(i, "--analytics-url"))) return std::nullopt;
            o.analyticsUrl = v;
        } else if (a == "--no-analytics") {
            o.noAnalytics = true;
        } else if (a == "--analytics") {
            if (!(v = need(i, "--analytics"))) return std::nullopt;
            const std::string s = v;
            if (s != "on" && s != "off") return error = "--analytics: expected on or off, got " + s, std::nullopt;
            o.analyticsSetting = s == "on";
        } else {
            error = "unknown option: " + a + " (see --help)";
            return std::nullopt;
        }
    }
    if (!o.screenshotFile.empty() && o.screenshotAt < 0) return error = "--screenshot needs --at S", std::nullopt;
    return o;
}

} // namespace rr
