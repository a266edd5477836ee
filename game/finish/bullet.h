#pragma once
// Bullet: a shot of the shooting stage, made from the runner's bullet template (a trigger collider
// with a kinematic rigid body). It flies along `direction` at `speed`, at most the length of
// `direction` per frame; its first contact ends it: a ShootTarget takes `damage`, the hit effect
// is made where it was, the device vibrates and the bullet goes.
//
// A frame's step can be longer than a thin target is deep, and the physics only sees where the
// bullet stands at each tick; so each step is ray-tested first, and a collider on the path counts
// as the contact.
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"

namespace rr {

class SceneObject;

class Bullet : public Component {
public:
    Vec3     direction{0.0f, 0.0f, 1.0f}; // set by the shooter
    float    speed  = 30.0f;              // units per second
    int      damage = 1;
    Template effect; // the hit effect

    bool hasHit() const { return _hit; }

    void Start() override;
    void Update() override;

private:
    void Hit(SceneObject* touched);
    bool Sweep(Vec3 from, Vec3 to);

    bool _hit = false;
};

} // namespace rr
