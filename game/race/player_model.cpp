#include "game/race/player_model.h"

#include "engine/scene/transform.h"

namespace rr {

IMovable* PlayerModel::Move() const { return dynamic_cast<IMovable*>(_move.Get()); }

void PlayerModel::SetMove(IMovable* move) { _move = dynamic_cast<Component*>(move); }

void PlayerModel::Start() {
    defPos          = transform()->position();
    _maxSpeedForRun = SpeedForRun();
}

} // namespace rr
