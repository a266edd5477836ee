#pragma once
// IFireOffer: what the player's runner asks of a component offered to it with `sendWithObject`.
//
// The race never includes the finish stages: a fire controller offers itself through this small
// interface, and the runner keeps it only when it is on the player's side.
namespace rr {

class IFireOffer {
public:
    virtual ~IFireOffer() = default;
    // False for a fire controller of the enemy side, which the player's runner ignores.
    virtual bool IsPlayerSide() const = 0;
};

} // namespace rr
