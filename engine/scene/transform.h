#pragma once
// Transform: where a scene object is, relative to its parent. Children are kept in index order.
#include "engine/core/math.h"
#include "engine/scene/ref.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace rr {

class SceneObject;

class Transform : public Object {
public:
    explicit Transform(SceneObject* owner) : m_owner(owner) { Touch(); }

    // ---- Hierarchy
    SceneObject* gameObject() const { return m_owner; }
    Transform*   parent() const { return m_parent; }
    // Re-parents; with worldPositionStays the world pose is kept, else the local pose.
    void                           SetParent(Transform* parent, bool worldPositionStays = true);
    int                            childCount() const { return static_cast<int>(m_children.size()); }
    Transform*                     GetChild(int index) const { return m_children[static_cast<size_t>(index)]; }
    const std::vector<Transform*>& children() const { return m_children; }
    Transform*                     Find(std::string_view childName) const; // a direct child by name

    // ---- Local pose
    Vec3 localPosition() const { return m_localPosition; }
    Quat localRotation() const { return m_localRotation; }
    Vec3 localScale() const { return m_localScale; }
    Vec3 localEulerAngles() const { return EulerFromQuat(m_localRotation); }
    void SetLocalPosition(Vec3 p) { m_localPosition = p, Touch(); }
    void SetLocalRotation(Quat q) { m_localRotation = q, Touch(); }
    void SetLocalScale(Vec3 s) { m_localScale = s, Touch(); }
    void SetLocalEulerAngles(Vec3 degrees) { m_localRotation = QuatFromEuler(degrees), Touch(); }

    // ---- World pose (position, rotation and scale are kept until this transform or a parent
    // changes: labels, cameras and the physics ask them of things that stand still many times a
    // frame)
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
    void SetPosition(Vec3 world);
    void SetRotation(Quat world);
    void SetEulerAngles(Vec3 degrees) { SetRotation(QuatFromEuler(degrees)); }
    Mat4 localToWorldMatrix() const;

    // ---- Axes and conversions (world space)
    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }
    Vec3 TransformDirection(Vec3 localDir) const { return rotation() * localDir; }
    Vec3 TransformPoint(Vec3 localPoint) const;
    Vec3 InverseTransformPoint(Vec3 worldPoint) const;
    void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }

    // ---- Change stamps
    // A number from one clock shared by every transform, renewed whenever this transform's local
    // pose or scale is set or its parent changes. worldStamp() is the newest over this transform
    // and its parents: the same value as before means the world pose has not been touched since
    // (the physics sync skips the colliders that did not move).
    uint64_t localStamp() const { return m_stamp; }
    uint64_t worldStamp() const {
        uint64_t s = m_stamp;
        for (const Transform* p = m_parent; p; p = p->m_parent) s = p->m_stamp > s ? p->m_stamp : s;
        return s;
    }
    // The newest stamp of this transform and everything below it, renewed too when a child comes
    // or goes or TouchTree() is called: the same value as before means nothing in the subtree
    // was touched since (the interface's layout pass skips such subtrees).
    uint64_t treeStamp() const { return m_treeStamp; }
    // Renews treeStamp() here and above without touching the pose: for what hangs off a
    // transform and shapes its subtree (an interface element's rectangle).
    void TouchTree() { Renew(++s_clock); }

    // ---- Move reports
    // For an engine system that keeps something of its own in step with the world poses of some
    // transforms and cannot ask each of them at every step whether it moved (the physics, for the
    // colliders that stand still). It tracks those transforms; every change of a tracked
    // transform's world pose (a setter of it or of a parent, a new parent) calls each handler with
    // that transform, sometimes more than once for one change. Tracking is counted (one
    // UntrackMoves for each TrackMoves); a subtree with nothing tracked in it pays one test a setter.
    using MoveHandler = void (*)(Transform& moved);
    static void AddMoveHandler(MoveHandler handler); // once per handler; a second add is ignored
    void        TrackMoves();
    void        UntrackMoves();
    bool        tracked() const { return m_tracks > 0; }
    // Calls the handlers for every tracked transform here and below, as a move of this one would.
    void ReportMoves();

private:
    friend class SceneObject;
    friend class Scene;
    void DetachFromParent();
    void Unlink(); // from the parent's children, nothing else worked out again
    void Touch() {
        m_stamp = ++s_clock;
        Renew(m_stamp);
        if (m_trackedBelow) ReportMoves();
    }
    void AddTrackedAbove(int64_t n) const; // to the counts of the parents, all the way up
    void Renew(uint64_t stamp) {
        for (Transform* t = this; t; t = t->m_parent) t->m_treeStamp = stamp;
    }

    SceneObject*            m_owner;
    Transform*              m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3                    m_localPosition{0.0f};
    Quat                    m_localRotation = QuatIdentity();
    Vec3                    m_localScale{1.0f};
    uint64_t                m_stamp        = 0;
    uint64_t                m_treeStamp    = 0;
    uint32_t                m_tracks       = 0; // TrackMoves less UntrackMoves
    uint32_t                m_trackedBelow = 0; // tracked transforms here and below
    mutable uint64_t        m_positionAt = 0, m_rotationAt = 0,
                     m_scaleAt = 0; // worldStamp() the three below were worked out at
    mutable Vec3           m_position{0.0f};
    mutable Quat           m_rotation = QuatIdentity();
    mutable Vec3           m_scale{1.0f};
    static inline uint64_t s_clock = 0;
};

} // namespace rr
