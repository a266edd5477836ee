// The command line: every number finite and in range, options that cannot work together refused,
// each with one line naming the option and the reason.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rr::test {
namespace {

// Runs ParseOptions the way a program start would: a made-up argv with the program name first,
// then the test's arguments. Taking args by value gives this call its own strings, whose buffers
// the argv pointers use until it returns.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
    // Must come before any pointer is taken, since inserting at the front moves or reallocates the
    // strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "ramrun");
    std::vector<char*> argv;
    // The loop variable has to be a reference: a copy would die at the end of each pass and leave
    // its pointer dangling.
    for (std::string& a : args) argv.push_back(a.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(Options, BadValuesAndConflictsAreRefusedWithTheOptionAndTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char*              message;
    };
    // About 1e300, which a double still holds as a finite number, so this argument has to fall to
    // the range limit and not to an overflow check.
    const std::string huge(300, '9');
    // Each message is a fragment to be found in the error, so a row may quote only the part that
    // matters to it. The inset rows use sums: 300 + 200 = 500 leaves 460 of 960 pixels, under the
    // half of 480. The name with a NUL inside is cut there by argv, so the parser sees only "--b".
    const Case        cases[] = {
               {{"--seconds", "inf"}, "--seconds: expected a time in seconds from 0 to 86400, got 'inf'"},
               {{"--seconds", "1e308"}, "--seconds: expected a time in seconds from 0 to 86400, got '1e308'"},
               {{"--seconds", "nan"}, "--seconds: expected a time in seconds from 0 to 86400, got 'nan'"},
               {{"--seconds", "-1"}, "got '-1'"},
               {{"--seconds", huge}, "got '9999999999999999999999999999999999999999... (300 bytes)'"},
               {{"--max-seconds", "0", "--headless"}, "--max-seconds: expected a time in seconds from 0.001 to 86400"},
               {{"--screenshot", "a.png", "--at", "inf"}, "--at: expected a time in seconds from 0 to 86400, got 'inf'"},
               {{"--fps", "0"}, "--fps: expected frames per second from 1 to 1000, got '0'"},
               {{"--scene", "1e3"}, "--scene: expected a build index from 0 to 9999, got '1e3'"},
               {{"--window", "99999x100"}, "--window: expected WIDTHxHEIGHT"},
               {{"--seed", "-3"}, "--seed: not a whole number: '-3'"},
               {{"--check-level", "a.json", "--headless"}, "--check-level cannot be used with --headless"},
               {{"--headless", "--check-level", "a.json"}, "--check-level cannot be used with --headless"},
               {{"--check-level", "--headless"}, "--check-level needs at least one file"},
               {{"--check-level", "a.json", "--input", "run.txt"}, "--check-level cannot be used with --input"},
               {{"--headless", "--screenshot", "a.png", "--at", "1"}, "--screenshot cannot be used with --headless"},
               {{"--screenshot", "a.png"}, "--screenshot needs --at S"},
               {{"--at", "2"}, "--at needs --screenshot FILE"},
               {{"--headless", "--seconds", "2", "--max-seconds", "3"}, "--max-seconds cannot be used with --seconds"},
               {{"--max-seconds", "3"}, "--max-seconds applies to headless runs only"},
               {{"--input", "run.txt", "--record", "run.txt"}, "it is the --input script"},
               {{std::string("--b\0ad", 6)}, "unknown option"},
               {{"--analytics", "maybe"}, "--analytics: expected on or off, got 'maybe'"},
               {{"--analytics-url", "http://collect.example.org"}, "--analytics-url: a remote collector must use https"},
               {{"--analytics-url", "collect.example.org"}, "--analytics-url: not a URL"},
               {{"--safe-area", "10,20,30"}, "--safe-area: expected TOP,BOTTOM,LEFT,RIGHT as four whole numbers"},
               {{"--safe-area", "10,20,30,40,50"}, "got '10,20,30,40,50'"},
               {{"--safe-area", "10,-2,0,0"}, "got '10,-2,0,0'"},
               {{"--safe-area", "1.5,0,0,0"}, "got '1.5,0,0,0'"},
               {{"--safe-area", "0,,0,0"}, "got '0,,0,0'"},
               {{"--safe-area", "5000,0,0,0"}, "from 0 to 4096"},
               {{"--safe-area", "300,200,0,0"},
                "--safe-area: top 300 + bottom 200 leave less than half of the "
                       "960-pixel height of the window (--window 540x960)"},
               {{"--headless", "--safe-area", "0,0,300,300"},
                "left 300 + right 300 leave less than half of the "
                       "1080-pixel width of the headless screen"},
               {{"--screenshot-width", "8", "--screenshot", "a.png", "--at", "1"},
                "--screenshot-width: expected a width in pixels from 16 to 16384, got '8'"},
               {{"--screenshot-width", "360"}, "--screenshot-width needs --screenshot FILE"},
    };
    // A fresh error string for each row keeps a message left by one case from satisfying the next,
    // and the EXPECT checks let the remaining rows run after a failure.
    for (const Case& c : cases) {
        std::string error;
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_FALSE(Parse(c.args, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The bound also covers the row with 300 digits, which passes only if the message shortens
        // the value it quotes.
        EXPECT_LT(error.size(), 200u) << error;
    }
}

TEST(Options, NumbersInRangeAreTaken) {
    std::string error;
    auto        o = Parse({"--headless", "--max-seconds", "30", "--fps", "30", "--scene", "2", "--seed", "7"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->maxSeconds, 30.0);
    // The flag is checked apart from the value, because a number alone cannot show whether it was
    // typed or is the default.
    EXPECT_TRUE(o->maxSecondsGiven);
    EXPECT_EQ(o->fps, 30);
    EXPECT_EQ(o->scene, 2);
    EXPECT_EQ(o->seed, 7u);

    // Seconds may be written with an exponent, unlike the scene index above, and --at 0 must count
    // as given, or --screenshot would be refused for lacking it.
    o = Parse({"--seconds", "1e-3", "--screenshot", "a.png", "--at", "0"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->seconds, 1e-3);
    EXPECT_EQ(o->maxSeconds, kDefaultMaxSeconds);
    EXPECT_EQ(o->safeArea, ScreenInsets{});

    // A notched phone's insets, as much as half the window, in the order top, bottom, left, right.
    o = Parse({"--window", "540x1170", "--safe-area", "70,51,0,12", "--screenshot", "a.png", "--at", "0",
               "--screenshot-width", "360"},
              error);
    ASSERT_TRUE(o) << error;
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(o->safeArea, (ScreenInsets{70, 51, 0, 12}));
    EXPECT_EQ(o->screenshotWidth, 360);
    // The edge of the inset rule: 480 of the default window's 960 pixels leaves exactly half,
    // which is not less than half, so it is accepted.
    o = Parse({"--safe-area", "480,0,0,0"}, error);
    ASSERT_TRUE(o) << error;
}

} // namespace
} // namespace rr::test
