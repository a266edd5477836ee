#pragma once
// ProgressView: the view of the race HUD panel. It owns the HUD's widgets and draws: the coin and
// level labels, the progress bar with a marker for each runner and for each wall, the stars, the
// rating message, the tap hint and the finish-stage hint (`Infinity`). Its presenter
// (ProgressPresenter, same scene object) decides when.
//
// Markers: a marker's local x is p * W - 239, with p the fraction of the track covered (0 at the
// model's pointStart, 1 at its pointEnd) and W the width (size delta x) of the bar `i_Progress`
// read at the time; the markers' parent is laid out so that this runs along the bar. Runner
// markers only ever move forward.
#include "engine/anim/animator.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "game/screens/panel.h"

#include <string>
#include <vector>

namespace rr {

class ProgressView : public ViewPanel {
public:
    Ref<Animator>           animator;     // the HUD's end animation; disabled until the level stops
    Ref<SceneObject>        Run;          // not driven by code
    Ref<Text>               t_CountMoney; // the level's coins; where the flying coins land
    Ref<Text>               t_Level;      // the level number
    Ref<Text>               t_FinishTime; // not driven by code
    Ref<Text>               t_Message;    // the rating of a run
    Ref<Animator>           a_Message;    // the rating's pop-in
    Ref<Image>              i_PlayerPos;  // the player's marker on the bar
    Ref<Image>              i_EnemyPos;   // the opponent's marker
    Ref<Image>              i_Progress;   // the bar, filled to the player's progress
    Ref<Transform>          i_path;       // parent of the wall markers
    Ref<SceneObject>        Infinity;     // shown from the finish line to the finish stage
    Ref<SceneObject>        Tap;          // the tap hint
    std::string             s_star;       // sprite of a lit star
    std::vector<Ref<Image>> i_stars;      // the stars in display order (at least three)
    Ref<Image>              i_WallPos;    // template of a wall marker (inactive; copies are shown)

    // Nothing calls these two: the presenter binds the labels to the model directly.
    void RefreshMoneyValue(const std::string& value);
    void RefreshLevelValue(const std::string& value);

    // The player's marker and the bar's fill follow the furthest z seen so far.
    void RefreshPlayerPos(float z);
    // The opponent's marker, likewise; the fill is the player's alone.
    void RefreshEnemyPos(float z);

    // Shows a rating ("TOO WEAK", "GREAT", "TOO STRONG"): the label's object on, its text, and
    // its animation enabled (its clip pops it in and hides it again).
    void ShowMessage(const std::string& msg);

    // Lights the stars earned with this many coins (by the ratio of coins to walls); stars are
    // never taken back.
    void CheckMedal(int countMoney);

    // Adds a marker for a wall whose near face is at this z (the marker sits 2 units before it).
    void SetWall(float zPosition);

private:
    // Fraction of the track covered at zPos, in [0, 1]. The track length is taken on the first
    // call and kept for the scene.
    float GetProgress(float zPos);
    void  OpenStar(int count);
    // Puts a marker's local x at fraction p of the bar; its y and z stay.
    void Place(Transform* marker, float p) const;

    float pathLenght    = 0.0f; // track length along z; 0 until first taken
    float lastPosPlayer = 0.0f; // furthest accepted z of the player's runner
    float lastPosEnemy  = 0.0f; // the same for the opponent
};

} // namespace rr
