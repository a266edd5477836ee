// The ramrun program paused from an input script: `pause` stops the game under its pause screen,
// the tap that resumes it is not the game's (no run starts), and a run that is never resumed still
// ends, with a warning, instead of standing still for ever.
#include "tests/support/headless_run.h"

namespace rr::test {
namespace {

using PauseProgram = HeadlessRun;

TEST_F(PauseProgram, TheResumingTapIsNotTheGamesAndTimeStandsStillMeanwhile) {
    ASSERT_EQ(Run("click b_Start\n"
                  "wait showTap\n"
                  "after 0.5 pause\n"
                  "tap\n"         // resumes
                  "after 1 tap\n" // the race starts
                  "after 1 quit\n",
                  "--trace-messages"),
              0)
        << errors;
    const auto tap  = Times("hub: showTap ");
    const auto runs = Times("hub: run ");
    ASSERT_EQ(tap.size(), 1u) << log;
    ASSERT_EQ(runs.size(), 1u) << log;
    // The pause at showTap + 0.5 took no game time (the resuming tap's two frames neither), so the
    // second tap comes one second later, at showTap + 1.5.
    EXPECT_NEAR(runs[0] - tap[0], 1.5, 0.02);
}

TEST_F(PauseProgram, ARunLeftPausedEndsAtItsFrameLimit) {
    ASSERT_EQ(Run("at 0.5 pause\n", "--seconds 2"), 0) << errors;
    EXPECT_NE((log + errors).find("the game stood paused"), std::string::npos) << log << errors;
}

} // namespace
} // namespace rr::test
