#pragma once
// The physics' box maths (engine/physics/world_impl.h): oriented boxes, their overlap and where a
// ray enters one, conversions to and from Bullet's types, Bullet boxes of the size asked for, and
// the layer collision matrix.
#include "engine/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace rr {

// ---- Boxes -------------------------------------------------------------------------------------
namespace physics_detail {

struct Obb {
    Vec3 c{0.0f};                        // centre
    Vec3 u[3] = {kRight, kUp, kForward}; // unit axes
    Vec3 e{0.0f};                        // half extents along the axes
};

inline Obb MakeObb(const Collider::WorldBox& b) {
    Obb o;
    o.c    = b.center;
    o.u[0] = b.rotation * kRight;
    o.u[1] = b.rotation * kUp;
    o.u[2] = b.rotation * kForward;
    o.e    = b.halfExtents;
    return o;
}

// Separating-axis test of two oriented boxes (the 15 axes). Touching faces do not count as overlap.
inline bool Overlap(const Obb& a, const Obb& b) {
    constexpr float kEps = 1e-6f;
    float           R[3][3], AbsR[3][3], AbsRe[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j]     = glm::dot(a.u[i], b.u[j]);
            AbsR[i][j]  = std::fabs(R[i][j]);
            AbsRe[i][j] = AbsR[i][j] + kEps; // parallel edges make the cross axes degenerate
        }
    const Vec3  d    = b.c - a.c;
    const float t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
    float       ra, rb;
    for (int i = 0; i < 3; ++i) {
        ra = a.e[i];
        rb = b.e[0] * AbsR[i][0] + b.e[1] * AbsR[i][1] + b.e[2] * AbsR[i][2];
        if (std::fabs(t[i]) >= ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        ra = a.e[0] * AbsR[0][j] + a.e[1] * AbsR[1][j] + a.e[2] * AbsR[2][j];
        rb = b.e[j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >= ra + rb) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            ra = a.e[i1] * AbsRe[i2][j] + a.e[i2] * AbsRe[i1][j];
            rb = b.e[j1] * AbsRe[i][j2] + b.e[j2] * AbsRe[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) >= ra + rb) return false;
        }
    }
    return true;
}

// Where a ray (unit direction) enters a box, within [0, maxT]. A ray that starts inside gives no hit.
inline bool RayEnter(const Obb& box, Vec3 origin, Vec3 dir, float maxT, float& tHit, Vec3& normal) {
    const Vec3 p     = origin - box.c;
    float      tNear = -std::numeric_limits<float>::infinity();
    float      tFar  = std::numeric_limits<float>::infinity();
    int        axis  = -1;
    float      sign  = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float o = glm::dot(p, box.u[i]);
        const float v = glm::dot(dir, box.u[i]);
        if (std::fabs(v) < 1e-12f) {
            if (o <= -box.e[i] || o >= box.e[i]) return false; // parallel and outside the slab
            continue;
        }
        float t0 = (-box.e[i] - o) / v, t1 = (box.e[i] - o) / v;
        float s = -1.0f; // entering through the negative face
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1.0f;
        }
        if (t0 > tNear) {
            tNear = t0;
            axis  = i;
            sign  = s;
        }
        tFar = std::min(tFar, t1);
        if (tNear > tFar) return false;
    }
    if (axis < 0 || tNear < 0.0f || tNear > maxT) return false; // inside, behind or out of reach
    tHit   = tNear;
    normal = box.u[axis] * sign;
    return true;
}

inline btVector3    ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3         FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat         FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform  ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

inline bool SamePose(Vec3 p0, Quat q0, Vec3 p1, Quat q1) {
    // Equal rotations first: the dot of a unit quaternion with itself may round to just below the
    // threshold, and an unmoved body must never count as moved (that wakes it at every step).
    return SqrMagnitude(p0 - p1) < 1e-10f && (q0 == q1 || std::fabs(glm::dot(q0, q1)) > 1.0f - 1e-7f);
}

// Bullet boxes keep their margin inside the half extents; small boxes get a smaller margin so that
// the box stays the size it was asked to be.
inline std::unique_ptr<btBoxShape> MakeBox(Vec3 halfExtents) {
    const float m   = std::min(0.04f, 0.25f * std::min({halfExtents.x, halfExtents.y, halfExtents.z}));
    auto        box = std::make_unique<btBoxShape>(ToBt(halfExtents));
    box->setMargin(m); // keeps the outer size
    return box;
}

constexpr float kMinHalfExtent = 1e-4f;
constexpr float kRayCap        = 10000.0f;

// The layer collision matrix: bit b of row a says layers a and b collide. A change bumps the
// version, so that every object takes its new filter at the next sync.
struct LayerMatrix {
    uint32_t rows[32];
    uint32_t version = 1;
    LayerMatrix() { std::fill(std::begin(rows), std::end(rows), ~0u); }
};
inline LayerMatrix& Layers() {
    static LayerMatrix m;
    return m;
}
inline bool InLayerRange(int layer) { return layer >= 0 && layer < 32; }
// Bullet's filter group and mask of an object on `layer` (the pair filter of world_impl.h tests them).
inline int FilterGroup(int layer) { return InLayerRange(layer) ? static_cast<int>(1u << layer) : -1; }
inline int FilterMask(int layer) { return InLayerRange(layer) ? static_cast<int>(Layers().rows[layer]) : -1; }

} // namespace physics_detail
using namespace physics_detail;

} // namespace rr
