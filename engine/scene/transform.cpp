/*
 * Keeps a tree of local poses and derives world poses from it on demand. Setters write the local
 * pose and call Touch(), which takes a new stamp from the shared clock; the cached world getters
 * recompute when worldStamp(), the newest stamp up the parent chain, differs from the one they
 * were filled at. Relinking must also carry the tracked counts from the old parents to the new
 * ones, since ReportMoves() skips branches by them.
 */
#include "engine/scene/transform.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/scene_shape.h"

#include <algorithm>

namespace rr {

// Keeps the local pose, so the world pose changes when the old parent had a pose of its own.
void Transform::DetachFromParent() {
    if (!m_parent) return;
    Unlink();
    m_owner->UpdateActiveInHierarchy();
}

void Transform::Unlink() {
    Transform* old      = m_parent;
    auto&      siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // Must run while m_parent is still set: AddTrackedAbove() starts its walk there.
    if (m_trackedBelow) AddTrackedAbove(-static_cast<int64_t>(m_trackedBelow));
    m_parent = nullptr;
    Touch();
    old->Renew(m_stamp); // the old parent's subtree lost a child
    SceneShape::StructureChanged();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) return;
    // Read before unlinking, because these getters go through the current parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (m_parent) Unlink();
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    if (m_trackedBelow) AddTrackedAbove(m_trackedBelow);
    Touch();
    SceneShape::StructureChanged();
    m_owner->UpdateActiveInHierarchy();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        // Divides per axis: world scale 2 under a parent scale of 4 gives local 0.5. A zero parent
        // axis cannot be divided out, so the world value is stored as it is.
        Vec3 ps = parent ? parent->lossyScale() : Vec3(1.0f);
        m_localScale =
            Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
        Touch();
    }
}

namespace {
std::vector<Transform::MoveHandler>& MoveHandlers() {
    static std::vector<Transform::MoveHandler> handlers;
    return handlers;
}
} // namespace

void Transform::AddMoveHandler(MoveHandler handler) {
    auto& handlers = MoveHandlers();
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(handler);
}

void Transform::AddTrackedAbove(int64_t n) const {
    // The sum is signed 64-bit, so a negative n subtracts: 5 with n = -2 becomes 3.
    for (Transform* p = m_parent; p; p = p->m_parent) p->m_trackedBelow = static_cast<uint32_t>(p->m_trackedBelow + n);
}

void Transform::TrackMoves() {
    // Parents count tracked transforms, not calls, so only the first TrackMoves() changes them.
    if (m_tracks++ > 0) return;
    ++m_trackedBelow;
    AddTrackedAbove(1);
}

void Transform::UntrackMoves() {
    // A surplus call stops at the zero test, before the decrement could wrap the unsigned count.
    if (m_tracks == 0 || --m_tracks > 0) return;
    --m_trackedBelow;
    AddTrackedAbove(-1);
}

void Transform::ReportMoves() {
    if (!m_trackedBelow) return;
    if (m_tracks)
        for (MoveHandler h : MoveHandlers()) h(*this);
    // (A handler only takes note: it neither moves nor re-parents anything.)
    for (Transform* c : m_children)
        if (c->m_trackedBelow) c->ReportMoves();
}

Transform* Transform::Find(std::string_view childName) const {
    for (Transform* c : m_children)
        if (c->gameObject()->name() == childName) return c;
    return nullptr;
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = glm::translate(Mat4(1.0f), m_localPosition) * glm::mat4_cast(m_localRotation) *
                 glm::scale(Mat4(1.0f), m_localScale);
    return m_parent ? m_parent->localToWorldMatrix() * local : local;
}

Vec3 Transform::position() const {
    if (!m_parent) return m_localPosition;
    // The constructor's Touch() makes stamps start at 1, so a cache mark of 0 forces the first
    // computation. Re-parenting takes a fresh stamp too, so an older parent chain cannot match a
    // stale mark.
    const uint64_t stamp = worldStamp();
    if (stamp != m_positionAt) {
        m_position   = m_parent->TransformPoint(m_localPosition);
        m_positionAt = stamp;
    }
    return m_position;
}

Quat Transform::rotation() const {
    if (!m_parent) return m_localRotation;
    const uint64_t stamp = worldStamp();
    if (stamp != m_rotationAt) {
        m_rotation   = m_parent->rotation() * m_localRotation;
        m_rotationAt = stamp;
    }
    return m_rotation;
}

Vec3 Transform::lossyScale() const {
    if (!m_parent) return m_localScale;
    const uint64_t stamp = worldStamp();
    if (stamp != m_scaleAt) {
        // A per-axis product that ignores rotation between the levels.
        m_scale   = m_parent->lossyScale() * m_localScale;
        m_scaleAt = stamp;
    }
    return m_scale;
}

Vec3 Transform::TransformPoint(Vec3 p) const {
    Vec3 local = m_localRotation * (m_localScale * p) + m_localPosition;
    return m_parent ? m_parent->TransformPoint(local) : local;
}

Vec3 Transform::InverseTransformPoint(Vec3 w) const {
    // Undoes the outermost parent first, then this level in reverse order: unrotated at 10 with
    // scale 2, world 14 becomes 2. A zero scale axis yields 0.
    Vec3 inParent = m_parent ? m_parent->InverseTransformPoint(w) : w;
    Vec3 v        = glm::inverse(m_localRotation) * (inParent - m_localPosition);
    return Vec3(m_localScale.x != 0 ? v.x / m_localScale.x : 0.0f, m_localScale.y != 0 ? v.y / m_localScale.y : 0.0f,
                m_localScale.z != 0 ? v.z / m_localScale.z : 0.0f);
}

void Transform::SetPosition(Vec3 world) {
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(world) : world;
    Touch();
}

void Transform::SetRotation(Quat world) {
    m_localRotation = m_parent ? glm::inverse(m_parent->rotation()) * world : world;
    Touch();
}

} // namespace rr
