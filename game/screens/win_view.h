#pragma once
// WinView: the win screen. It listens for the level's first stopGame; when that one is a win, the
// panel comes up 2 seconds later with the picture of the skin being unlocked, multiplies the
// level's coins by the finish stage's bonus and fills the picture by them (100 coins make a
// whole skin, which then opens). b_ButtonNext swaps the picture for the stars, the score pop-up
// and the leaderboard, which counts the level's coins onto the total. b_ButtonOk adds the coins
// to the total, saves the model and loads the next level.
//
// Sound behaviour where the rules leave a gap:
//   - a won level with 0 stars shows _spriteNoStars (three unlit stars); more stars than
//     _sprite_stars holds show its last entry;
//   - b_ButtonOk works once per scene: a second press before the next scene is loaded adds
//     neither the coins nor a level again.
#include "engine/anim/animator.h"
#include "engine/rx/subscription.h"
#include "engine/scene/scene_object.h"
#include "game/screens/leaderboard_view.h"

#include <string>
#include <vector>

namespace rr {

class WinView : public LeaderboardView {
public:
    static constexpr LeaderboardRules kRules{true, 5, 5, 0.98f};

    WinView();

    Ref<Button>              b_ButtonNext;    // shown with the skin progress; starts the leaderboard
    Ref<Button>              b_ButtonOk;      // stores the result and loads the next level
    Ref<Image>               _stars;          // the level's stars
    std::vector<std::string> _sprite_stars;   // entry n - 1 for n stars
    std::string              _spriteNoStars;  // shown for a won level without stars
    Ref<Image>               _skinImageBG;    // background of the skin being unlocked
    Ref<Image>               _skinImage;      // the skin being unlocked, drawn with a fill
    Ref<SceneObject>         _popupScore;     // activated when the leaderboard is built
    Ref<SceneObject>         _bonus;          // scene decoration; no behaviour reads it
    Ref<Text>                _bonusText;      // scene decoration; no behaviour reads it
    Ref<Animator>            _animOpenedSkin; // enabled when the picture is full
    Ref<SceneObject>         _i_bg;           // scene decoration; no behaviour reads it

    void Start() override;

    void SkinOpen();
    void Score();

    bool isSaved() const { return _saved; } // b_ButtonOk has done its work

private:
    void           State();
    static Routine Wait(Ref<WinView> self);
    Routine        SkinFill();
    void           Ok();

    SubscriptionSet disposables; // the subscription to stopGame
    bool            _saved = false;
};

} // namespace rr
