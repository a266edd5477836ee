#include "game/race/player_model.h"

#include "engine/scene/transform.h"

#include <algorithm>
#include <cmath>

namespace rr {

IMovable* PlayerModel::Move() const { return dynamic_cast<IMovable*>(_move.Get()); }

void PlayerModel::SetMove(IMovable* move) { _move = dynamic_cast<Component*>(move); }

void PlayerModel::Start() {
    defPos          = transform()->position();
    _maxSpeedForRun = SpeedForRun();
}

ChargeReading ReadCharge(const PlayerModel& m) {
    const Vec3 at = m.transform()->position();
    // Ahead of the stop point (after a bounce) the charge has not begun again.
    if (at.z > m.defPos.z) return {};
    const float squared = SqrMagnitude(m.defPos - at); // as the charge measures it
    const float fill    = m.maxDistance > 0.0f ? std::sqrt(std::min(squared / m.maxDistance, 1.0f)) : 1.0f;
    return {fill, squared > m.maxDistance};
}

} // namespace rr
