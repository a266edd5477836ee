#pragma once
// The command line of ramrun.
#include "engine/input/input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rr {

// The longest game time any option accepts (a day), and the default game-time limit of a
// headless run.
inline constexpr double kLongestSeconds    = 86400.0;
inline constexpr double kDefaultMaxSeconds = 600.0;

struct Options {
    bool                    headless = false;
    bool                    help     = false;
    std::optional<uint64_t> seed;
    std::string             inputFile;      // --input: an input script to replay
    std::string             recordFile;     // --record: write the pointer input of the run
    double                  seconds = -1.0; // --seconds: stop at this game time (< 0: until quit)
    // --max-seconds: a headless run without --seconds ends at this game time at the latest, so a
    // script whose `wait` is never answered cannot run for ever.
    double maxSeconds      = kDefaultMaxSeconds;
    bool   maxSecondsGiven = false;
    int    fps             = 60;
    bool   logTime         = false;
    bool   traceMessages   = false; // --trace-messages: every hub publication as a log line
    bool   traceSounds     = false; // --trace-sounds: a log line per sound played
    // Window mode
    int         windowWidth  = 540;
    int         windowHeight = 960;
    bool        vsync        = true;
    std::string screenshotFile; // --screenshot FILE --at S
    double      screenshotAt    = -1.0;
    int         screenshotWidth = 0; // --screenshot-width W: scaled down to W pixels wide (0: as drawn)
    // --safe-area T,B,L,R: the screen's edges kept clear of text and buttons, in pixels (a notch,
    // a home bar), for platforms that cannot tell it themselves.
    ScreenInsets safeArea;
    // Content and data
    std::vector<std::string> levelFiles;         // --level-file (repeatable)
    std::vector<std::string> checkLevels;        // --check-level FILE...
    int                      scene      = 0;     // --scene N
    bool                     sceneGiven = false; // --scene was given: its scene is played as its own level
    std::string              dataDir;            // --data-dir
    // Testing overlays, in every level
    bool tuning = false; // --tuning: the tuning panel
    bool hand   = false; // --hand: the hand that follows the finger
    // Analytics
    std::optional<std::string> analyticsUrl;        // --analytics-url URL (remembered; "" forgets it)
    bool                       noAnalytics = false; // --no-analytics: off for this run, queue emptied
    std::optional<bool>        analyticsSetting;    // --analytics on|off: the stored switch
};

// Parses argv. On a bad option, a value out of range or options that cannot work together returns
// nullopt and sets `error` to a one-line message naming the option and the reason.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string            UsageText();

} // namespace rr
