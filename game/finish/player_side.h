#pragma once
// PlayerSide: whose hose a fire controller is. The player's runner accepts only a Player-side one.
namespace rr {

enum class PlayerSide { Player = 0, Enemy = 1 };

} // namespace rr
