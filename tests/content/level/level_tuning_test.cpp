// The "tuning" list of a level file: names of the tuning overlays, each at most once; anything
// else is refused with the file, the entry and the reason.
#include "tests/support/level_support.h"

namespace rr::test {
namespace {

TEST(LevelTuning, ListsTheOverlaysInTheFilesOrder) {
    json level      = ValidLevel();
    level["tuning"] = {"SliderRun", "ShowFPS", "StopGame"};
    const Parsed p  = Parse(level);
    // Stops the test here when the level is refused, since the lines below dereference p.level.
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    EXPECT_TRUE(p.warnings().empty()) << testing::PrintToString(p.warnings());
    EXPECT_EQ(p.level->tuning, (std::vector<std::string>{"SliderRun", "ShowFPS", "StopGame"}));
    // The base level, left as it is, must give an empty list.
    EXPECT_TRUE(Parse(ValidLevel()).level->tuning.empty());
}

TEST(LevelTuning, BadEntriesAreRefusedOneFindingEach) {
    struct Case {
        json        tuning;
        const char* error;
    };
    // The inner braces matter: a bare "ShowFPS" makes a JSON string, while {"SliderJump"} makes a
    // list of one. Indices count from 0, and a repeat is reported where it recurs: the second
    // "Check" is tuning[2]. "showfps" is refused because names match by exact case.
    const Case cases[] = {
        {"ShowFPS", "lv.json: tuning: expected a list, got the text \"ShowFPS\""},
        {{"ShowFPS", 3}, "lv.json: tuning[1]: expected the name of a tuning overlay, got the number 3"},
        {{"SliderJump"},
         "lv.json: tuning[0]: unknown tuning overlay \"SliderJump\" (expected ShowFPS, SliderBack, SliderRun, "
         "SliderFinishTime, ToogleEnemy, StopGame, Check)"},
        {{"showfps"},
         "lv.json: tuning[0]: unknown tuning overlay \"showfps\" (expected ShowFPS, SliderBack, "
         "SliderRun, SliderFinishTime, ToogleEnemy, StopGame, Check)"},
        {{"Check", "SliderRun", "Check"}, "lv.json: tuning[2]: \"Check\" is listed twice"},
    };
    for (const Case& c : cases) {
        // A fresh level for each case keeps the tuning entry the only thing changed.
        json level      = ValidLevel();
        level["tuning"] = c.tuning;
        const Parsed p  = Parse(level);
        EXPECT_FALSE(p.level) << c.tuning.dump();
        // Comparing the whole list also fails on an extra finding, say one for the good "ShowFPS"
        // before the 3.
        EXPECT_EQ(p.errors(), std::vector<std::string>{c.error}) << c.tuning.dump();
    }
}

} // namespace
} // namespace rr::test
