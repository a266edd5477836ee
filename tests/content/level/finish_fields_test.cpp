// The level fields of the finish stages: `player.playerType` and the `finish.fire` and
// `finish.shooting` blocks, read with their defaults and refused with file, field and reason.
#include "tests/support/level_support.h"

namespace rr::test {
namespace {

// Parses levels with and without the finish fields and checks the values, warnings and errors that
// come back. Here the defaults are compared with freshly built tuning structs rather than
// literals, so changing a default does not break the test. An unpinned playerType stays empty,
// which is how a level leaves the choice to the skin.
TEST(LevelFinishFields, AbsentTheyKeepTheBuiltInStagesAndTheSkinsType) {
    const Parsed p = Parse(ValidLevel());
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    EXPECT_FALSE(p.level->playerType);
    EXPECT_EQ(p.level->fire.count, FireStageTuning{}.count);
    EXPECT_EQ(p.level->shooting.HP, ShootingStageTuning{}.HP);
    EXPECT_TRUE(p.warnings().empty()) << testing::PrintToString(p.warnings());
}

TEST(LevelFinishFields, GivenTheyAreRead) {
    json lv                    = ValidLevel();
    lv["player"]["playerType"] = "Policeman";
    // A target speed of 0 is accepted, unlike a bulletSpeed of 0, which is refused below. Fire
    // count 5 sits on its upper limit, and point1 at -3 lies below point2 at 1.5 as the parser
    // requires.
    lv["finish"]               = json::parse(R"({ "fire": { "hp": 9, "damage": 2, "cooldown": 0.5, "count": 5 },
                                   "shooting": { "HP": 4, "point1": -3, "point2": 1.5, "speed": 0,
                                                 "bulletSpeed": 60, "bulletDamage": 2, "count": 1 } })");
    const Parsed p             = Parse(lv);
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    // Comparing the optional with a plain value also fails when it is empty.
    EXPECT_EQ(p.level->playerType, PlayerType::Policeman);
    EXPECT_EQ(p.level->fire.hp, 9);
    EXPECT_EQ(p.level->fire.damage, 2);
    EXPECT_FLOAT_EQ(p.level->fire.cooldown, 0.5f);
    EXPECT_EQ(p.level->fire.count, 5);
    EXPECT_EQ(p.level->shooting.HP, 4);
    EXPECT_FLOAT_EQ(p.level->shooting.point1, -3.0f);
    EXPECT_FLOAT_EQ(p.level->shooting.point2, 1.5f);
    EXPECT_FLOAT_EQ(p.level->shooting.speed, 0.0f);
    EXPECT_FLOAT_EQ(p.level->shooting.bulletSpeed, 60.0f);
    EXPECT_EQ(p.level->shooting.bulletDamage, 2);
    EXPECT_EQ(p.level->shooting.count, 1);
    EXPECT_TRUE(p.warnings().empty()) << testing::PrintToString(p.warnings());
}

struct BadCase {
    const char* name;
    const char* patch; // merged into the valid level
    const char* error; // the one error expected
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadCase. It makes a failure show the case's name instead of raw pointers.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class LevelFinishBad : public testing::TestWithParam<BadCase> {};

// The merge patch goes into nested objects, so a patch of one player field keeps the other player
// fields valid. A value that is not an object replaces the old one whole, which is how
// FinishNotObject puts a list in place of the block.
TEST_P(LevelFinishBad, IsRefusedNamingFileFieldAndReason) {
    json lv = ValidLevel();
    lv.merge_patch(json::parse(GetParam().patch));
    const Parsed p = Parse(lv);
    EXPECT_FALSE(p.level);
    // Compares the whole list, so a second error or any change in wording fails the case.
    EXPECT_EQ(p.errors(), std::vector<std::string>{GetParam().error});
}

// Each row breaks one rule, so exactly one message is due. Zero shows the two kinds of lower
// limit: hp must be at least 1, while bulletSpeed may be any value above 0. The lambda turns the
// name into part of the test's name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelFinishBad,
    testing::Values(
        BadCase{"UnknownType", R"({"player": {"playerType": "Pilot"}})",
                "lv.json: player.playerType: unknown runner type \"Pilot\" (expected Fireman or Policeman)"},
        BadCase{"TypeNotText", R"({"player": {"playerType": 1}})",
                "lv.json: player.playerType: expected a text, got the number 1"},
        BadCase{"FinishNotObject", R"({"finish": [1]})", "lv.json: finish: expected an object, got a list"},
        BadCase{"FireHpZero", R"({"finish": {"fire": {"hp": 0}}})",
                "lv.json: finish.fire.hp: must be from 1 to 1000, got 0"},
        BadCase{"FireCountHigh", R"({"finish": {"fire": {"count": 9}}})",
                "lv.json: finish.fire.count: must be from 1 to 5, got 9"},
        BadCase{"FireCooldownNegative", R"({"finish": {"fire": {"cooldown": -1}}})",
                "lv.json: finish.fire.cooldown: must be from 0 to 60, got -1"},
        BadCase{"TargetsHpText", R"({"finish": {"shooting": {"HP": "lots"}}})",
                "lv.json: finish.shooting.HP: expected a whole number, got the text \"lots\""},
        BadCase{"PointsCrossed", R"({"finish": {"shooting": {"point1": 2, "point2": -2}}})",
                "lv.json: finish.shooting.point1: point1 (x 2) must be below point2 (x -2)"},
        BadCase{"BulletStill", R"({"finish": {"shooting": {"bulletSpeed": 0}}})",
                "lv.json: finish.shooting.bulletSpeed: must be above 0 and at most 1000, got 0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rr::test
