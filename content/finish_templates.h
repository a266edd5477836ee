#pragma once
// Templates of the finish stages: the fire-hose set (finishers entry 0, for the Fireman type), the
// shooting set (entry 1, for the Policeman type), and the runner's bullet with its hit effect.
//
// Both sets stand at the model's pointForFinisher, 6 units beyond the player's finish line in the
// shipped levels, and are laid out around the player's lane (local x 0): the runner stops about
// 6.3 units before the set's origin, and the camera's finish views frame the set from there.
//   Fire set:  FireController on the root; the hose on its stand just past the finish line
//              (`rukav` turns, `valve` on the stand, `effect` the water jet along the hose's
//              forward axis), the fires as direct children (collider on kFireLayer, three flame
//              stages, a puff), one bystander (People) by each fire, burnt ground under each.
//   Shot set:  ShotController on the root; movers (MoveTarget) sliding on rails across the range
//              between two turning points, each carrying one ShootTarget on a post (a thin
//              trigger on kTargetLayer, a fall clip on a disabled animator), a backstop behind
//              them on the same layer, so a miss still strikes something.
// A bullet is a small trigger with a kinematic body on kBulletLayer, which meets only
// kTargetLayer: shots leave through the runner's own body and the finish line's volume.
#include "engine/scene/scene.h"

#include <vector>

namespace rr {

struct FinishLayers {
    static constexpr int kFireLayer   = 7;
    static constexpr int kBulletLayer = 9;
    static constexpr int kTargetLayer = 10;
};

// What a level may set of the fire stage ("finish": { "fire": { ... } }).
struct FireStageTuning {
    int                  hp        = 6;     // hit points of each fire
    int                  damage    = 1;     // HP per damage tick
    float                cooldown  = 0.25f; // seconds between damage ticks
    int                  count     = 4;     // fires, kMinFires .. kMaxFires
    static constexpr int kMinFires = 1, kMaxFires = 5;
};

// What a level may set of the shooting stage ("finish": { "shooting": { ... } }).
struct ShootingStageTuning {
    int                  HP           = 2;     // hit points of each target
    float                point1       = -2.4f; // the movers' low-x turning point (local x; the player's lane is 0)
    float                point2       = 2.4f;  // the high-x one
    float                speed        = 1.4f;  // the movers' speed, units per second (each mover varies it a little)
    float                bulletSpeed  = 30.0f; // units per second
    int                  bulletDamage = 1;
    int                  count        = 4; // targets, kMinTargets .. kMaxTargets
    static constexpr int kMinTargets = 1, kMaxTargets = 5;
};

Template FireFinishTemplate(const FireStageTuning& tuning = {});
Template ShotFinishTemplate(const ShootingStageTuning& tuning = {});

// The runner's bullet (Bullet with speed, damage and the hit effect).
Template BulletTemplate(float speed = 30.0f, int damage = 1);
// Sparks and splinters where a bullet struck; gone after a second.
Template BulletHitTemplate();

} // namespace rr
