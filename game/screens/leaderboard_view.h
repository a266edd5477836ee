#pragma once
// LeaderboardView: the leaderboard both result screens end a level with (WinView, LoseView).
//
// Each showing builds 50 rows and 50 entries afresh around the player's saved place and coins:
// "YOU" and 49 rivals with random names and coins derived from the player's total. Then the
// player's row grows (SelectPlayer), its coins are counted in or out (Counting), the row slides
// past the rivals it overtakes or that overtake it while the list scrolls along (MovePlayerText,
// MoveScroll), the model's CurrentLeaderPosition takes the new place, and the row shrinks back
// (UnSelectPlayer). Nothing here saves: the screens' buttons do.
//
// The two screens differ only in a few numbers and directions (LeaderboardRules). Row k sits
// 77 content units above row 0, row 0 being the worst place. The row move works in the world
// space of the interface (screen pixels under a screen canvas), its distances scaled by the
// content's own scale so that it lands on the rows' slots at any window size.
//
// Every routine of the show (the sequence, the row move, the scroll moves) runs on the view, so
// all of them end when the view goes with its scene.
//
// The passed rows of a loss aim at 77 units a slot above the anchor row, as the rows are laid
// out, so that each lands one slot toward the player's old row.
//
// When the row move ends: once the player's row and every passed row are within half a unit of
// their aims (the rows are then put exactly on them), or at the latest after kMoveLimit seconds
// of physics ticks, which a _countingSpeed too high to settle would otherwise never reach. A
// scroll move ends when it reaches its target, when it comes within 0.001 of it, or when the
// scroll bar stops moving (its value is clamped at 0 and 1), so none keeps pulling at the list
// after the show.
#include "engine/routine/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/screens/fireman.h"
#include "game/screens/panel.h"
#include "game/screens/rival_names.h"

#include <vector>

namespace rr {

struct LeaderboardRules {
    bool  win;     // true: the win screen's rules; false: the lose screen's
    int   below;   // rivals ranked below the player (the player is entry `below`)
    int   divisor; // the lowest rival holds total / divisor coins
    float scrollK; // the K of the scroll targets K - y / r
};

class LeaderboardView : public ViewPanel {
public:
    static constexpr int   kRows      = 50;
    static constexpr float kRowStep   = 77.0f; // content units between two rows
    static constexpr float kMoveLimit = 10.0f; // seconds; see the header comment

    // ---- Scene values
    Ref<Text>          _textObj;              // the row template; its first child holds the coin label
    Ref<RectTransform> _content;              // the scrolled content; the rows are its children
    Ref<Scrollbar>     _verticalScroll;       // setting its value scrolls _content
    float              _countingSpeed = 4.0f; // rate factor of the highlight, the count and the row move
    float              _speed         = 2.0f; // rate factor of the scroll moves
    Vec4               _colorForMe{0.2f, 0.85f, 0.35f, 1.0f}; // the player's row

    // ---- What the current showing built (read by the screens' tests)
    const std::vector<Ref<Text>>& textList() const { return _textList; }
    const std::vector<Ref<Text>>& listCountMoney() const { return _listCountMoney; }
    const std::vector<Fireman>&   firemans() const { return _firemans; }
    const RivalNameTable&         names() const { return _names; }
    bool                          isMoving() const { return _moving; }     // MovePlayerText runs
    bool                          isSequenceDone() const { return _done; } // "End counting" written

protected:
    explicit LeaderboardView(LeaderboardRules rules);

    // The steps of Score shared by both screens.
    void CreatePlayerList();
    void CreatePlayers();
    void DisplayPass();
    // SelectPlayer, then Counting, then UnSelectPlayer, then "End counting"; on the view.
    void StartSequence();

    // What the player's coins end at after the count.
    int Goal() const;

    int _countMinus = 0; // the lose screen's penalty (LoseView::Score sets it)

private:
    Routine SelectPlayer();
    Routine Counting();
    Routine MovePlayerText();
    Routine UnSelectPlayer();
    Routine MoveScroll(float target);
    Routine Sequence();

    int   PlayerIndex() const;                 // of the player's entry in _firemans
    Text* Row(int index) const;                // nullptr when gone
    float Ease(float x, float aim) const;      // one eased step at _countingSpeed
    float ScrollTarget(float rowLocalY) const; // K - y / r
    float Unit() const;                        // world length of one content unit

    LeaderboardRules       _rules;
    std::vector<Ref<Text>> _textList;
    std::vector<Ref<Text>> _listCountMoney;
    std::vector<Fireman>   _firemans;
    const RivalNameTable&  _names;
    bool                   _moving = false;
    bool                   _done   = false;
};

} // namespace rr
