#pragma once
// PieceBurst: a piece a wall breaks into, bursting out when the wall lets it go. At the first
// physics tick in which its body is no longer kinematic it gets a push along the run (away from the
// runner), a little lift and spread, and a spin, so the pieces tumble instead of settling back into
// a stack. It does this once; a body it never finds, or one that stays kinematic, is left alone.
//
// The debris stays in its own lane: with a `lane` (the wall the piece came from, whose world x is
// the middle of its lane) and a `laneHalfWidth`, a piece that reaches the side of the lane stops
// there as if it hit a low kerb, and never tumbles into the other runner's lane.
//
// The wall templates put one on each piece (content/race/wall_templates.cpp); WallView lets the
// pieces go at the break.
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace rr {

class PieceBurst : public Component {
public:
    Vec3           push{0.0f};           // velocity change, world units per second
    Vec3           spin{0.0f};           // angular velocity, radians per second
    Ref<Transform> lane;                 // the wall: its world x at the break is the lane's middle
    float          laneHalfWidth = 0.0f; // how far from that middle a piece may go; 0: anywhere

    void FixedUpdate() override;

    bool burst() const { return m_done; } // the push was given

private:
    void KeepInLane();

    bool  m_done  = false;
    bool  m_lane  = false; // m_laneX holds the lane's middle
    float m_laneX = 0.0f;
};

} // namespace rr
