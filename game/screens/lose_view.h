#pragma once
// LoseView: the lose screen. At a stopGame of a lost level it comes up at once with the
// leaderboard, whose count takes 2 coins per wall of the level off the player's total (never
// below 0). b_button saves the model (the level number goes up, as after a win) and loads the
// same level again.
//
// Sound behaviour where the rules leave a gap:
//   - the penalty is taken once per level: a later losing stopGame shows the panel again but
//     does not count the loss a second time;
//   - b_button works once per scene: a second press before the scene is loaded again saves
//     nothing more.
#include "game/screens/leaderboard_view.h"

namespace rr {

class LoseView : public LeaderboardView {
public:
    static constexpr LeaderboardRules kRules{false, 10, 10, 1.0f};

    LoseView();

    Ref<Button> b_button; // stores the result and replays the level

    void Start() override;

    void Score();

    int  countMinus() const { return _countMinus; }
    bool isSaved() const { return _saved; } // b_button has done its work

private:
    void State();
    void Retry();

    bool _scored = false;
    bool _saved  = false;
};

} // namespace rr
