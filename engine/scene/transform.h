#pragma once
// Transform: where a scene object is, relative to its parent. Children are kept in index order.
#include "engine/core/math.h"
#include "engine/scene/ref.h"

#include <string_view>
#include <vector>

namespace rr {

class SceneObject;

class Transform : public Object {
public:
    explicit Transform(SceneObject* owner) : m_owner(owner) {}

    // ---- Hierarchy
    SceneObject*  gameObject() const { return m_owner; }
    Transform*    parent() const { return m_parent; }
    // Re-parents; with worldPositionStays the world pose is kept, else the local pose.
    void          SetParent(Transform* parent, bool worldPositionStays = true);
    int           childCount() const { return static_cast<int>(m_children.size()); }
    Transform*    GetChild(int index) const { return m_children[static_cast<size_t>(index)]; }
    const std::vector<Transform*>& children() const { return m_children; }
    Transform*    Find(std::string_view childName) const; // a direct child by name

    // ---- Local pose
    Vec3 localPosition() const { return m_localPosition; }
    Quat localRotation() const { return m_localRotation; }
    Vec3 localScale() const { return m_localScale; }
    Vec3 localEulerAngles() const { return EulerFromQuat(m_localRotation); }
    void SetLocalPosition(Vec3 p) { m_localPosition = p; }
    void SetLocalRotation(Quat q) { m_localRotation = q; }
    void SetLocalScale(Vec3 s) { m_localScale = s; }
    void SetLocalEulerAngles(Vec3 degrees) { m_localRotation = QuatFromEuler(degrees); }

    // ---- World pose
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

private:
    friend class SceneObject;
    friend class Scene;
    void DetachFromParent();

    SceneObject*            m_owner;
    Transform*              m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3                    m_localPosition{0.0f};
    Quat                    m_localRotation = QuatIdentity();
    Vec3                    m_localScale{1.0f};
};

} // namespace rr
