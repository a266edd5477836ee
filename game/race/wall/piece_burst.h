#pragma once
// PieceBurst: a piece a wall breaks into, bursting out when the wall lets it go. At the first
// physics tick in which its body is no longer kinematic it gets a push along the run (away from the
// runner), a little lift and spread, and a spin, so the pieces tumble instead of settling back into
// a stack. It does this once; a body it never finds, or one that stays kinematic, is left alone.
//
// The wall templates put one on each piece (content/race/wall_templates.cpp); WallView lets the
// pieces go at the break.
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace rr {

class PieceBurst : public Component {
public:
    Vec3 push{0.0f}; // velocity change, world units per second
    Vec3 spin{0.0f}; // angular velocity, radians per second

    void FixedUpdate() override;

    bool burst() const { return m_done; } // the push was given

private:
    bool m_done = false;
};

} // namespace rr
