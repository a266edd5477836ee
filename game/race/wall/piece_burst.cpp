/*
 * Pushes a freed rigid body once, then on later physics ticks holds its x within a band around the
 * lane's middle.
 */
#include "game/race/wall/piece_burst.h"

#include "engine/physics/physics.h"

#include <cmath>

namespace rr {

void PieceBurst::FixedUpdate() {
    if (m_done) {
        KeepInLane();
        return;
    }
    auto* body = GetComponent<Rigidbody>();
    if (!body || body->isKinematic) return;
    body->AddForce(push, ForceMode::VelocityChange);
    body->SetAngularVelocity(spin);
    m_done = true;
    // The middle is copied here, so the clamp no longer needs the wall afterwards.
    if (const Transform* wall = lane.Get(); wall && laneHalfWidth > 0.0f) {
        m_lane  = true;
        m_laneX = wall->position().x;
    }
}

void PieceBurst::KeepInLane() {
    if (!m_lane) return;
    auto* body = GetComponent<Rigidbody>();
    if (!body || body->isKinematic || body->IsSleeping()) return;
    Vec3        at   = transform()->position();
    const float side = at.x - m_laneX;
    if (std::abs(side) <= laneHalfWidth) return;
    // Past the side of the lane: back onto the line, and what carried it out is spent.
    const float sign = side > 0.0f ? 1.0f : -1.0f;
    at.x             = m_laneX + sign * laneHalfWidth;
    transform()->SetPosition(at);
    Vec3 v = body->velocity();
    // Only outward speed is turned back, at a fifth: past the right side, 3 becomes -0.6, while
    // inward speed is kept.
    if (v.x * sign > 0.0f) v.x = -0.2f * v.x;
    body->SetVelocity(v);
}

} // namespace rr
