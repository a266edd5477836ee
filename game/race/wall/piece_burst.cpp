#include "game/race/wall/piece_burst.h"

#include "engine/physics/physics.h"

namespace rr {

void PieceBurst::FixedUpdate() {
    if (m_done) return;
    auto* body = GetComponent<Rigidbody>();
    if (!body || body->isKinematic) return;
    body->AddForce(push, ForceMode::VelocityChange);
    body->SetAngularVelocity(spin);
    m_done = true;
}

} // namespace rr
