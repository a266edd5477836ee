#pragma once
// The command line of ramrun.
#include <optional>
#include <string>
#include <vector>

namespace rr {

struct Options {
    bool                     headless = false;
    bool                     help     = false;
    std::optional<uint64_t>  seed;
    std::string              inputFile;  // --input: an input script to replay
    std::string              recordFile; // --record: write the pointer input of the run
    double                   seconds = -1.0; // --seconds: stop at this game time (< 0: until quit)
    int                      fps     = 60;
    bool                     logTime = false;
    // Window mode
    int                      windowWidth  = 540;
    int                      windowHeight = 960;
    bool                     vsync        = true;
    std::string              screenshotFile; // --screenshot FILE --at S
    double                   screenshotAt = -1.0;
    // Content and data
    std::vector<std::string> levelFiles; // --level-file (repeatable)
    std::vector<std::string> checkLevels; // --check-level FILE...
    int                      scene = 0;  // --scene N
    std::string              dataDir;    // --data-dir
    // Analytics
    std::optional<std::string> analyticsUrl;     // --analytics-url URL (remembered; "" forgets it)
    bool                       noAnalytics = false; // --no-analytics: off for this run, queue emptied
    std::optional<bool>        analyticsSetting; // --analytics on|off: the stored switch
};

// Parses argv. On a bad option returns nullopt and sets `error` to a one-line message.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string            UsageText();

} // namespace rr
