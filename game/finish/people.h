#pragma once
// People: a bystander tied to one fire. While the fire burns it stands by; once the fire is out it
// plays "Run", walks off along -z at `speed` and is gone 3 s later.
#include "engine/anim/animator.h"
#include "engine/scene/component.h"

namespace rr {

class Fire;

class People : public Component {
public:
    Ref<Fire>     myFire;       // the fire it belongs to
    float         speed = 2.0f; // world units per second
    Ref<Animator> animator;     // trigger "Run"

    bool isRun() const { return _isRun; }

    void Update() override;

private:
    bool _isRun = false;
};

} // namespace rr
