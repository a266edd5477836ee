#pragma once
// DisableObject: switches off the box collider of its own scene object when a collider on layer 6
// enters it (the scene puts what it should react to on that layer). Later contacts find the
// collider off already and change nothing.
#include "engine/scene/component.h"

namespace rr {

class DisableObject : public Component {
public:
    static constexpr int kLayer = 6;

    void Start() override;

private:
    void DisableMe();
};

} // namespace rr
