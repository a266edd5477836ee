#pragma once
// The moves both runners share: the forward ray cast for walls, the backward charge step, the charge
// percentage, and the timed routines (speed ramps, the stumble pause, the pull-back after a weak
// kick). WallMove (the player's runner) and the opponent's movement are twins built from these.
#include "engine/core/math.h"
#include "engine/routine/routine.h"
#include "engine/scene/ref.h"
#include "engine/scene/transform.h"

#include <vector>

namespace rr {

class PlayerModel;
class WallController;

// A ray: origin and direction (not necessarily normalised).
struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};
};

namespace runner {

// Casts from one unit above the runner along its forward axis passed through its rotation once
// more (world forward for the unrotated runners of the game), up to `reach`, against `layerMask`.
// Refills `walls` with the WallController of every hit in query order (farthest first) and returns
// the distance of the last hit in that order, i.e. of the nearest wall; 10 when nothing is hit.
float CastForWalls(const Transform& runner, float reach, int layerMask, Ray& ray,
                   std::vector<Ref<WallController>>& walls);

// One frame of walking back: toward the point `step` units behind along world backward, by at most
// `speed` × `dt`.
Vec3 WalkBack(Vec3 position, float step, float speed, float dt);

// One frame of running: toward the point one unit ahead along world forward, by at most
// `speed` × `dt`.
Vec3 RunForward(Vec3 position, float speed, float dt);

// The charge percentage: squared distance over maxDistance, times 100, in single precision,
// truncated toward zero. A quotient that is not a number counts as 0; one beyond the int range as
// the int limit (so a zero maxDistance can never turn into undefined behaviour).
int ChargePercent(float squaredDistance, float maxDistance);

// The run-speed ramp: SpeedForRun ← startValue, then +0.1 every 0.01 s while below MaxSpeedForRun
// (setting "BlendRun" each time), then SpeedForRun ← MaxSpeedForRun. With `raisePlayback` the
// runner's animation playback speed is brought up to at least 1 at the end.
Routine SpeedUp(Ref<PlayerModel> model, float startValue, bool raisePlayback);

// The charge-speed ramp: SpeedForCharging drops to 0.5 and climbs back by 0.1 every 0.01 s to the
// value it had ("BlendRun" follows).
Routine ChargeSpeedUp(Ref<PlayerModel> model);

// After a stumble: 0.5 s at full speed, then SpeedForRun ← 1 for 0.8 s.
Routine WaitAfterDrop(Ref<PlayerModel> model);

// Pulls the runner toward the point 2 units behind where it was at the start, by up to 2 units per
// second at every physics tick. It finishes only at a tick after which the runner is behind that
// point; standing exactly on it holds the runner there.
Routine MoveToBack(Ref<Transform> runner);

// Runs `first`, then `second` (which starts only then).
Routine Chain(Routine first, Routine second);

} // namespace runner
} // namespace rr
