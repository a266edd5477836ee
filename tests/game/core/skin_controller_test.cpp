// Skin progress: filling the picture of the target skin and opening it.
#include "game/core/skin_controller.h"

#include <gtest/gtest.h>

namespace rr::test {
namespace {

struct SkinCase {
    const char* name;
    float       fill;    // currentProcent before the level
    int         coins;   // coins of the level, after the bonus
    int         skins;   // maxIndexValue
    int         index;   // indexSkin (and indexSkinBG) before
    bool        wasOpen; // skinIsOpen before
    float       wantFill;
    bool        wantOpen;
    int         wantIndex;
};
void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.name; }

const SkinCase kCases[] = {
    {"PartialFillOpensNothing", 0.5f, 37, 4, 1, false, 0.87f, false, 1},
    {"OverflowOpensAndDropsTheRest", 0.8f, 50, 4, 1, false, 0.0f, true, 2},
    {"ExactlyOneOpens", 0.5f, 50, 4, 1, false, 0.0f, true, 2},
    {"LastTargetWrapsToOne", 0.9f, 20, 4, 3, true, 0.0f, true, 1},
    {"MiddleTargetAdvances", 0.9f, 20, 4, 2, true, 0.0f, true, 3},
    {"TwoSkinsAlwaysTargetOne", 0.0f, 100, 2, 1, true, 0.0f, true, 1},
    {"ManyCoinsOpenOnlyOneSkin", 0.0f, 1000, 6, 1, false, 0.0f, true, 2},
    {"NoCoinsChangeNothing", 0.3f, 0, 4, 2, true, 0.3f, true, 2},
    {"NoCoinsOnAClosedRecord", 0.0f, 0, 4, 1, false, 0.0f, false, 1},
};

class SkinControllerCases : public ::testing::TestWithParam<SkinCase> {};

// The win screen's order: set procent, copy into the working values, count.
TEST_P(SkinControllerCases, CountingAfterALevel) {
    const SkinCase& c = GetParam();
    SkinController  s;
    s.currentProcent = c.fill;
    s.maxIndexValue  = c.skins;
    s.indexSkin      = c.index;
    s.indexSkinBG    = c.index;
    s.skinIsOpen     = c.wasOpen;
    s.procent        = static_cast<float>(c.coins) / 100.0f;
    s.Initial();
    s.CountingBefore();
    EXPECT_FLOAT_EQ(s.currentProcent, c.wantFill);
    EXPECT_EQ(s.skinIsOpen, c.wantOpen);
    EXPECT_EQ(s.indexSkin, c.wantIndex);
    EXPECT_EQ(s.indexSkinBG, c.wantIndex);
    EXPECT_EQ(s.maxIndexValue, c.skins);
}

INSTANTIATE_TEST_SUITE_P(SkinController, SkinControllerCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SkinController, StartsAtTargetOneClosedAndEmpty) {
    SkinController s;
    EXPECT_EQ(s.indexSkin, 1);
    EXPECT_EQ(s.indexSkinBG, 1);
    EXPECT_EQ(s.maxIndexValue, 0);
    EXPECT_FALSE(s.skinIsOpen);
    EXPECT_EQ(s.currentProcent, 0.0f);
    EXPECT_EQ(s.procent, 0.0f);
}

// Counting works on what Initial copied: a procent set afterwards is not counted.
TEST(SkinController, CountingUsesTheValuesCopiedByInitial) {
    SkinController s;
    s.maxIndexValue = 4;
    s.procent       = 0.2f;
    s.Initial();
    s.procent = 0.9f;
    s.CountingBefore();
    EXPECT_FLOAT_EQ(s.currentProcent, 0.2f);
    EXPECT_FALSE(s.skinIsOpen);
}

TEST(SkinController, OpenSkinOpensTheTargetAtOnce) {
    SkinController s;
    s.maxIndexValue  = 5;
    s.indexSkin      = 2;
    s.indexSkinBG    = 2;
    s.currentProcent = 0.4f;
    s.OpenSkin();
    EXPECT_TRUE(s.skinIsOpen);
    EXPECT_EQ(s.currentProcent, 0.0f);
    EXPECT_EQ(s.indexSkin, 3);
    EXPECT_EQ(s.indexSkinBG, 3);
}

} // namespace
} // namespace rr::test
