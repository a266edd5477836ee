#pragma once
// MoveTarget: slides its scene object to and fro along its local x between two turning points once
// the shooting stage is in view (`viewToShot`). It starts toward +x and overshoots a turning point
// by up to one frame's step before it turns.
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace rr {

class MoveTarget : public Component {
public:
    Ref<Transform> point1;       // the low-x turning point (same parent space as the mover)
    Ref<Transform> point2;       // the high-x turning point
    float          speed = 1.5f; // local units per second
private:
    bool moveForward = false; // true while moving toward -x
public:
    bool isActive = false; // the mover runs while set

    bool movingForward() const { return moveForward; }

    void Start() override;
    void Update() override;

private:
    void Move();
};

} // namespace rr
