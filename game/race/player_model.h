#pragma once
// PlayerModel: the tuning values of one runner (speeds, stun time, charge scale) and references to
// its parts (animation, stun effect, gun). Every runner carries one, the player's and the opponent's;
// the movement components read and write it.
#include "engine/anim/animator.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/race/movable.h"
#include "game/race/runner_tuning.h"

namespace rr {

class PlayerModel : public Component {
private:
    float _speedForRun      = RunnerTuning{}.SpeedForRun;      // current run speed, units per second
    float _speedForCharging = RunnerTuning{}.SpeedForCharging; // current backward walking speed while charging

public:
    float            stunTime = RunnerTuning{}.stunTime;       // seconds a stun lasts
    Ref<Animator>    animator;                                 // the runner's animation ("Run_b", "Backward_b", ...)
    int              damage      = 0;                          // damage of the current charge, dealt to walls
    float            maxDistance = RunnerTuning{}.maxDistance; // squared charge distance of a full charge
    const int        maxDamage   = 10;                         // a constant; nothing reads it
    Ref<SceneObject> stunEffect;                               // shown while the runner is stunned
    Ref<Transform>   pointForGun;                              // where the gun sits and shots start
    Ref<SceneObject> gun;                                      // the gun of the shooting finish
    Template         gunEffect;                                // muzzle effect of a shot
    Template         bullet;                                   // projectile of a shot
    Vec3             defPos{0.0f};                             // the stop point: where a charge is measured from

    float SpeedForRun() const { return _speedForRun; }
    void  SetSpeedForRun(float v) { _speedForRun = v; }
    float SpeedForCharging() const { return _speedForCharging; }
    void  SetSpeedForCharging(float v) { _speedForCharging = v; }

    // The runner's current movement component; empty once that component is destroyed.
    IMovable* Move() const;
    void      SetMove(IMovable* move);
    // The same, as the component it is (for destroying it).
    Component* MoveComponent() const { return _move.Get(); }

    // The run speed at activation: the ceiling of the speed-up ramps.
    float MaxSpeedForRun() const { return _maxSpeedForRun; }

    void Start() override;

private:
    Ref<Component> _move;
    float          _maxSpeedForRun = 0.0f;
};

// How far a runner has charged, read from where it stands against its stop point: what the
// charge gauge shows, the camera leans by and the charge-full sound hears, so they agree to the frame.
struct ChargeReading {
    float fill = 0.0f; // the distance walked back over the longest charge's (√maxDistance), 0 to 1;
                       // even in distance, so it grows steadily as the runner walks
    bool full = false; // past the cap: the runner walks on the spot and the charge grows no more
};
ChargeReading ReadCharge(const PlayerModel& m);

} // namespace rr
