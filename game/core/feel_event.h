#pragma once
// FeelEvent: the moments a player feels that the MessageController identifiers do not carry (a
// wall hit of one material, a coin paid, a count step of the leaderboard). Their owners publish
// them on the hub as a record of their own; sound and haptics subscribe, so the race and the
// screens know nothing of either.
#include "engine/core/math.h"
#include "engine/rx/hub.h"

namespace rr {

struct FeelEvent {
    enum class Kind {
        WallHit,   // a hit left the wall standing
        WallBreak, // a hit broke the wall
        CoinOut,   // a broken wall paid one coin
        CountTick, // a result screen's coin count moved by a step
        Shot,      // the player's gun fired in the shooting stage
    };
    Kind kind     = Kind::WallHit;
    int  material = 0;     // WallType of a wall event
    bool byPlayer = true;  // false: the rival's hit
    bool exact    = false; // a break by exactly the wall's hit points (a GREAT on this wall)
    Vec3 at{0.0f};         // world position of a wall event
};

inline void              PublishFeel(const FeelEvent& e) { MessageBroker::Default().Publish(e); }
inline Stream<FeelEvent> FeelEvents() { return MessageBroker::Default().Receive<FeelEvent>(); }

} // namespace rr
