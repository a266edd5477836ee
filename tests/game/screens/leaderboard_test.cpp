// The result leaderboard: the generated entries, the rows, the count and the row move, on both
// screens, with the worked examples as tables.
#include "tests/support/result_fixture.h"

#include <set>

namespace rr::test {
namespace {

using LeaderboardTest = ResultScreenTest;

// ---- The entries as generated ----------------------------------------------------------------------
struct EntriesCase {
    const char*                      name;
    bool                             win;
    int                              total;
    std::vector<std::pair<int, int>> coins;  // row -> coins
    std::vector<std::pair<int, int>> places; // row -> place
};
void PrintTo(const EntriesCase& c, std::ostream* os) { *os << c.name; }

class GeneratedEntries : public LeaderboardTest, public ::testing::WithParamInterface<EntriesCase> {};

TEST_P(GeneratedEntries, RowsHoldThePlacesAndCoinsOfTheRules) {
    const EntriesCase& c = GetParam();
    Load(c.total, 500);
    LeaderboardView* v = nullptr;
    if (c.win) {
        win().Score();
        v = &win();
    } else {
        lose().Score();
        v = &lose();
    }
    ASSERT_EQ(v->firemans().size(), 50u);
    const int b = c.win ? 5 : 10;
    EXPECT_EQ(RowText(*v, b), "500. YOU");
    EXPECT_EQ(Coins(*v, b), std::to_string(c.total));
    for (int i = 0; i < 50; ++i) {
        const Fireman& f = v->firemans()[static_cast<size_t>(i)];
        EXPECT_EQ(f.IndexText(), i) << "entry i is shown in row i";
        EXPECT_EQ(f.IsPlayer(), i == b);
        EXPECT_EQ(f.LeaderPosition(), 500 + b - i);
        EXPECT_EQ(Place(*v, i), 500 + b - i);
    }
    for (auto [row, coins] : c.coins) EXPECT_EQ(Coins(*v, row), std::to_string(coins)) << c.name << " row " << row;
    for (auto [row, place] : c.places) EXPECT_EQ(Place(*v, row), place) << c.name << " row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GeneratedEntries,
    ::testing::Values(EntriesCase{"WinTotal100",
                                  true,
                                  100,
                                  {{0, 20}, {1, 22}, {4, 28}, {6, 104}, {7, 106}, {49, 190}},
                                  {{0, 505}, {4, 501}, {6, 499}, {49, 456}}},
                      EntriesCase{"WinTotal3", true, 3, {{0, 0}, {4, 0}, {6, 5}, {7, 6}, {8, 7}, {49, 48}}, {}},
                      EntriesCase{"WinTotal0", true, 0, {{0, 0}, {4, 0}, {6, 2}, {7, 3}, {8, 4}}, {}},
                      EntriesCase{"WinTotal5", true, 5, {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {4, 9}, {6, 9}, {7, 11}}, {}},
                      EntriesCase{"LoseTotal100",
                                  false,
                                  100,
                                  {{0, 10}, {1, 12}, {9, 28}, {11, 104}, {12, 106}, {49, 180}},
                                  {{0, 510}, {9, 501}, {49, 461}}},
                      EntriesCase{"LoseTotalBelow10", false, 7, {{0, 0}, {9, 0}, {11, 11}, {12, 13}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The count and the row move ------------------------------------------------------------------------
struct MoveCase {
    const char*                              name;
    bool                                     win;
    int                                      total;
    int                                      coinsOrWalls; // the level's coins (win) or walls (lose)
    int                                      place;        // the new CurrentLeaderPosition
    int                                      goal;         // the player's coins after the count
    std::vector<std::pair<int, std::string>> texts;        // row -> text prefix after the set-up
    int                                      slot;         // the row whose slot the player's row takes; -1: none moves
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class RowMoves : public LeaderboardTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RowMoves, ThePlayerPassesTheRightRowsAndTakesTheirPlace) {
    const MoveCase& c = GetParam();
    Load(c.total, 500);
    LeaderboardView* v = nullptr;
    if (c.win) {
        model().CountMoney.SetValue(c.coinsOrWalls);
        win().Score();
        v = &win();
    } else {
        model().SetCountWalls(c.coinsOrWalls);
        lose().Score();
        v = &lose();
    }
    const int          p = c.win ? 5 : 10;
    std::vector<float> before;
    for (int i = 0; i < 50; ++i) before.push_back(RowY(*v, i));

    ASSERT_TRUE(RunShow(*v));
    EXPECT_EQ(model().CurrentLeaderPosition(), c.place);
    EXPECT_EQ(Coins(*v, p), std::to_string(c.goal)) << "the count ends at the goal";
    EXPECT_EQ(RowText(*v, p), std::to_string(c.place) + ". YOU");
    EXPECT_EQ(model().TotalCountMoney(), c.win ? c.total : c.goal) << "only the lose screen's count writes the total";
    for (const auto& [row, prefix] : c.texts)
        EXPECT_EQ(RowText(*v, row).rfind(prefix, 0), 0u) << c.name << " row " << row << ": " << RowText(*v, row);

    if (c.slot < 0) {
        for (int i = 0; i < 50; ++i) EXPECT_FLOAT_EQ(RowY(*v, i), before[static_cast<size_t>(i)]) << "row " << i;
    } else {
        // The player's row sits in the target's slot; each passed row one slot toward the old one.
        EXPECT_NEAR(RowY(*v, p), before[static_cast<size_t>(c.slot)], 4.0f);
        const int first = c.win ? p + 1 : c.slot, last = c.win ? c.slot : p - 1;
        for (int i = first; i <= last; ++i) {
            const float shift = RowY(*v, i) - before[static_cast<size_t>(i)];
            EXPECT_NEAR(shift, c.win ? -77.0f : 77.0f, 1.0f) << "row " << i << ": one slot toward the player's old row";
        }
    }
    EXPECT_FLOAT_EQ(v->textList()[static_cast<size_t>(p)]->transform()->localScale().x,
                    v->textList()[static_cast<size_t>(p)]->transform()->localScale().y);
    EXPECT_LE(v->textList()[static_cast<size_t>(p)]->transform()->localScale().x, 1.01f) << "the row shrinks back";
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, RowMoves,
    ::testing::Values(
        // Goal 125 passes rows 6 to 16; they now show 500 ... 490.
        MoveCase{
            "Win100Plus25", true, 100, 25, 489, 125, {{6, "500. "}, {16, "490. "}, {17, "488. "}, {4, "501. "}}, 16},
        // Goal 6: rows 2 to 9 (7 ... 21 coins) pass the player; they now show 507 ... 500.
        MoveCase{"Lose30Minus24", false, 30, 12, 508, 6, {{2, "507. "}, {9, "500. "}, {1, "509. "}, {11, "499. "}}, 2},
        // No penalty, yet the two rivals below with more coins than 15 pass the player.
        MoveCase{"Lose15NoWalls", false, 15, 0, 502, 15, {{8, "501. "}, {9, "500. "}, {7, "503. "}}, 8},
        // More than 90 coins pass all 44 rivals above: row 49 is the target, no anchor row.
        MoveCase{"WinPastTheTop", true, 100, 95, 456, 195, {{6, "500. "}, {49, "457. "}}, -1},
        // A goal below the lowest rival's coins: row 0 is the target, no anchor row.
        MoveCase{"LoseToTheBottom", false, 100, 50, 510, 0, {{0, "509. "}, {9, "500. "}}, -1},
        // Nothing to count: nobody is passed, nothing moves.
        MoveCase{"WinNoCoins", true, 100, 0, 500, 100, {{6, "499. "}}, -1},
        MoveCase{"LoseTotal0", false, 0, 5, 500, 0, {{9, "501. "}}, -1},
        // A penalty beyond the total stops at 0 coins.
        MoveCase{"LosePenaltyBeyondTotal", false, 5, 10, 500, 0, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeaderboardTest, AWinWithoutCoinsCountsAndMovesNothingAtOnce) {
    Load(100, 500);
    win().Score();
    LogCapture log;
    RunWhile([&] { return !log.Contains("Selected"); });
    // The count's first step: no coin to count, no one to pass; both end before a tick passes.
    EXPECT_TRUE(log.Contains("Counted"));
    EXPECT_TRUE(log.Contains("Moved"));
    ASSERT_TRUE(RunShow(win()));
    EXPECT_TRUE(log.Contains("End counting"));
}

TEST_F(LeaderboardTest, PlacesNearTheTopGoBelowOne) {
    Load(100, 40);
    win().Score();
    EXPECT_EQ(Place(win(), 49), 40 + 5 - 49);
    EXPECT_EQ(RowText(win(), 49).rfind("-4. ", 0), 0u) << RowText(win(), 49);
}

TEST_F(LeaderboardTest, FiftyRowsAreCopiedFromTheTemplateOneStepApartAndRebuiltForAnotherShowing) {
    Load(100, 500);
    lose().Score();
    const LoseView& v = lose();
    ASSERT_EQ(v.textList().size(), 50u);
    ASSERT_EQ(v.listCountMoney().size(), 50u);
    EXPECT_FALSE(v._textObj->gameObject()->activeSelf()) << "the template is switched off";
    for (int k = 1; k < 50; ++k) EXPECT_FLOAT_EQ(RowY(v, k) - RowY(v, k - 1), 77.0f);
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(v.textList()[static_cast<size_t>(k)]->transform()->parent(), v._content->transform());
        EXPECT_EQ(v.listCountMoney()[static_cast<size_t>(k)]->transform()->parent(),
                  v.textList()[static_cast<size_t>(k)]->transform());
        EXPECT_TRUE(v.textList()[static_cast<size_t>(k)]->gameObject()->activeSelf());
    }
    // The player's row is in view: the scroll bar shows the lower part of the list.
    EXPECT_LT(v._verticalScroll->value(), 0.5f);

    // A second showing replaces the rows instead of adding 50 more.
    const size_t children = v._content->transform()->children().size();
    lose().Score();
    Frame();
    EXPECT_EQ(v._content->transform()->children().size(), children);
    EXPECT_TRUE(v.textList()[0]->gameObject()->activeSelf());
}

TEST_F(LeaderboardTest, ScrollMovesEndWithTheShow) {
    Load(100, 500);
    const size_t idle = Routines::RunningCount();
    model().CountMoney.SetValue(25);
    win().Score();
    ASSERT_TRUE(RunShow(win()));
    EXPECT_TRUE(RunWhile([&] { return Routines::RunningCount() > idle; }, 10.0))
        << "no scroll move keeps pulling at the list";
}

TEST_F(LeaderboardTest, TheRivalNameTableHasTheGivenForm) {
    Load(0, 500);
    const RivalNameTable& names = win().names();
    EXPECT_EQ(&names, &lose().names()) << "both screens draw from one table";
    std::set<std::string_view> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 46u);
    std::map<size_t, int> byLength;
    for (std::string_view n : names) {
        ++byLength[n.size()];
        for (char ch : n) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << n;
    }
    EXPECT_EQ(byLength, (std::map<size_t, int>{{3, 16}, {4, 18}, {5, 9}, {6, 3}}));
}

} // namespace
} // namespace rr::test
