// The layout rules of the lanes: each broken rule gives exactly one warning naming the wall or
// line, and a layout at the edge of a rule gives none. The level still loads.
#include "tests/support/level_support.h"

#include <functional>

namespace rr::test {
namespace {

using Walls = std::vector<std::pair<float, const char*>>;

// Builds the "walls" list of a lane in the order given. grouped holds indexes into walls, so {2}
// marks the third one. The others get no "group" field at all rather than false, and an index past
// the end has no effect.
json WallList(const Walls& walls, std::initializer_list<size_t> grouped = {}) {
    json list = json::array();
    for (size_t i = 0; i < walls.size(); ++i) {
        json w = {{"z", walls[i].first}, {"wallType", walls[i].second}};
        for (size_t g : grouped)
            if (g == i) w["group"] = true;
        list.push_back(w);
    }
    return list;
}

struct LayoutCase {
    const char*                name;
    std::function<void(json&)> change;
    std::vector<std::string>   warnings; // "FIELD: start of the reason", in order; empty: none
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LevelLayout : public testing::TestWithParam<LayoutCase> {};

// Here the level must load, unlike a level with errors. The number of warnings must match exactly,
// so a case also fails on an extra one. That is why many cases move neighbouring walls and stop
// lines as well: the rest of the layout has to stay within the rules.
TEST_P(LevelLayout, WarnsOncePerBrokenRule) {
    json level = ValidLevel();
    GetParam().change(level);
    const Parsed p = Parse(level);
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    const std::vector<std::string> got = p.warnings();
    // Asserted before the loop, which indexes both lists with the same i.
    ASSERT_EQ(got.size(), GetParam().warnings.size()) << testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].rfind("lv.json: " + GetParam().warnings[i], 0), 0u) << got[i];
}

// A deliberate pair in the player's lane: Wood and Glass two units apart, faced from one stop line.
void DeliberatePair(json& j) {
    // A wall joins a group when it is within the look-ahead of 18 from where the runner meets the
    // wall before, 0.3 short of its face. Glass at 25 is 25 - 22.7 = 2.3 away and joins Wood,
    // while Block at 44 is 44 - 24.7 = 19.3 away and stays apart.
    j["player"]["walls"]      = WallList({{4, "Glass"}, {23, "Wood"}, {25, "Glass"}, {44, "Block"}}, {2});
    j["player"]["stopLines"]  = {20, 40};
    j["player"]["finishLine"] = 56;
}

// A Rock wall first, `z` units from the start, and the next walls far enough not to join it.
void RockFirst(json& j, float z) {
    // The gaps do not depend on z. The next wall is 19 + 0.3 = 19.3 units from where the runner
    // meets the one before, beyond the look-ahead of 18. A runner at a stop line stands 0.3 before
    // it, so 4.3 units from its wall.
    j["player"]["walls"]     = WallList({{z, "Rock"}, {z + 19.0f, "Wood"}, {z + 38.0f, "Block"}});
    j["player"]["stopLines"] = {z + 15.0f, z + 34.0f};
}

// Many cases come in pairs on either side of a limit. Too close: 0.6 + 1.81 = 2.41 is under 2.5,
// while 0.75 + 1.81 = 2.56 is not. Too far for Rock: 5.3 + 12.77 = 18.07 is beyond the look-ahead
// of 18, while 5.2 + 12.77 = 17.97 is within it. Change a limit and both cases of its pair need
// new numbers.
INSTANTIATE_TEST_SUITE_P(
    Level, LevelLayout,
    testing::Values(
        LayoutCase{"TheValidLevelIsQuiet", [](json&) {}, {}},
        // The player's stop points.
        LayoutCase{"StopPointTooClose",
                   [](json& j) { j["player"]["walls"][0]["z"] = 0.6; },
                   {"player.walls[0]: stop point too close: the runner stands 0.6 units before it (at its start), so a "
                    "charge that matches Glass (1.81 to 4.04 units back) can end within 2.5 units"}},
        LayoutCase{"StopPointJustFarEnoughFromAGlassWall", [](json& j) { j["player"]["walls"][0]["z"] = 0.75; }, {}},
        LayoutCase{
            "StopPointTooFarForRock",
            [](json& j) { RockFirst(j, 5.3f); },
            {"player.walls[0]: stop point too far: the runner stands 5.3 units before it (at its start), so a charge "
             "that matches Rock (12.18 to 12.77 units back) loses sight of it (look-ahead 18)"}},
        LayoutCase{"RockAtTheLimit", [](json& j) { RockFirst(j, 5.2f); }, {}},
        LayoutCase{"TheLimitFollowsTheRunnersMaxDistance",
                   [](json& j) {
                       // With the default maxDistance this would warn, since 7.9 + 12.77 = 20.67
                       // is over 18. The shorter charge brings it to at most 7.9 + 10 = 17.9.
                       RockFirst(j, 7.9f);
                       j["player"]["runner"] = {{"maxDistance", 100}}; // a full charge is 10 units back
                   },
                   {}},
        LayoutCase{"PlayerBacksIntoTheWallBehind",
                   [](json& j) {
                       // The second wall is at 21.8 to break one rule only. It is 18.1 past where
                       // the runner meets walls[0], so the two are not grouped, and from the stop
                       // point at 8.2 it is still in sight at the longest Glass charge (13.6 +
                       // 4.04 = 17.64). Backing up from 8.2 by 4.04 reaches 4.16, behind the far
                       // face at 4.5.
                       j["player"]["walls"]     = WallList({{4, "Glass"}, {21.8f, "Glass"}, {42, "Block"}});
                       j["player"]["stopLines"] = {8.5, 38};
                   },
                   {"player.stopLines[0]: too close to walls[0]: a charge that matches Glass (1.81 to 4.04 units back) "
                    "from here backs the runner into it (far face at z 4.5)"}},
        // Walls acting together.
        LayoutCase{
            "GroupedByAccident",
            [](json& j) {
                j["player"]["walls"][1]["z"] = 15;
                // The stop line moves along with the wall. Left at 19, it would lie behind the
                // wall at 15 and other rules would be broken too.
                j["player"]["stopLines"]     = {12, 38};
            },
            {"player.walls[1]: grouped by accident: its near face is 11.3 units past where the runner meets walls[0] "
             "(look-ahead 18), so both are rated and both take every hit; mark it \"group\": true if that is meant, "
             "or move it past z 21.7"}},
        LayoutCase{"JustOutOfReach",
                   [](json& j) {
                       // The runner meets walls[0] at 4 - 0.3 = 3.7, so its reach ends at 21.7,
                       // the z named in the case above. 21.8 is just past that.
                       j["player"]["walls"][1]["z"] = 21.8;
                       j["player"]["stopLines"]     = {17.5, 38};
                   },
                   {}},
        LayoutCase{"DeliberateGroup", DeliberatePair, {}},
        LayoutCase{
            "GroupMarkOutOfReach",
            [](json& j) { j["player"]["walls"][1]["group"] = true; },
            {"player.walls[1]: marked \"group\", but out of reach: its near face is 19.3 units past where the runner "
             "meets walls[0] (look-ahead 18)"}},
        LayoutCase{"GroupMarkOnTheFirstWall",
                   [](json& j) { j["player"]["walls"][0]["group"] = true; },
                   {"player.walls[0]: marked \"group\", but there is no wall before it to group with"}},
        LayoutCase{
            "GroupTooFarFromItsStopPoint",
            [](json& j) {
                DeliberatePair(j);
                // The hardest wall of a group sets the charge, but the farthest one must stay in
                // sight. Brick at 23 needs up to 12.18 units and is visible itself (3.3 + 12.18 =
                // 15.48), while Glass at 27.5 is not (7.8 + 12.18 = 19.98).
                j["player"]["walls"][1]["wallType"] = "Brick";
                j["player"]["walls"][2]["z"]        = 27.5; // 7.8 units from the stop point
                // At its old place, 44, the Block would be 16.8 units from where the runner meets
                // the wall at 27.5 and would join the group. At 47 it is 19.8 away.
                j["player"]["walls"][3]["z"]        = 47;
                j["player"]["stopLines"]            = {20, 43};
                j["player"]["finishLine"]           = 59;
            },
            {"player.walls[2]: stop point too far: the runner stands 7.8 units before it (at stopLines[0]), so a "
             "charge that matches Brick"}},
        // Stop lines.
        LayoutCase{"NoStopLineBetweenWalls",
                   [](json& j) { j["player"]["stopLines"] = {38}; },
                   {"player.walls[1]: no stop line before it (after walls[0]): the runner runs on into it"}},
        LayoutCase{"StopLineBeforeTheFirstWall",
                   [](json& j) {
                       j["player"]["stopLines"] = {2, 19, 38};
                   },
                   {"player.stopLines[0]: lies before the first wall (z 4): the first run of the runner stops there"}},
        LayoutCase{"TwoStopLinesBeforeAWall",
                   [](json& j) {
                       j["player"]["stopLines"] = {15, 19, 38};
                   },
                   {"player.stopLines[1]: a second stop line before walls[1]: the runner stops at stopLines[0] and"}},
        LayoutCase{
            "StopLineRunningIntoTheWall",
            [](json& j) {
                // With its depth of 0.3 the line reaches 42.1, past the near face at 42.
                j["player"]["stopLines"] = {19, 41.8};
            },
            {"player.stopLines[1]: overlaps walls[2] (z 42): the line is 0.3 deep and must end before the wall"}},
        LayoutCase{"StopLineOnAWall",
                   [](json& j) {
                       j["player"]["stopLines"] = {19, 23.2, 38};
                   },
                   {"player.stopLines[1]: overlaps walls[1] (z 23 to 23.5)"}},
        LayoutCase{"StopLineInsideAGroup",
                   [](json& j) {
                       DeliberatePair(j);
                       // The line covers 24.2 to 24.5, clear of both walls (23.5 and 25), so it is
                       // the group that is the reason and not an overlap.
                       j["player"]["stopLines"] = {20, 24.2, 40};
                   },
                   {"player.stopLines[1]: lies between walls[1] and walls[2], which act together"}},
        LayoutCase{"PlayerStopLineAfterTheLastWallIsFine",
                   [](json& j) {
                       // The player may have a stop line after the last wall. The opponent may
                       // not, as a case further down shows.
                       j["player"]["stopLines"] = {19, 38, 50};
                   },
                   {}},
        // The opponent's lane.
        LayoutCase{
            "OpponentStopPointTooFar",
            [](json& j) {
                // The opponent stands at 21.5 - 0.3 = 21.2, which is 1.8 before the wall at 23.
                // The second line leaves only 0.9 before the wall at 42, so it is quiet.
                j["enemy"]["stopLines"] = {21.5, 41.4};
            },
            {"enemy.walls[1]: stop point too far for the opponent: it stands 1.8 units before it (at stopLines[0]), "
             "more than 1.2"}},
        LayoutCase{"OpponentStartTooFar",
                   [](json& j) { j["enemy"]["spawn"] = 0; },
                   {"enemy.walls[0]: stop point too far for the opponent: it stands 4 units before it (at its start)"}},
        LayoutCase{"OpponentAtTheLimit", [](json& j) { j["enemy"]["spawn"] = 2.8; }, {}},
        LayoutCase{
            "OpponentBacksIntoTheWallBehind",
            [](json& j) {
                // Rock at 20 is 16.3 from where the opponent meets walls[0], just beyond its
                // look-ahead of 16, so the walls are not grouped. From the stop point at 19.1 the
                // charge of 14.8 ends at 4.3, behind the far face at 4.5.
                j["enemy"]["walls"]     = WallList({{4, "Glass"}, {20, "Rock"}, {42, "Block"}});
                j["enemy"]["stopLines"] = {19.4, 41.4};
            },
            {"enemy.stopLines[0]: too close to walls[0]: the opponent's longest charge for Rock (14.8 units back) "
             "backs it into that wall (far face at z 4.5)"}},
        LayoutCase{"OpponentGroupedByAccident",
                   [](json& j) {
                       j["enemy"]["walls"][1]["z"] = 19;
                       j["enemy"]["stopLines"]     = {18.4, 41.4};
                   },
                   {"enemy.walls[1]: grouped by accident: its near face is 15.3 units past where the opponent meets "
                    "walls[0] (look-ahead 16)"}},
        LayoutCase{"OpponentStopLineAfterItsLastWall",
                   [](json& j) {
                       j["enemy"]["stopLines"] = {22.4, 41.4, 50};
                   },
                   {"enemy.stopLines[2]: lies after the opponent's last wall: it stops there and never starts again"}},
        LayoutCase{"OpponentWithoutWalls",
                   [](json& j) {
                       j["enemy"]["walls"]     = json::array();
                       // The stop lines go as well, so that the missing walls are the only rule
                       // broken.
                       j["enemy"]["stopLines"] = json::array();
                   },
                   {"enemy.walls: no walls: the opponent never moves"}},
        LayoutCase{"NoOpponentNoOpponentRules",
                   [](json& j) {
                       j["model"]              = {{"isWithEnemy", false}};
                       j["enemy"]["walls"]     = json::array();
                       // With an opponent this lane would bring warnings: it has no walls, and its
                       // x is the same as the player's. Switching the opponent off must silence
                       // them.
                       j["enemy"]["stopLines"] = {10};
                       j["enemy"]["x"]         = -2;
                   },
                   {}},
        LayoutCase{"LanesOverlap",
                   [](json& j) { j["enemy"]["x"] = 0.5; },
                   {"enemy.x: the lanes overlap: x 0.5 is less than 3 (the lane width) from the player's x -2"}},
        LayoutCase{"FinishSetOnTheTrack",
                   [](json& j) { j["track"]["pointForFinisher"] = 50; },
                   {"track.pointForFinisher: z 50 is before the player's finish line (z 54)"}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(LevelLayoutRules, MatchingChargesFollowTheDamageSteps) {
    // The first charge of each step and the end of the last, with the default maxDistance.
    EXPECT_NEAR(LayoutRules::MatchLow(WallType::Glass, 163.0f), 1.806f, 1e-3f);
    // The start of one step is the end of the step before: 4.037 is the 4.04 that the warnings
    // above give as the far end of Glass. If the damage steps change, these numbers, the quoted
    // ranges and the distances chosen in the cases have to change together.
    EXPECT_NEAR(LayoutRules::MatchLow(WallType::Wood, 163.0f), 4.037f, 1e-3f);
    EXPECT_NEAR(LayoutRules::MatchLow(WallType::Block, 163.0f), 6.510f, 1e-3f);
    EXPECT_NEAR(LayoutRules::MatchLow(WallType::Brick, 163.0f), 9.118f, 1e-3f);
    EXPECT_NEAR(LayoutRules::MatchLow(WallType::Rock, 163.0f), 12.179f, 1e-3f);
    // Neighbouring steps must meet without a gap or an overlap, hence the much tighter tolerance
    // than for the rounded numbers.
    EXPECT_NEAR(LayoutRules::MatchHigh(WallType::Brick, 163.0f), LayoutRules::MatchLow(WallType::Rock, 163.0f), 1e-6f);
    EXPECT_NEAR(LayoutRules::MatchHigh(WallType::Rock, 163.0f), 12.767f, 1e-3f);
    // This is the limit behind the opponent cases: a spawn of 2.8 puts it 4 - 2.8 = 1.2 before its
    // first wall, which must still pass.
    EXPECT_NEAR(LayoutRules::EnemyStopLimit(), 1.2f, 2e-3f);
}

} // namespace
} // namespace rr::test
