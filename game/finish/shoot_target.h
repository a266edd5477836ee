#pragma once
// ShootTarget: a target of the shooting stage, the child of a MoveTarget's scene object. Bullets
// take its HP; at 0 it goes down: its fall animation plays, the model's xBonus goes up by 1 and
// its mover stops.
#include "engine/anim/animator.h"
#include "engine/scene/component.h"

namespace rr {

class ShootTarget : public Component {
public:
    int           HP = 1;        // hit points
    Ref<Animator> animator;      // disabled until the target goes down; enabling it plays the fall
    bool          isDie = false; // the target is down

    void SetDamage(int damage);
};

} // namespace rr
