#pragma once
// TimedDestroy: destroys its object `lifetime` seconds after it starts (one-shot effects made per
// shot, such as the muzzle flash). The time counts from Start, not from when the object was made.
#include "engine/scene/component.h"
#include "engine/scene/scene.h"

namespace rr {

class TimedDestroy : public Component {
public:
    float lifetime = 0.6f; // seconds

    void Start() override { Destroy(gameObject(), lifetime); }
};

} // namespace rr
