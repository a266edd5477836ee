#pragma once
// Inside the physics world (engine/physics/): the box maths, the bookkeeping records of colliders and
// bodies, and the Bullet world with its sync, step and contacts (PhysicsWorld::Impl). Only the
// physics sources include it; the files by thing:
//   components.cpp  colliders and rigid bodies (the components)
//   world.cpp       keeping Bullet in step with the scene, the physics step, trigger contacts,
//                   install and the scene listener
//   queries.cpp     ray casts, layer collisions, gravity
//
// How the scene maps onto Bullet
// - A collider that is not part of a dynamic body is a collision object of its own: static when no
//   rigid body owns it, kinematic when one does (kinematic bodies, and triggers that ride on a
//   dynamic body). Its pose is pushed from its transform.
// - A dynamic rigid body is one btRigidBody made of the solid colliders on its object and below it
//   (its one box, or a compound of several). Its pose is written back to its transform after each
//   step.
// - Bullet does the dynamics and the broadphase. Trigger overlaps and ray hits are decided here,
//   exactly, on the boxes: every collider is a box, so an oriented-box test is both exact and cheap,
//   and it does not depend on Bullet's activation states (a kinematic object that moves into a
//   static trigger must be seen whether or not Bullet thinks either of them is awake).
#include "engine/physics/physics.h"

#include "engine/core/log.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_shape.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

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
// Bullet's filter group and mask of an object on `layer` (the pair filter below tests them).
inline int FilterGroup(int layer) { return InLayerRange(layer) ? static_cast<int>(1u << layer) : -1; }
inline int FilterMask(int layer) { return InLayerRange(layer) ? static_cast<int>(Layers().rows[layer]) : -1; }

} // namespace physics_detail
using namespace physics_detail;

// ---- Bookkeeping records and the Bullet world ---------------------------------------------------
enum class ColliderMode : uint8_t { Off, Standalone, InBody };

namespace physics_detail {
// Records side by side in memory: the sync walks every one of them at every physics step, in the
// order they were made, and records scattered over the heap were a cache miss each. Blocks of
// records are kept for the process (a free list of slots; a level has a few hundred at most).
template <size_t Size, size_t Align> class RecordPool {
public:
    static void* Take() {
        Pool& p = Instance();
        if (!p.free) p.Grow();
        Slot* s = p.free;
        p.free  = s->next;
        return s;
    }
    static void Give(void* ptr) {
        Pool& p = Instance();
        auto* s = static_cast<Slot*>(ptr);
        s->next = p.free;
        p.free  = s;
    }

private:
    union alignas(Align) Slot {
        Slot*         next;
        unsigned char bytes[Size];
    };
    struct Pool {
        Slot*                                free = nullptr;
        std::vector<std::unique_ptr<Slot[]>> blocks;
        void                                 Grow() {
                                            constexpr size_t kBlock = 64;
                                            blocks.push_back(std::make_unique<Slot[]>(kBlock));
                                            Slot* b = blocks.back().get();
                                            for (size_t i = kBlock; i-- > 0;) {
                                                b[i].next = free;
                                                free      = &b[i];
            }
        }
    };
    static Pool& Instance() {
        static Pool p;
        return p;
    }
};
} // namespace physics_detail
using namespace physics_detail;

struct PhysicsColliderRec {
    static void* operator new(size_t n) {
        return n == sizeof(PhysicsColliderRec)
                   ? RecordPool<sizeof(PhysicsColliderRec), alignof(PhysicsColliderRec)>::Take()
                   : ::operator new(n);
    }
    static void operator delete(void* p, size_t n) {
        if (n == sizeof(PhysicsColliderRec))
            RecordPool<sizeof(PhysicsColliderRec), alignof(PhysicsColliderRec)>::Give(p);
        else ::operator delete(p);
    }
    Collider*                          collider    = nullptr;
    uint32_t                           id          = 0;
    ColliderMode                       mode        = ColliderMode::Off;
    Rigidbody*                         rigidbody   = nullptr; // attached body as of the last sync
    bool                               trigger     = false;
    bool                               dynamicBody = false; // attached body is dynamic
    std::unique_ptr<btCollisionObject> object;              // when standalone
    std::unique_ptr<btBoxShape>        shape;
    Vec3                               shapeHalf{-1.0f};
    Collider::WorldBox                 box; // as of the last sync
    Obb                                obb;
    Vec3                               localPos{0.0f}; // pose in the body's frame (InBody)
    Quat                               localRot      = QuatIdentity();
    int                                filterLayer   = 0; // layer and matrix version of the
    uint32_t                           filterVersion = 0; // standalone object's filter
    // What the box was worked out from: the transform's world stamp and the box's own centre and
    // size. An unchanged box is not worked out again (most colliders stand still).
    const BoxCollider* boxCollider = nullptr;
    uint64_t           stamp       = 0;
    Vec3               boxCenter{0.0f}, boxSize{0.0f};
    bool               boxChanged = false; // in this sync
    // Found taking no part (disabled, or on an inactive object) and not switched since: off the
    // world's list of colliders to sync until Collider::OnSwitched puts it back (most colliders of
    // a level are the pieces of walls not broken yet).
    bool parked = false;
    // A static collider (no rigid body) as its last sync left it: off the list too, until its
    // transform or a parent's moves (its transform reports moves while `tracking`), one of its
    // settings changes, it is switched, or a rigid body comes onto its object or above it (the
    // trigger volumes of every wall of a level stand still from the load to the end).
    bool settled  = false;
    bool tracking = false;
    bool listed   = false; // in awakeColliders
};

struct PhysicsBodyRec {
    static void* operator new(size_t n) {
        return n == sizeof(PhysicsBodyRec) ? RecordPool<sizeof(PhysicsBodyRec), alignof(PhysicsBodyRec)>::Take()
                                           : ::operator new(n);
    }
    static void operator delete(void* p, size_t n) {
        if (n == sizeof(PhysicsBodyRec)) RecordPool<sizeof(PhysicsBodyRec), alignof(PhysicsBodyRec)>::Give(p);
        else ::operator delete(p);
    }
    Rigidbody*                       rb = nullptr;
    std::unique_ptr<btRigidBody>     body;
    std::unique_ptr<btCompoundShape> compound;        // when it has more than one part (or none)
    btCollisionShape*                shape = nullptr; // the compound, or the one part's box
    std::vector<PhysicsColliderRec*> parts;           // solid colliders (compound children, in order)
    std::vector<PhysicsColliderRec*> attached;        // every collider moving with it, in creation order
    Vec3                             offsetPos{0.0f}; // Bullet's body frame in the rigid body's frame
    Quat                             offsetRot  = QuatIdentity();
    bool                             partsDirty = true;
    bool                             inWorld    = false;
    Vec3                             lastPos{0.0f}; // pose last written to the transform
    Quat                             lastRot = QuatIdentity();
    float                            massSet = -1.0f;
    Vec3                             gravitySet{std::numeric_limits<float>::quiet_NaN()};
    Vec3                             dampingSet{-1.0f};     // drag, angular drag and step they were set for
    bool                             pulled        = false; // its pose was written back after this step
    int                              filterLayer   = 0;     // layer and matrix version of its filter
    uint32_t                         filterVersion = 0;
    uint64_t                         stamp         = 0; // transform's world stamp at the last pose sync
    // Found on an inactive object and not switched since: out of the simulation and off the
    // world's list of bodies to sync until Rigidbody::OnSwitched puts it back.
    bool     parked       = false;
    bool     listedPushed = false; // in the world's list of pushed bodies
    uint32_t order        = 0;     // creation order: the order of every pass over the bodies
};

namespace physics_detail {
// Into a list of records kept in creation order (`key`: a record's id or order).
template <class Rec, class Key> void InsertInOrder(std::vector<Rec*>& list, Rec* r, Key key) {
    list.insert(
        std::lower_bound(list.begin(), list.end(), r, [key](const Rec* x, const Rec* y) { return key(x) < key(y); }),
        r);
}

// Which kind of record a Bullet object stands for.
enum : int { kTagCollider = 1, kTagBody = 2 };

inline PhysicsColliderRec* ColliderOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagCollider ? static_cast<PhysicsColliderRec*>(o->getUserPointer()) : nullptr;
}
inline PhysicsBodyRec* BodyOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody ? static_cast<PhysicsBodyRec*>(o->getUserPointer()) : nullptr;
}

// Broadphase pairs worth keeping: one side must move with a rigid body, not both on the same body,
// and either a trigger is involved or one side is a dynamic body (static and kinematic solids
// never need each other).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto info = [](btBroadphaseProxy* p, Rigidbody*& rb, bool& trigger, bool& dynamic) {
            auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
            if (auto* b = BodyOf(o)) {
                rb = b->rb, trigger = false, dynamic = true;
            } else if (auto* c = ColliderOf(o)) {
                rb = c->rigidbody, trigger = c->trigger, dynamic = false;
            } else {
                rb = nullptr, trigger = false, dynamic = false;
            }
        };
        // Layers that ignore each other (the filter groups and masks hold the layer matrix).
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        Rigidbody *ra, *rb;
        bool       ta, tb, da, db;
        info(p0, ra, ta, da);
        info(p1, rb, tb, db);
        if (!ra && !rb) return false;
        if (ra == rb) return false;
        return ta || tb || da || db;
    }
};

// Bullet's contacts only where something bounces: no narrowphase for triggers or for pairs with no
// dynamic body.
inline void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if ((a->getCollisionFlags() | b->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) return;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Trigger-contact relay: the component behind OnTriggerEnterAsObservable.
class TriggerRelay : public Component {
public:
    Subject<TriggerContact> subject;
};

inline PhysicsWorld*& InstanceSlot() {
    static PhysicsWorld* s = nullptr;
    return s;
}
inline Vec3& GravitySetting() {
    static Vec3 g(0.0f, -9.81f, 0.0f);
    return g;
}
} // namespace physics_detail
using namespace physics_detail;

namespace physics_detail {
// Bullet's world with two passes that do nothing for our bodies left out:
// - the motion prediction at the start of a step runs for every dynamic body, asleep or not; a
//   sleeping body has no velocity (Bullet clears it when the island sleeps), so its prediction
//   is its pose, and nothing reads it before the body wakes: a body woken by a contact gets its
//   pose from the integration of that step, one woken by us is placed with both poses set.
// - the predictive (continuous) contacts predict every awake body once more, only to compare the
//   motion with its CCD threshold; with no threshold set there is nothing to compare.
// The wall pieces asleep on the road are most of the bodies of a level.
// And Bullet's passes over every object of the world (the boxes' refresh, the kinematic state,
// the islands' tags) walk only the objects that are not static, in the world's own order: a
// static object is asleep from the moment it joins (nothing wakes one but a forced activate), so
// its box is never refreshed, and its island tag and companion are the same at every step. The
// wall trigger volumes of a level are nearly all its static objects.
class StepWorld : public btDiscreteDynamicsWorld {
public:
    StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
              btCollisionConfiguration* config);

    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* o) override;
    void removeRigidBody(btRigidBody* body) override;
    void updateAabbs() override;

    // The objects that are not static, in the order of the world's array.
    const std::vector<btCollisionObject*>& Movers() {
        if (!m_moversInOrder) {
            std::sort(m_movers.begin(), m_movers.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
                return a->getWorldArrayIndex() < b->getWorldArrayIndex();
            });
            m_moversInOrder = true;
        }
        return m_movers;
    }

protected:
    void saveKinematicState(btScalar timeStep) override;
    void predictUnconstraintMotion(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
    }
    void createPredictiveContacts(btScalar timeStep) override {
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->getCcdSquareMotionThreshold() != btScalar(0))
                createPredictiveContactsInternal(&body, 1, timeStep);
            else body->setHitFraction(1.0f);
        }
    }

private:
    void                            Forget(btCollisionObject* o);
    std::vector<btCollisionObject*> m_movers;
    bool                            m_moversInOrder = true; // a removal moves the world's last object
};

// Bullet's island bookkeeping over the world's movers alone (the same tags, in the same order).
class StepIslands : public btSimulationIslandManager {
public:
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        int index = 0;
        for (btCollisionObject* o : static_cast<StepWorld*>(world)->Movers()) {
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(btScalar(1.));
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }
    void storeIslandActivationState(btCollisionWorld* world) override {
        int index = 0;
        for (btCollisionObject* o : static_cast<StepWorld*>(world)->Movers()) {
            if (!o->isStaticOrKinematicObject()) {
                o->setIslandTag(getUnionFind().find(index));
                getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
                o->setCompanionId(-1);
                ++index;
            } else {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
            }
        }
    }
};

inline StepWorld::StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                            btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // (The world frees its island manager as it made it: destructor, then btAlignedFree.)
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = new (btAlignedAlloc(sizeof(StepIslands), 16)) StepIslands();
    m_movers.reserve(256);
}

inline void StepWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    if (!o->isStaticObject()) {
        m_movers.push_back(o); // (the last in the world's array)
        return;
    }
    // What the island passes give a static object at every step.
    o->setIslandTag(-1);
    o->setCompanionId(-2);
    o->setHitFraction(btScalar(1.));
}

inline void StepWorld::Forget(btCollisionObject* o) {
    if (!o->isStaticObject()) std::erase(m_movers, o);
    m_moversInOrder = false;
}

inline void StepWorld::removeCollisionObject(btCollisionObject* o) {
    if (btRigidBody* body = btRigidBody::upcast(o)) return removeRigidBody(body);
    Forget(o);
    btCollisionWorld::removeCollisionObject(o);
}

inline void StepWorld::removeRigidBody(btRigidBody* body) {
    Forget(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

inline void StepWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
    for (btCollisionObject* o : Movers())
        if (o->isActive()) updateSingleAabb(o);
}

inline void StepWorld::saveKinematicState(btScalar timeStep) {
    for (btCollisionObject* o : Movers()) {
        btRigidBody* body = btRigidBody::upcast(o);
        if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

// Bullet's trees of boxes (one for what moved lately, one for what stands still) grow one
// insertion at a time, and boxes inserted in order along a line (a level's walls, from the start
// to the finish line) make a tree about as deep as the line is long: every box that moved walked
// a good part of it at every step, and every insertion more of it at the load. Each tree is built
// again from scratch (top-down) whenever it has doubled since it was last built.
class StepBroadphase : public btDbvtBroadphase {
public:
    // Bullet also re-inserts 1 % of the still boxes at every step for a while after anything came
    // to rest, a cost that grows with the level; one a step, as for the moving ones, is enough
    // between the rebuilds.
    StepBroadphase() { m_fupdates = 0; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int group, int mask, btDispatcher* dispatcher) override {
        btBroadphaseProxy* p =
            btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
        Rebuild(0);
        return p;
    }
    void calculateOverlappingPairs(btDispatcher* dispatcher) override {
        btDbvtBroadphase::calculateOverlappingPairs(dispatcher); // (moves what stood still to set 1)
        Rebuild(1);
    }

private:
    void Rebuild(int set) {
        btDbvt& tree = m_sets[set];
        if (tree.m_leaves < m_built[set]) m_built[set] = tree.m_leaves;
        if (tree.m_leaves < 2 * m_built[set] + 64) return;
        tree.optimizeTopDown(8); // (Bullet's default finishes groups of 128 bottom-up: a cube of 128 a group)
        m_built[set] = tree.m_leaves;
    }
    int m_built[2] = {0, 0}; // leaves at the last build (or fewest since)
};

// Pools for contact manifolds and collision algorithms. Bullet's default of 4096 of each is
// megabytes written through at every world's start; a level has a few hundred contacts at most,
// and past the pool Bullet still works (it allocates).
inline btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}

// The configuration (the pools and the collision algorithms' table) is the same for every world
// and comes back whole when a world goes (its objects leave first, which frees every pair, its
// algorithm and its manifold), so the worlds of a process share one instead of each writing
// through a megabyte of fresh pools at its start.
inline btDefaultCollisionConfiguration& SharedConfig() {
    static btDefaultCollisionConfiguration config{PoolSizes()};
    return config;
}
} // namespace physics_detail
using namespace physics_detail;

struct PhysicsWorld::Impl {
    PairFilter                          filter; // outlives the broadphase that calls it
    btDefaultCollisionConfiguration&    config = SharedConfig();
    btCollisionDispatcher               dispatcher{&config};
    StepBroadphase                      broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld                           world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<PhysicsColliderRec>> colliders;
    std::vector<std::unique_ptr<PhysicsBodyRec>>     bodies;
    // The bodies in the simulation (inWorld), in creation order: what a step reads back and asks
    // to sleep. Entered where a body joins (PlaceBody), left where it leaves
    // (RemoveBodyFromWorld): a level's pieces of walls not broken yet never join, and a pass
    // over all of them at every step was a cost that grew with the level.
    std::vector<PhysicsBodyRec*> simulated;
    // The records a sync looks at: all but the parked ones, in creation order (ids, orders), so
    // that a sync makes the same calls into Bullet in the same order as a walk over every record
    // would (a parked record's sync does nothing). A record is parked by the sync that finds it
    // taking no part and comes back when the scene tells its component of a switch (OnSwitched:
    // enabled, active in the hierarchy, destroyed), the only ways it can take part again.
    std::vector<PhysicsColliderRec*> awakeColliders;
    std::vector<PhysicsBodyRec*>     awakeBodies;
    // Parked and settled colliders that take part again: into awakeColliders, in order, at the
    // start of the next sync (many at once when something moves a parent of many).
    std::vector<PhysicsColliderRec*> woken;
    uint32_t                         layersSeen = 0; // the layer matrix's version the settled ones have

    // Back onto the list at the next sync: a parked or settled collider that may take part again
    // or change.
    void Wake(PhysicsColliderRec& r) {
        if (!r.parked && !r.settled) return;
        r.parked = r.settled = false;
        if (!r.listed) woken.push_back(&r);
    }
    void MergeWoken() {
        if (woken.empty()) return;
        auto byId = [](const PhysicsColliderRec* x, const PhysicsColliderRec* y) { return x->id < y->id; };
        std::sort(woken.begin(), woken.end(), byId);
        for (PhysicsColliderRec* r : woken) r->listed = true;
        const size_t n = awakeColliders.size();
        awakeColliders.insert(awakeColliders.end(), woken.begin(), woken.end());
        std::inplace_merge(awakeColliders.begin(), awakeColliders.begin() + static_cast<std::ptrdiff_t>(n),
                           awakeColliders.end(), byId);
        woken.clear();
    }
    // A transform that carries settled colliders moved (Transform::ReportMoves).
    static void OnTransformMoved(Transform& t);
    void Unpark(PhysicsBodyRec& b) {
        if (!b.parked) return;
        b.parked = false;
        InsertInOrder(awakeBodies, &b, [](const PhysicsBodyRec* x) { return x->order; });
    }
    // After a scene's records went: the lists again from the records that are left.
    void ListAwake() {
        awakeColliders.clear();
        awakeBodies.clear();
        woken.clear();
        for (auto& r : colliders) {
            r->listed = !r->parked && !r->settled;
            if (r->listed) awakeColliders.push_back(r.get());
        }
        for (auto& b : bodies)
            if (!b->parked) awakeBodies.push_back(b.get());
    }
    void Simulate(PhysicsBodyRec& b) {
        InsertInOrder(simulated, &b, [](const PhysicsBodyRec* x) { return x->order; });
    }
    void Unsimulate(PhysicsBodyRec& b) {
        std::erase(simulated, &b);
        b.pulled = false; // (read by the riders of a body only while it is in the simulation)
    }

    uint32_t nextId   = 1;
    bool     dirty    = false;              // something joined or left since the last sync
    int      bodiesIn = 0, collidersOn = 0; // in the simulation, taking part
    // Standalone colliders on dynamic bodies (triggers), in creation order: they follow their
    // body after each step.
    std::vector<PhysicsColliderRec*> riders;
    // Bodies given a force, torque or velocity change since the last step: the step applies
    // these and no others (most bodies are never pushed after their burst).
    std::vector<PhysicsBodyRec*> pushed;
    void                         ListPushed(PhysicsBodyRec& b) {
                                if (b.listedPushed) return;
        b.listedPushed = true;
                                pushed.push_back(&b);
    }
    float lastDt = 0.02f;

    // Trigger overlaps: keys of the pairs that overlapped after the previous step, sorted.
    struct Contact {
        uint64_t            key;
        PhysicsColliderRec* a;
        PhysicsColliderRec* b;
        bool                operator<(const Contact& o) const { return key < o.key; }
    };
    std::vector<uint64_t>            previous;
    std::vector<Contact>             current;
    std::vector<Contact>             entered;
    std::vector<PhysicsColliderRec*> scratchA, scratchB;
    // Shapes a compound may still point at; freed at the end of the sync that rebuilds it.
    std::vector<std::unique_ptr<btBoxShape>> retired;

    Impl() {
        world.setGravity(ToBt(GravitySetting()));
        world.setForceUpdateAllAabbs(false); // static boxes are updated when they move, not every step
        // The contact solver stops iterating once an iteration changes the contacts' velocities
        // by less than a hundredth of a unit per second all told (the sum of the squares under
        // 1e-4), instead of always running its ten: a box resting on the road settles in a few,
        // and the wall pieces were half of every step's cost.
        world.getSolverInfo().m_leastSquaresResidualThreshold = 1e-4f;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        dispatcher.setNearCallback(&NearCallback);
        colliders.reserve(256);
        bodies.reserve(256);
        simulated.reserve(256);
        woken.reserve(256);
        awakeColliders.reserve(256);
        awakeBodies.reserve(256);
        previous.reserve(256);
        current.reserve(256);
        entered.reserve(64);
        pushed.reserve(64);
        scratchA.reserve(16);
        scratchB.reserve(16);
    }
    ~Impl() {
        for (auto& r : colliders) RemoveFromWorld(*r);
        for (auto& b : bodies) RemoveBodyFromWorld(*b);
    }

    // ---- Records
    PhysicsColliderRec* Add(Collider* c) {
        auto rec         = std::make_unique<PhysicsColliderRec>();
        rec->collider    = c;
        rec->boxCollider = dynamic_cast<const BoxCollider*>(c);
        rec->id          = nextId++;
        c->m_rec         = rec.get();
        awakeColliders.push_back(rec.get()); // the newest id
        rec->listed = true;
        colliders.push_back(std::move(rec));
        dirty = true;
        return colliders.back().get();
    }
    PhysicsBodyRec* Add(Rigidbody* rb) {
        auto rec   = std::make_unique<PhysicsBodyRec>();
        rec->rb    = rb;
        rec->order = nextId++;
        rb->m_rec  = rec.get();
        if (rb->m_pending) ListPushed(*rec); // pushed before the world knew it
        awakeBodies.push_back(rec.get());    // the newest order
        bodies.push_back(std::move(rec));
        dirty = true;
        return bodies.back().get();
    }
    void Remove(PhysicsColliderRec* rec) {
        if (rec->listed) std::erase(awakeColliders, rec);
        else if (!rec->parked && !rec->settled) std::erase(woken, rec);
        Unhook(*rec);
        // (Both record lists are in creation order: the record is found by its id.)
        auto it = std::lower_bound(colliders.begin(), colliders.end(), rec->id,
                                   [](const auto& p, uint32_t id) { return p->id < id; });
        if (it != colliders.end() && it->get() == rec) colliders.erase(it);
        dirty = true;
    }
    void Remove(PhysicsBodyRec* rec) {
        Unhook(*rec);
        if (!rec->parked) std::erase(awakeBodies, rec);
        auto it = std::lower_bound(bodies.begin(), bodies.end(), rec->order,
                                   [](const auto& p, uint32_t order) { return p->order < order; });
        if (it != bodies.end() && it->get() == rec) bodies.erase(it);
        dirty = true;
    }
    // Everything of a scene that goes, in one pass over each list: removing them one by one
    // would look each up in the list, the cost growing with the square of a level's walls. The
    // records go in the same order as one by one (from the back).
    void RemoveScene(const Scene* s) {
        for (size_t i = colliders.size(); i-- > 0;)
            if (colliders[i]->collider->gameObject()->scene() == s) Unhook(*colliders[i]), colliders[i].reset();
        colliders.erase(std::remove(colliders.begin(), colliders.end(), nullptr), colliders.end());
        for (size_t i = bodies.size(); i-- > 0;)
            if (bodies[i]->rb->gameObject()->scene() == s) Unhook(*bodies[i]), bodies[i].reset();
        bodies.erase(std::remove(bodies.begin(), bodies.end(), nullptr), bodies.end());
        ListAwake();
        previous.clear();
        dirty = true;
    }
    // Out of the world and of every list but the world's own record list.
    void Unhook(PhysicsColliderRec& rec) {
        Detach(rec);
        if (rec.shape) retired.push_back(std::move(rec.shape));
        rec.collider->m_rec = nullptr;
    }
    void Unhook(PhysicsBodyRec& rec) {
        // Its colliders go back to being on their own until the next sync finds their new owner.
        while (!rec.attached.empty()) Detach(*rec.attached.front());
        RemoveBodyFromWorld(rec);
        rec.rb->m_rec = nullptr;
        if (rec.listedPushed) pushed.erase(std::remove(pushed.begin(), pushed.end(), &rec), pushed.end());
    }

    void RemoveFromWorld(PhysicsColliderRec& r) {
        if (r.object && r.object->getBroadphaseHandle()) world.removeCollisionObject(r.object.get());
    }
    void RemoveBodyFromWorld(PhysicsBodyRec& b) {
        if (b.inWorld) {
            // Keep what the body was doing for when it comes back.
            b.rb->m_velocity        = FromBt(b.body->getLinearVelocity());
            b.rb->m_angularVelocity = FromBt(b.body->getAngularVelocity());
            world.removeRigidBody(b.body.get());
            b.inWorld = false;
            Unsimulate(b);
            --bodiesIn;
        }
    }

    // Into the world with the filter of its layer.
    void AddBody(PhysicsBodyRec& b) {
        b.filterLayer   = b.rb->gameObject()->layer();
        b.filterVersion = Layers().version;
        world.addRigidBody(b.body.get(), FilterGroup(b.filterLayer), FilterMask(b.filterLayer));
    }
    void AddStandalone(PhysicsColliderRec& r) {
        r.filterLayer   = r.collider->gameObject()->layer();
        r.filterVersion = Layers().version;
        world.addCollisionObject(r.object.get(), FilterGroup(r.filterLayer), FilterMask(r.filterLayer));
    }
    // A new layer or matrix: out and in again, so the broadphase finds its pairs anew.
    void RefreshFilter(PhysicsBodyRec& b) {
        if (b.filterVersion == Layers().version && b.filterLayer == b.rb->gameObject()->layer()) return;
        world.removeRigidBody(b.body.get());
        AddBody(b);
    }
    void RefreshFilter(PhysicsColliderRec& r) {
        if (r.filterVersion == Layers().version && r.filterLayer == r.collider->gameObject()->layer()) return;
        world.removeCollisionObject(r.object.get());
        AddStandalone(r);
    }

    // Takes a collider out of whatever it was part of.
    void Detach(PhysicsColliderRec& r) {
        if (r.mode == ColliderMode::Standalone) RemoveFromWorld(r);
        if (r.mode == ColliderMode::InBody && r.rigidbody && r.rigidbody->m_rec) {
            auto& parts = r.rigidbody->m_rec->parts;
            parts.erase(std::remove(parts.begin(), parts.end(), &r), parts.end());
            r.rigidbody->m_rec->partsDirty = true;
        }
        if (r.mode != ColliderMode::Off) --collidersOn;
        if (r.mode == ColliderMode::Standalone && r.dynamicBody) std::erase(riders, &r);
        if (r.tracking) r.collider->transform()->UntrackMoves(), r.tracking = false;
        if (r.rigidbody && r.rigidbody->m_rec) std::erase(r.rigidbody->m_rec->attached, &r);
        r.mode        = ColliderMode::Off;
        r.rigidbody   = nullptr;
        r.dynamicBody = false;
    }

    // Works the collider's world box out again if its transform (or a parent's) was touched or
    // its centre or size changed since, or when `force`d; says whether it did.
    static bool RefreshBox(PhysicsColliderRec& r, bool force) {
        const uint64_t     stamp = r.collider->transform()->worldStamp();
        const BoxCollider* bc    = r.boxCollider;
        if (!force && stamp == r.stamp && (!bc || (bc->center() == r.boxCenter && bc->size() == r.boxSize)))
            return false;
        r.stamp = stamp;
        if (bc) r.boxCenter = bc->center(), r.boxSize = bc->size();
        r.box = r.collider->worldBox();
        r.obb = MakeObb(r.box);
        return true;
    }

    void Sync();
    void SyncCollider(PhysicsColliderRec& r);
    void Settle(PhysicsColliderRec& r);
    void JoinInBulk();
    // A sync of this many records or more is a bulk one: its new static colliders join at its end.
    static constexpr size_t          kBulk = 256;
    bool                             bulk  = false;
    std::vector<PhysicsColliderRec*> joining;
    void SyncBody(PhysicsBodyRec& b);
    void PlaceBody(PhysicsBodyRec& b, uint64_t stamp);
    void RebuildShape(PhysicsBodyRec& b);
    void EnsureShape(PhysicsColliderRec& r);
    void PushStandalone(PhysicsColliderRec& r, bool force);
    void Step(float dt);
    void FindContacts();
    void Deliver();
    int Ray(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, std::vector<RaycastHit>* all, RaycastHit* nearest);
};

} // namespace rr
