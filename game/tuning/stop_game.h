#pragma once
// StopGame: ends the level as won the moment it becomes active: sets the model's IsWin and
// publishes stopGame, which stops the runners, reports the level's end and brings up the result
// screen. Placed active in a level it ends the level at its start; placed inactive it ends the
// level whenever something activates it (the tuning panel's button).
#include "engine/scene/component.h"

namespace rr {

class StopGame : public Component {
public:
    void Start() override;
};

} // namespace rr
