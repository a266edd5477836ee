#pragma once
// What the result panels show beside their views' own widgets, each kept up to date every frame
// from what it watches:
//   SpriteShadow     on an Image: a dark copy of another image's sprite at its size (the part of
//                    the skin picture still to fill, under the filling picture)
//   LevelCoinsLabel  on a Text: "+N", the level's coins as the model holds them (after the bonus)
//   FillLabel        on a Text: how much of an image is filled, "27%"; empty once it is full
//                    (the opened-skin burst says so instead)
//   PenaltyLabel     on a Text: the lose screen's penalty, "-12 COINS  (6 WALLS)"
//   PlayerRowMarker  on an Image in a leaderboard's content: a bar behind the player's row that
//                    follows it as it grows and moves; the bar and then the row are drawn last,
//                    so the row slides over the rivals it passes
// Each does nothing while what it watches is missing.
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"
#include "game/screens/leaderboard_view.h"
#include "game/screens/lose_view.h"

#include <string>

namespace rr {

class SpriteShadow : public Component {
public:
    Ref<Image> source;
    void       Update() override;
};

class LevelCoinsLabel : public Component {
public:
    void Update() override;
};

class FillLabel : public Component {
public:
    Ref<Image> source;
    void       Update() override;

    static std::string TextFor(float fill);
};

class PenaltyLabel : public Component {
public:
    Ref<LoseView> view;
    void          Update() override;
};

class PlayerRowMarker : public Component {
public:
    Ref<LeaderboardView> view;
    void                 Update() override;
};

} // namespace rr
