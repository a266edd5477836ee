#pragma once
// StopLineOnce: a stop line stops its lane's runner once. The runner stands with its front just
// inside the line's volume and walks back out of it to charge; without this, its run at the next
// wall would enter the same volume again and stop it where it stood. So once a runner (an object
// with a PlayerModel, or under one) has entered, the volume is switched off in the next frame tick,
// after every handler of the contact has run, and so is this component.
#include "engine/scene/component.h"

namespace rr {

class StopLineOnce : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
    void Update() override;

    bool used() const { return _used; } // a runner has entered

private:
    bool _used = false;
};

} // namespace rr
