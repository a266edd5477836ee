#pragma once
// GA: reports the course of each level to the analytics client as progression events.
//
// Placed in every level scene. On startGame it sends a start event named "Level" + the model's
// level number (Level3); on every stopGame a complete or fail event (by the model's IsWin) with
// the same name and the level's duration in whole seconds, rounded half to even. Both times are
// game time as delivered, so the duration covers the camera's opening move and the wait for the
// first press too. Two stopGame in one level send two finish events. Nothing in the game waits
// for or depends on the analytics service.
#include "engine/scene/component.h"

#include <string>

namespace rr {

class GA : public Component {
public:
    float timeAfter = 0.0f; // game time when the level stopped, s
    float timeBefor = 0.0f; // game time when the level started, s

    void Start() override;
    void FinishGame();

    // timeAfter - timeBefor to the nearest whole second, a half to the even neighbour.
    static int RoundedDuration(float after, float before);

private:
    void        StateGame(int id);
    void        EventGame_OnStartedGame();
    void        EventGame_OnStoppedGame();
    std::string ProgressionName() const;
};

} // namespace rr
