#pragma once
// CoinFlight: the part of a wall's coin that the wall fills in, where its flight starts. A wall
// that breaks under the player's hit copies its coin template under the level canvas and sets
// `from` on the copy's CoinFlight; the coin's own behaviour (the flight to the HUD counter) derives
// from it, and a coin template with a bare CoinFlight just stays where it was made.
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace rr {

class CoinFlight : public Component {
public:
    Vec3 from{0.0f}; // world position of the wall that paid the coin
};

} // namespace rr
