#pragma once
// ProgressView: the view of the race HUD panel. For now it carries the HUD's widget fields only,
// so the canvas can find the HUD and the coins can find their counter; the HUD's own code (its
// presenter, the markers, the stars and the messages) completes it.
#include "engine/anim/animator.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "game/screens/panel.h"

#include <string>
#include <vector>

namespace rr {

class ProgressView : public ViewPanel {
public:
    Ref<Animator>           animator;      // the HUD's end animation; enabled when the level stops
    Ref<SceneObject>        Run;           // not driven by code
    Ref<Text>               t_CountMoney;  // the level's coins; where the flying coins land
    Ref<Text>               t_Level;       // the level number
    Ref<Text>               t_FinishTime;  // not driven by code
    Ref<Text>               t_Message;     // the rating of a run
    Ref<Animator>           a_Message;     // the rating's pop-in
    Ref<Image>              i_PlayerPos;   // the player's marker on the bar
    Ref<Image>              i_EnemyPos;    // the opponent's marker
    Ref<Image>              i_Progress;    // the bar, filled to the player's progress
    Ref<Transform>          i_path;        // parent of the wall markers
    Ref<SceneObject>        Infinity;      // shown from the finish line to the finish stage
    Ref<SceneObject>        Tap;           // the tap hint
    std::string             s_star;        // sprite of a lit star
    std::vector<Ref<Image>> i_stars;       // the stars in display order
    Ref<Image>              i_WallPos;     // template of a wall marker

private:
    float pathLenght    = 0.0f; // track length along z; 0 until first taken
    float lastPosPlayer = 0.0f; // furthest accepted z of the player's runner
    float lastPosEnemy  = 0.0f; // the same for the opponent
};

} // namespace rr
