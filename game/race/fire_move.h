#pragma once
// Two more IMovable implementations. FireMove stands in a scene set-up where the runner is driven
// by the pointer outside the race; its only effect of its own is to stop the opponent when it
// becomes active. EnemyFireMove has no behaviour: its operations are not implemented.
#include "engine/scene/component.h"
#include "game/race/movable.h"

#include <stdexcept>

namespace rr {

// Raised by operations that exist in an interface but have no implementation.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class FireMove : public Component, public IMovable {
public:
    void Start() override;

    bool GetMouseButton() override;   // the primary pointer is held
    bool GetMouseButtonUp() override; // the primary pointer was released in this frame
};

class EnemyFireMove : public Component, public IMovable {
public:
    // Not implemented: each call raises NotImplementedError. Nothing calls them.
    bool GetMouseButton() override;
    bool GetMouseButtonUp() override;
};

} // namespace rr
