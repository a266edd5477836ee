// The finish stages as the ramrun program plays them headless from an input script: the race of
// level 1 with three GREATs, then the stage played by hand until the stage itself ends the level
// (`startToShot`, then `stopGame` from its controller) before the finish clock runs out, and the
// win screen after it. The hose sweeps across the fires; the gun follows the moving targets.
#include "content/level.h"
#include "tests/support/headless_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace rr::test {
namespace {

namespace fs = std::filesystem;

// After the stage: NEXT on the win screen brings up its leaderboard.
constexpr const char* kAfter = "after 3 click b_ButtonNext\n"
                               "after 5 quit\n"; // the leaderboard counts for about 3 s

std::string PixelX(float viewportX) {
    std::ostringstream s;
    s << viewportX * 1080.0f; // the headless screen is 1080 wide
    return s.str();
}

// Press the hose, sweep the jet left, across to the right and back, and keep it held.
std::string HoseStage() {
    std::string s     = "wait viewToFire\nafter 1.5 down 540 960\n";
    const auto  sweep = [&](float from, float to) {
        const float step = to > from ? 0.01f : -0.01f;
        for (float vx = from; (to - vx) * step > 0.0f; vx += step) s += "move " + PixelX(vx) + " 960\n";
    };
    sweep(0.5f, 0.2f);
    sweep(0.2f, 0.8f);
    sweep(0.8f, 0.5f);
    return s + "after 4 up\n" + kAfter;
}

// A player on the range of level 1's shipped tuning: once the gun is out, a fresh press, then the
// aim dragged onto the nearest standing target where it will be when the shot arrives, two shots
// (its HP) to each. The movers start at `viewToShot`; the runner's gun stands at kGun when the
// stage begins; a drag turns 100 degrees per screen width and the aim leans right by atan(0.15).
std::string RangeStage() {
    struct Lane {
        float z, factor, startT;
    };
    const Lane  lanes[] = {{1.6f, 1.0f, 0.2f}, {3.2f, 1.25f, 0.75f}, {4.8f, 0.8f, 0.45f}, {6.2f, 1.1f, 0.05f}};
    const float speed = 1.4f, lo = -2.4f, hi = 2.4f, dt = 1.0f / 60.0f;
    const float setX = -2.0f, setZ = 60.0f, gunX = -1.781f, gunZ = 54.717f;
    const float lean    = std::atan(0.15f);
    const float pressAt = 1.4f;                         // seconds after viewToShot
    const auto  mover   = [&](const Lane& l, float t) { // the mover's x at t, bouncing between lo and hi
        float x    = lo + (hi - lo) * l.startT;
        bool  back = false;
        for (int i = 0, n = static_cast<int>(std::lround(t / dt)); i < n; ++i) {
               x += (back ? -1.0f : 1.0f) * speed * l.factor * dt;
               if (back && x < lo) back = false;
            if (!back && x > hi) back = true;
        }
           return setX + x;
    };
    std::string s = "wait viewToShot\n"
                    "after 1.2 tap\n" // the stage starts (its clock too); the gun is out a second after the line
                    "after 0.2 down 540 960\n";
    for (int k = 1; k < static_cast<int>(8.0f / dt); ++k) {
        const float held = static_cast<float>(k) * dt;
        const int   shot = std::max(0, static_cast<int>((held - 0.25f) / 0.5f)); // a shot every 0.5 s held
        const Lane& l    = lanes[std::min(shot / 2, 3)];
        const float now  = pressAt + held;
        const float z    = setZ + l.z;
        const float fly  = std::hypot(mover(l, now) - gunX, z - gunZ) / 30.0f + 2.0f * dt; // and the aim a frame old
        const float yaw  = std::atan2(mover(l, now + fly) - gunX, z - gunZ) - lean;
        s += "move " + PixelX(0.5f + yaw * 180.0f / 3.14159265f / 100.0f) + " 960\n";
    }
    return s + "up\n" + kAfter;
}

struct Stage {
    const char* name;
    const char* playerType; // written into level 1, or nullptr for the shipped file
    std::string (*script)();
    const char* controller; // the component that must end the level
};
void PrintTo(const Stage& s, std::ostream* os) { *os << s.name; }

class FinishProgram : public HeadlessRun, public ::testing::WithParamInterface<Stage> {};

TEST_P(FinishProgram, TheStageEndsTheLevelBeforeItsClockAndTheWinScreenFollows) {
    const Stage& stage = GetParam();
    std::string  level = (fs::path(ContentDir()) / "levels" / "1.json").string();
    if (stage.playerType) {
        nlohmann::json lv;
        std::ifstream(level) >> lv;
        lv["player"]["playerType"] = stage.playerType;
        level                      = (dir / "1.json").string();
        std::ofstream(level) << lv.dump(1);
    }
    ASSERT_EQ(
        Run(std::string(kLevel1Race) + stage.script(), "--trace-messages --max-seconds 120 --level-file " + level), 0)
        << errors;
    EXPECT_EQ(errors, "") << "every click found its button";
    ASSERT_EQ(Lines("GREAT").size(), 3u * 2u) << log; // the banner and its hub line

    const auto starts = Lines("hub: startToShot ");
    const auto stops  = Lines("hub: stopGame ");
    ASSERT_EQ(starts.size(), 1u) << log;
    ASSERT_EQ(stops.size(), 1u) << log;
    const std::string by = std::string("(") + stage.controller + ")";
    EXPECT_NE(starts[0].second.find(by), std::string::npos) << starts[0].second;
    EXPECT_NE(stops[0].second.find(by), std::string::npos) << stops[0].second << ": not the stage itself";
    EXPECT_GT(stops[0].first, starts[0].first);
    EXPECT_LT(stops[0].first - starts[0].first, 10.0) << "level 1's finish clock (10 s) would have run out";
    EXPECT_TRUE(Lines("Enemy first").empty());

    const auto counting = Lines("End counting");
    ASSERT_EQ(counting.size(), 1u) << "NEXT on the win screen led to its leaderboard";
    EXPECT_GT(counting[0].first, stops[0].first);
}

INSTANTIATE_TEST_SUITE_P(Level1, FinishProgram,
                         ::testing::Values(Stage{"Hose", nullptr, &HoseStage, "FireController"},
                                           Stage{"Range", "Policeman", &RangeStage, "ShotController"}),
                         [](const ::testing::TestParamInfo<Stage>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rr::test
