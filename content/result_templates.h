#pragma once
// The result panels of a level: the win screen and the lose screen, both hidden until the level
// ends, and the pictures they show (the skins, their backgrounds, the star rows).
//
// Win panel (WinView + WinPresenter):
//   skin stage   "LEVEL COMPLETE!", the level's coins after the bonus, the picture of the skin
//                being unlocked on its background (a dark copy shows what is still to fill), the
//                opened-skin burst (held disabled until the picture is full) and b_ButtonNext
//   _popupScore  the stars and the leaderboard (inactive until b_ButtonNext)
//   b_ButtonOk   at the bottom through both stages
// Lose panel (LoseView + LosePresenter): "LEVEL FAILED", the wall penalty, the leaderboard and
// b_button.
// Leaderboard: a rounded box with a clipped scroll view (_content: 50 rows of 77 units on
// alternating stripes, a bar behind the player's row) and its scroll bar at the right edge.
#include "content/screens_templates.h"

#include <string>
#include <vector>

namespace rr {

void BuildWinPanel(SceneObject& canvas);
void BuildLosePanel(SceneObject& canvas);

// Picture names: one skin picture and one background per runner skin, and the star rows
// ("stars0" has none lit).
std::string              SkinPictureName(int skin);
std::string              SkinBackgroundName(int skin);
std::vector<std::string> StarRowNames(); // entries for 1, 2 and 3 stars

// Draws the result pictures into the generated art and registers their sizes in canvas units.
// Called once before the renderer starts (again: nothing happens).
void RegisterResultArt();

struct ResultLayout {
    static constexpr float skinWidth = 440.0f, skinHeight = 528.0f; // native size of a skin picture
    static constexpr float skinBGSize = 620.0f;
    static constexpr float boardWidth = 960.0f;
    static constexpr float rowHeight  = 70.0f;
    static constexpr float rowFont    = 46.0f;
};

} // namespace rr
