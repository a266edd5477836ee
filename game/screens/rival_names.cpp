/*
 * Holds the rivals' names in one constant table and hands out a reference to it, so callers share
 * a single copy that stays valid for the whole run.
 */
#include "game/screens/rival_names.h"

namespace rr {

const RivalNameTable& RivalNames() {
    // The header fixes the array's size: a name too many does not compile, but one too few leaves
    // an empty name at the end.
    static constexpr RivalNameTable names = {
        // three letters
        "ACE",
        "BOB",
        "DAN",
        "EVA",
        "GUS",
        "IVY",
        "JAX",
        "KAI",
        "LEO",
        "MAX",
        "NED",
        "OTT",
        "RAY",
        "SAM",
        "TED",
        "ZOE",
        // four letters
        "ALEX",
        "BART",
        "CODY",
        "DREW",
        "ERIK",
        "FINN",
        "GREG",
        "HANK",
        "IGOR",
        "JACK",
        "KURT",
        "LUKE",
        "MIKE",
        "NICK",
        "OWEN",
        "PETE",
        "ROSS",
        "TONY",
        // five letters
        "BRUNO",
        "CHASE",
        "FRANK",
        "HARRY",
        "LOGAN",
        "MARCO",
        "OSCAR",
        "SIMON",
        "VINCE",
        // six letters
        "BRANDO",
        "DUSTIN",
        "HECTOR",
    };
    return names;
}

} // namespace rr
