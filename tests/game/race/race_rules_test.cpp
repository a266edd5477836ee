// The race's numbers as the other parts read them: material names both ways (level files and
// template names use them), and the opponent's stop distances as the level checker sums them up.
#include "game/race/race_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace rr::test {
namespace {

TEST(RaceRules, MaterialNamesReadBackAndNothingElseIsAMaterial) {
    for (WallType t : kMaterials) EXPECT_EQ(MaterialFromName(MaterialName(t)), t) << MaterialName(t);
    for (const char* name : {"", "glass", "GLASS", "Glass ", "Steel", "?"})
        EXPECT_FALSE(MaterialFromName(name).has_value()) << '"' << name << '"';
    EXPECT_STREQ(MaterialName(static_cast<WallType>(7)), "?");
}

TEST(RaceRules, EachDamageStepDealsItsMaterialsHitPointsAndTheStepBelowDoesNot) {
    for (int t = 0; t < kMaterialCount; ++t)
        for (const int(*from)[kMaterialCount] : {&race::kPlayerDamageFrom, &race::kEnemyDamageFrom}) {
            const int at = (*from)[t];
            EXPECT_EQ(race::DamageFor(at, *from), HitPointsOf(kMaterials[t])) << at << " %";
            EXPECT_LT(race::DamageFor(at - 1, *from), HitPointsOf(kMaterials[t])) << at - 1 << " %";
        }
}

TEST(RaceRules, OpponentStopDrawsSpanWhatItCanDraw) {
    struct Case {
        WallType type;
        float    shortest, longest;
    };
    for (Case c : {Case{WallType::Glass, 10, 10}, Case{WallType::Wood, 33, 99}, Case{WallType::Block, 52, 149},
                   Case{WallType::Brick, 65, 209}, Case{WallType::Rock, 120, 219}}) {
        const race::StopDraw& d = race::StopDrawFor(c.type);
        EXPECT_EQ(d.shortest(), c.shortest) << MaterialName(c.type);
        EXPECT_EQ(d.longest(), c.longest) << MaterialName(c.type);
    }
    EXPECT_EQ(race::EnemyLongestDraw(), 219.0f);
    EXPECT_EQ(&race::StopDrawFor(static_cast<WallType>(-1)), &race::StopDrawFor(WallType::Glass));
}

} // namespace
} // namespace rr::test
