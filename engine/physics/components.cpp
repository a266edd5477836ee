// Colliders and rigid bodies: the components of the physics world (engine/physics/world_impl.h).
#include "engine/physics/world_impl.h"

namespace rr {

// ---- Colliders and rigid bodies ---------------------------------------------------------------------
Collider::~Collider() {
    // A null m_rec means no world holds a record of this collider, so there is nothing to take
    // out.
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->Remove(m_rec);
}

// A parked or settled collider may take part again or leave (the world's list of colliders to
// sync, world_impl.h).
void Collider::OnSwitched() { Changed(); }
void Collider::OnLayerChanged() { Changed(); }

void Collider::Changed() {
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->Wake(*m_rec);
}

void Collider::SetTrigger(bool on) {
    // Setting the value it already has returns early, so a settled collider is not woken for
    // nothing.
    if (on == m_trigger) return;
    m_trigger = on;
    Changed();
}

void BoxCollider::SetCenter(Vec3 c) {
    if (c == m_center) return;
    m_center = c;
    Changed();
}

void BoxCollider::SetSize(Vec3 s) {
    if (s == m_size) return;
    m_size = s;
    Changed();
}

Rigidbody* Collider::attachedRigidbody() const {
    // The parent search runs again only when the scene's structure stamp differs from the one
    // cached. A null result is cached too, so a collider without a body does not search at each
    // call.
    if (m_attachedAt != SceneShape::structure()) {
        m_attached   = gameObject() ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
        m_attachedAt = SceneShape::structure();
    }
    return m_attached;
}

Collider::WorldBox BoxCollider::worldBox() const {
    WorldBox         b;
    const Transform* t = transform();
    b.center           = t->TransformPoint(m_center);
    b.rotation         = t->rotation();
    // A mirrored (negative) scale must not give negative extents: size 2 at scale -3 gives |-6| *
    // 0.5 = 3.
    b.halfExtents      = glm::abs(m_size * t->lossyScale()) * 0.5f;
    return b;
}

Rigidbody::~Rigidbody() {
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->Remove(m_rec);
}

void Rigidbody::OnSwitched() {
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->Unpark(*m_rec);
}

Vec3 Rigidbody::velocity() const {
    // While the body is simulated Bullet holds the current velocity; m_velocity answers only when
    // it is out of the world.
    return m_rec && m_rec->inWorld ? FromBt(m_rec->body->getLinearVelocity()) : m_velocity;
}
void Rigidbody::SetVelocity(Vec3 v) {
    m_velocity = v;
    if (m_rec && m_rec->inWorld) {
        m_rec->body->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so a new velocity needs the wake to take effect.
        m_rec->body->activate(true);
    }
}
Vec3 Rigidbody::angularVelocity() const {
    return m_rec && m_rec->inWorld ? FromBt(m_rec->body->getAngularVelocity()) : m_angularVelocity;
}
void Rigidbody::SetAngularVelocity(Vec3 w) {
    m_angularVelocity = w;
    if (m_rec && m_rec->inWorld) {
        m_rec->body->setAngularVelocity(ToBt(w));
        m_rec->body->activate(true);
    }
}
void Rigidbody::Pushed() {
    // Set even without a record, so that a push made before the world knows the body is not lost.
    m_pending = true;
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->ListPushed(*m_rec);
}
void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    Pushed();
    switch (mode) {
    case ForceMode::Force: m_force += f; break;
    // Scaled by the mass at the time of the call: 3 on a mass of 2 adds 6 to m_force, and a later
    // change of mass does not alter it.
    case ForceMode::Acceleration: m_force += f * mass; break;
    case ForceMode::Impulse: m_impulse += f; break;
    case ForceMode::VelocityChange: m_velocityChange += f; break;
    }
}
void Rigidbody::AddTorque(Vec3 t, ForceMode mode) {
    Pushed();
    switch (mode) {
    case ForceMode::Force: m_torque += t; break;
    case ForceMode::Acceleration: m_torque += t * mass; break;
    case ForceMode::Impulse: m_torqueImpulse += t; break;
    case ForceMode::VelocityChange: m_angularChange += t; break;
    }
}
// Moves the transform at once, with no sweep between the old and new place.
void Rigidbody::MovePosition(Vec3 p) { transform()->SetPosition(p); }
void Rigidbody::MoveRotation(Quat q) { transform()->SetRotation(q); }
// A body outside the simulation counts as not sleeping.
bool Rigidbody::IsSleeping() const { return m_rec && m_rec->inWorld && !m_rec->body->isActive(); }
void Rigidbody::WakeUp() {
    if (m_rec && m_rec->inWorld) m_rec->body->activate(true);
}

} // namespace rr
