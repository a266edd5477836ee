/*
 * Turns the command line into one Options value or one line of error text. ParseOptions walks the
 * arguments from left to right and checks each value on its own while reading it; the checks
 * across options wait until all of them are known and live in Conflict. The first problem found
 * ends the parse: the error text is set, nullopt is returned and the partly filled options are
 * dropped. Apart from a look at the file system to compare two paths, nothing outside the result
 * is touched, so the caller can still refuse the run before anything has started.
 */
#include "app/options.h"

#include "engine/core/excerpt.h"
#include "engine/platform/http_url.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace rr {
namespace {
// Accepts the text only if all of it is one number of type T, and leaves `out` alone otherwise.
// std::from_chars skips no blanks and takes no leading plus, so " 5" and "+5" fail. For an int,
// "59.5" fails too, because reading stops at the point, before the end. For an unsigned type "-1"
// fails.
template <class T> bool ParseNumber(const char* s, T& out) {
    const char* end = s + std::strlen(s);
    T           v{};
    auto [p, ec] = std::from_chars(s, end, v);
    if (ec != std::errc() || p != end) return false;
    // std::from_chars reads "inf" and "nan" as valid floating-point values. NaN and infinity would
    // upset the later arithmetic on times, so they stop here.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// "--seconds: expected a time in seconds from 0 to 86400, got 'inf'": every number option is
// refused the same way, whoever added it.
template <class T>
bool NumberOption(const char* name, const char* value, T low, T high, const char* what, T& out, std::string& error) {
    // Both limits are inclusive. T is deduced from the limits and from `out` together, so they
    // must have the same type: a time needs 0.0 rather than 0 as its lower limit. On failure `out`
    // keeps its old value.
    T v{};
    if (ParseNumber(value, v) && v >= low && v <= high) {
        out = v;
        return true;
    }
    error = std::string(name) + ": expected " + what + " from " + ShortNumber(static_cast<double>(low)) + " to " +
            ShortNumber(static_cast<double>(high)) + ", got '" + Excerpt(value) + "'";
    return false;
}

// "T,B,L,R": four whole numbers of pixels.
bool ParseInsets(const char* value, ScreenInsets& out, std::string& error) {
    // For "90,60,0,0" the parts are 90, 60, 0 and 0, and `at` moves from 0 to 3, 6 and 8, each
    // time just past a comma.
    const std::string s = value;
    int               parts[4]{};
    size_t            at = 0;
    for (int k = 0; k < 4; ++k) {
        // The last part runs to the end of the text instead of to a comma. A fifth value therefore
        // lands in it: "1,2,3,4,5" leaves "4,5", which is not a number. With too few values a
        // comma is missing and find gives npos, which must be tested before the substr.
        const size_t comma = k < 3 ? s.find(',', at) : s.size();
        if (comma == std::string::npos || !ParseNumber(s.substr(at, comma - at).c_str(), parts[k]) || parts[k] < 0 ||
            parts[k] > 4096) {
            error = "--safe-area: expected TOP,BOTTOM,LEFT,RIGHT as four whole numbers of pixels from 0 to 4096, "
                    "got '" +
                    Excerpt(s) + "'";
            return false;
        }
        at = comma + 1;
    }
    out = ScreenInsets{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// Equal text matches even if no such file exists yet. Otherwise the file system decides, so
// "a.txt" and "./a.txt" are found to be one file. With the error_code argument a missing file
// gives false instead of an exception, which is the usual case for a new recording.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// Options that cannot work together, or one that means nothing without another.
std::optional<std::string> Conflict(const Options& o, const std::vector<std::string>& given) {
#ifdef __EMSCRIPTEN__
    // In a page: no files to hand back and no waiting, so these have nothing to do there.
    for (const std::string& g : given) {
        if (g == "--headless") return std::string("--headless is not available in the browser: it would hold the page");
        if (g == "--screenshot" || g == "--record")
            return g + " is not available in the browser: it writes a file the page cannot hand out";
    }
#endif
    // Works on the names as typed, not on the parsed values, so an option added later is refused
    // here without any change to this test.
    if (!o.checkLevels.empty()) {
        // --check-level only reads files; any option about running the game would be skipped
        // silently, whoever added it.
        for (const std::string& g : given)
            if (g != "--check-level" && g != "--log-time" && g != "--seed" && g != "--help" && g != "-h")
                return "--check-level cannot be used with " + Excerpt(g) +
                       ": it checks the files and exits without running the game";
    }
    if (o.headless && !o.screenshotFile.empty())
        return std::string("--screenshot cannot be used with --headless: a headless run draws nothing (run it "
                           "under a display, e.g. xvfb-run)");
    // A negative time means that --at was not given. The range check on --at starts at 0, so a
    // given time can't be mistaken for that.
    if (!o.screenshotFile.empty() && o.screenshotAt < 0) return std::string("--screenshot needs --at S");
    if (o.screenshotFile.empty() && o.screenshotAt >= 0) return std::string("--at needs --screenshot FILE");
    if (o.screenshotWidth > 0 && o.screenshotFile.empty())
        return std::string("--screenshot-width needs --screenshot FILE");
    // Insets must leave most of the screen: values meant for another screen, or in other units,
    // would squeeze every panel into a sliver. Headless runs have the phone screen 1080x1920.
    const int  width = o.headless ? 1080 : o.windowWidth, height = o.headless ? 1920 : o.windowHeight;
    // Passes when the two insets take at most half of the side. On the headless height of 1920,
    // 500 + 460 gives 2 * 960 = 1920 and passes; 500 + 461 gives 1922 and is refused. ParseInsets
    // has capped each value at 4096, so the sum can't overflow.
    const auto room = [&](const char* a, int first, const char* b, int second, const char* side,
                          int length) -> std::optional<std::string> {
        if (2 * (first + second) <= length) return std::nullopt;
        return "--safe-area: " + std::string(a) + " " + std::to_string(first) + " + " + b + " " +
               std::to_string(second) + " leave less than half of the " + std::to_string(length) + "-pixel " + side +
               (o.headless ? " of the headless screen (1080x1920)"
                           : " of the window (--window " + std::to_string(width) + "x" + std::to_string(height) + ")");
    };
    // The two directions are checked separately, and the height is reported first if both are too
    // tight.
    if (auto r = room("top", o.safeArea.top, "bottom", o.safeArea.bottom, "height", height)) return r;
    if (auto r = room("left", o.safeArea.left, "right", o.safeArea.right, "width", width)) return r;
    // Needs its own flag because maxSeconds has a default, so its value alone does not show
    // whether the option was typed. A `seconds` of 0 or more means that --seconds was given.
    if (o.maxSecondsGiven && o.seconds >= 0)
        return std::string("--max-seconds cannot be used with --seconds: the run ends at --seconds");
    if (o.maxSecondsGiven && !o.headless)
        return std::string("--max-seconds applies to headless runs only (add --headless)");
    // Opening the recording would destroy the script being replayed, so the two must be different
    // files, however their paths are spelled.
    if (!o.inputFile.empty() && !o.recordFile.empty() && SamePath(o.inputFile, o.recordFile))
        return "--record " + Excerpt(o.recordFile, 200) + ": it is the --input script; recording would overwrite it";
    return std::nullopt;
}
} // namespace

// Kept by hand. The defaults named here (600 seconds, 60 frames per second, 540x960) are plain
// text and not read from Options, so a changed default or a new option has to be entered here too.
std::string UsageText() {
    return "usage: ramrun [options]\n"
           "  (no options)          play in a window\n"
           "  --headless            run without a window (fixed frame time, scripted input)\n"
           "  --seed N              seed the random generator\n"
           "  --input FILE          replay an input script\n"
           "  --record FILE         record the input of the run as an input script\n"
           "  --seconds S           stop at game time S\n"
           "  --max-seconds S       headless: end at game time S at the latest (default 600)\n"
           "  --fps N               frames per second of the headless clock (default 60)\n"
           "  --log-time            prefix every log line with the game time\n"
           "  --trace-messages      log every message of the hub (name, sender, data)\n"
           "  --trace-sounds        a log line \"sound NAME\" for every sound played\n"
           "  --window WxH          window size in pixels (default 540x960)\n"
           "  --no-vsync            do not wait for the display (for measuring)\n"
           "  --screenshot FILE     save the frame shown at --at S as PNG and quit\n"
           "  --at S                game time of the screenshot\n"
           "  --screenshot-width W  scale the screenshot down to W pixels wide\n"
           "  --safe-area T,B,L,R   keep text and buttons this many pixels in from the top,\n"
           "                        bottom, left and right edges (a notch, a home bar)\n"
           "  --level-file FILE     use this level (repeatable: the files form the build list)\n"
           "  --scene N             start at build index N, played as level N + 1\n"
           "  --check-level FILE... validate level files and exit\n"
           "  --data-dir DIR        where the settings store lives\n"
           "  --tuning              show the tuning panel in every level (speeds, finish time,\n"
           "                        opponent on/off, frame rate, end the level as won)\n"
           "  --hand                show a hand that follows the finger (for recording)\n"
           "  --analytics-url URL   send analytics events to this collector (https, or http to\n"
           "                        127.0.0.1); remembered for later runs, \"\" forgets it\n"
           "  --no-analytics        no analytics in this run; the queued events are deleted\n"
           "  --analytics on|off    switch analytics on or off for this and later runs\n"
           "  --help                this text\n";
}

// Without arguments the loop does nothing and the defaults go through Conflict like any other set.
// If a single-value option is repeated, the last one counts; --level-file and --check-level add to
// their lists instead.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options                  o;
    std::vector<std::string> given; // the options named, for the checks across them
    // Moves the caller's index on to the value, so the loop does not read it as an option
    // afterwards and it does not enter `given`. The next argument is taken as it stands, even if
    // it starts with dashes.
    auto                     need = [&](int& i, const char* name) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        given.push_back(a);
        const char* v = nullptr;
        if (a == "--headless") o.headless = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--log-time") o.logTime = true;
        else if (a == "--trace-messages") o.traceMessages = true;
        else if (a == "--trace-sounds") o.traceSounds = true;
        else if (a == "--no-vsync") o.vsync = false;
        else if (a == "--seed") {
            // The assignment inside the condition is intended: a null result means that `need` has
            // already written the error.
            if (!(v = need(i, "--seed"))) return std::nullopt;
            uint64_t s = 0;
            // The comma expression first stores the message and then yields nullopt as the return
            // value; the other one-line refusals below work the same way. The seed is an unsigned
            // 64-bit number, so a minus sign is refused.
            if (!ParseNumber(v, s)) return error = "--seed: not a whole number: '" + Excerpt(v) + "'", std::nullopt;
            o.seed = s;
        } else if (a == "--input") {
            if (!(v = need(i, "--input"))) return std::nullopt;
            o.inputFile = v;
        } else if (a == "--record") {
            if (!(v = need(i, "--record"))) return std::nullopt;
            o.recordFile = v;
        } else if (a == "--seconds") {
            // Starts at 0, because a negative value stands for "no --seconds" in the rest of the
            // program.
            if (!(v = need(i, "--seconds")) ||
                !NumberOption("--seconds", v, 0.0, kLongestSeconds, "a time in seconds", o.seconds, error))
                return std::nullopt;
        } else if (a == "--max-seconds") {
            // The lower limit is above 0, so a run held only by this limit gets some game time.
            if (!(v = need(i, "--max-seconds")) ||
                !NumberOption("--max-seconds", v, 0.001, kLongestSeconds, "a time in seconds", o.maxSeconds, error))
                return std::nullopt;
            o.maxSecondsGiven = true;
        } else if (a == "--fps") {
            // Whole numbers only, and at least 1: the headless run divides by this value.
            if (!(v = need(i, "--fps")) || !NumberOption("--fps", v, 1, 1000, "frames per second", o.fps, error))
                return std::nullopt;
        } else if (a == "--window") {
            if (!(v = need(i, "--window"))) return std::nullopt;
            std::string s = v;
            // Splits at the first x: "540x960" gives 540 and 960. In "540x960x2" the second part
            // is "960x2", which is no number, so the option is refused. The size may already be
            // partly stored by then, which does no harm because the whole result is dropped.
            auto        x = s.find('x');
            if (x == std::string::npos || !ParseNumber(s.substr(0, x).c_str(), o.windowWidth) ||
                !ParseNumber(s.substr(x + 1).c_str(), o.windowHeight) || o.windowWidth < 64 || o.windowHeight < 64 ||
                o.windowWidth > 16384 || o.windowHeight > 16384)
                return error = "--window: expected WIDTHxHEIGHT (64x64 to 16384x16384), got '" + Excerpt(s) + "'",
                       std::nullopt;
        } else if (a == "--screenshot") {
            if (!(v = need(i, "--screenshot"))) return std::nullopt;
            o.screenshotFile = v;
        } else if (a == "--at") {
            if (!(v = need(i, "--at")) ||
                !NumberOption("--at", v, 0.0, kLongestSeconds, "a time in seconds", o.screenshotAt, error))
                return std::nullopt;
        } else if (a == "--screenshot-width") {
            if (!(v = need(i, "--screenshot-width")) ||
                !NumberOption("--screenshot-width", v, 16, 16384, "a width in pixels", o.screenshotWidth, error))
                return std::nullopt;
        } else if (a == "--safe-area") {
            if (!(v = need(i, "--safe-area")) || !ParseInsets(v, o.safeArea, error)) return std::nullopt;
        } else if (a == "--level-file") {
            if (!(v = need(i, "--level-file"))) return std::nullopt;
            // Order matters: the files become the build list as given, and --scene counts into it
            // from 0.
            o.levelFiles.push_back(v);
        } else if (a == "--check-level") {
            // Takes every argument up to the next one that starts with two dashes. For
            // `--check-level a.json b.json --log-time` it stores two files and leaves `i` on
            // b.json, so the loop goes on with --log-time.
            if (i + 1 >= argc) return error = "--check-level needs at least one file", std::nullopt;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) o.checkLevels.push_back(argv[++i]);
            // Reached with nothing collected when the next argument is itself an option, as in
            // `--check-level --log-time`.
            if (o.checkLevels.empty()) return error = "--check-level needs at least one file", std::nullopt;
        } else if (a == "--scene") {
            // 9999 is only a rough upper limit. Whether the index exists is known once the levels
            // are loaded, and SetUpGame checks it then.
            if (!(v = need(i, "--scene")) || !NumberOption("--scene", v, 0, 9999, "a build index", o.scene, error))
                return std::nullopt;
            // Tells a typed `--scene 0` from the default 0: only a typed scene overrides the level
            // of the saved game.
            o.sceneGiven = true;
        } else if (a == "--data-dir") {
            if (!(v = need(i, "--data-dir"))) return std::nullopt;
            o.dataDir = v;
        } else if (a == "--tuning") {
            o.tuning = true;
        } else if (a == "--hand") {
            o.hand = true;
        } else if (a == "--analytics-url") {
            if (!(v = need(i, "--analytics-url"))) return std::nullopt;
            std::string why;
            // A URL that does not parse is refused at once with the parser's reason, before the
            // game or its analytics start.
            if (*v != '\0' && !ParseCollectorUrl(v, why)) return error = "--analytics-url: " + why, std::nullopt;
            o.analyticsUrl = v;
        } else if (a == "--no-analytics") {
            o.noAnalytics = true;
        } else if (a == "--analytics") {
            if (!(v = need(i, "--analytics"))) return std::nullopt;
            const std::string s = v;
            if (s != "on" && s != "off")
                return error = "--analytics: expected on or off, got '" + Excerpt(s) + "'", std::nullopt;
            // Stays unset without the option, and then the stored switch is left as it is. Both on
            // and off are written to the settings when analytics start.
            o.analyticsSetting = s == "on";
        } else {
            // There are no positional arguments, so a bare file name ends up here as well.
            error = "unknown option: '" + Excerpt(a) + "' (see --help)";
            return std::nullopt;
        }
    }
    // Runs after the loop so that the order of the options makes no difference: `--at 5
    // --screenshot a.png` is as good as the reverse. Only the first conflict is reported.
    if (auto conflict = Conflict(o, given)) return error = *conflict, std::nullopt;
    return o;
}

} // namespace rr
