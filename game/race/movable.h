#pragma once
// IMovable: what every runner movement component answers about "its finger". The player's runner
// reads the pointer; the opponent's movement answers from its own rule. Every implementer is a
// Component, so a held IMovable can be destroyed as one (see PlayerModel::Move).
//
// PlayerType (Fireman, Policeman) lives in game/core so the model can choose the finish set.
#include "game/core/runner_type.h"

namespace rr {

class IMovable {
public:
    virtual ~IMovable() = default;
    // The runner's control is held (for the player: the primary pointer is down).
    virtual bool GetMouseButton() = 0;
    // The runner's control was released in this frame.
    virtual bool GetMouseButtonUp() = 0;
};

} // namespace rr
