// The physics world: scene colliders and rigid bodies mirrored into Bullet.
//
// Contents
//   1. Boxes: world boxes, box-box overlap, ray-box entry
//   2. Bookkeeping records and the Bullet world
//   3. Colliders and rigid bodies (the components)
//   4. Keeping Bullet in step with the scene (sync)
//   5. The physics step: push, step, pull, trigger contacts
//   6. Ray casts
//   7. Install, scene listener, trigger streams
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

#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace rr {

// ---- 1. Boxes -------------------------------------------------------------------------------------
namespace {

struct Obb {
    Vec3 c{0.0f};                                   // centre
    Vec3 u[3] = {kRight, kUp, kForward};            // unit axes
    Vec3 e{0.0f};                                   // half extents along the axes
};

Obb MakeObb(const Collider::WorldBox& b) {
    Obb o;
    o.c    = b.center;
    o.u[0] = b.rotation * kRight;
    o.u[1] = b.rotation * kUp;
    o.u[2] = b.rotation * kForward;
    o.e    = b.halfExtents;
    return o;
}

// Separating-axis test of two oriented boxes (the 15 axes). Touching faces do not count as overlap.
bool Overlap(const Obb& a, const Obb& b) {
    constexpr float kEps = 1e-6f;
    float           R[3][3], AbsR[3][3], AbsRe[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j]     = glm::dot(a.u[i], b.u[j]);
            AbsR[i][j]  = std::fabs(R[i][j]);
            AbsRe[i][j] = AbsR[i][j] + kEps; // parallel edges make the cross axes degenerate
        }
    const Vec3 d = b.c - a.c;
    const float t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
    float ra, rb;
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
bool RayEnter(const Obb& box, Vec3 origin, Vec3 dir, float maxT, float& tHit, Vec3& normal) {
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
        float s  = -1.0f; // entering through the negative face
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

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3      FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat         FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform  ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

bool SamePose(Vec3 p0, Quat q0, Vec3 p1, Quat q1) {
    // Equal rotations first: the dot of a unit quaternion with itself may round to just below the
    // threshold, and an unmoved body must never count as moved (that wakes it at every step).
    return SqrMagnitude(p0 - p1) < 1e-10f && (q0 == q1 || std::fabs(glm::dot(q0, q1)) > 1.0f - 1e-7f);
}

// Bullet boxes keep their margin inside the half extents; small boxes get a smaller margin so that
// the box stays the size it was asked to be.
std::unique_ptr<btBoxShape> MakeBox(Vec3 halfExtents) {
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
LayerMatrix& Layers() {
    static LayerMatrix m;
    return m;
}
bool InLayerRange(int layer) { return layer >= 0 && layer < 32; }
// Bullet's filter group and mask of an object on `layer` (the pair filter below tests them).
int FilterGroup(int layer) { return InLayerRange(layer) ? static_cast<int>(1u << layer) : -1; }
int FilterMask(int layer) { return InLayerRange(layer) ? static_cast<int>(Layers().rows[layer]) : -1; }

} // namespace

// ---- 2. Bookkeeping records and the Bullet world ---------------------------------------------------
enum class ColliderMode : uint8_t { Off, Standalone, InBody };

namespace {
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
        Slot*                                    free = nullptr;
        std::vector<std::unique_ptr<Slot[]>>     blocks;
        void Grow() {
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
} // namespace

struct PhysicsColliderRec {
    static void* operator new(size_t n) { return n == sizeof(PhysicsColliderRec) ? RecordPool<sizeof(PhysicsColliderRec), alignof(PhysicsColliderRec)>::Take() : ::operator new(n); }
    static void  operator delete(void* p, size_t n) {
        if (n == sizeof(PhysicsColliderRec)) RecordPool<sizeof(PhysicsColliderRec), alignof(PhysicsColliderRec)>::Give(p);
        else ::operator delete(p);
    }
    Collider*                          collider = nullptr;
    uint32_t                           id       = 0;
    ColliderMode                       mode     = ColliderMode::Off;
    Rigidbody*                         rigidbody = nullptr; // attached body as of the last sync
    bool                               trigger   = false;
    bool                               dynamicBody = false;  // attached body is dynamic
    std::unique_ptr<btCollisionObject> object;               // when standalone
    std::unique_ptr<btBoxShape>        shape;
    Vec3                               shapeHalf{-1.0f};
    Collider::WorldBox                 box;                  // as of the last sync
    Obb                                obb;
    Vec3                               localPos{0.0f};       // pose in the body's frame (InBody)
    Quat                               localRot = QuatIdentity();
    int                                filterLayer   = 0;   // layer and matrix version of the
    uint32_t                           filterVersion = 0;   // standalone object's filter
    // What the box was worked out from: the transform's world stamp and the box's own centre and
    // size. An unchanged box is not worked out again (most colliders stand still).
    const BoxCollider*                 boxCollider = nullptr;
    uint64_t                           stamp       = 0;
    Vec3                               boxCenter{0.0f}, boxSize{0.0f};
    bool                               boxChanged = false;  // in this sync
    // SceneShape::switches() when the collider was last found taking no part (disabled or on an
    // inactive object): until a flag or the scene's shape changes it stays out (most colliders
    // of a level are the pieces of walls not broken yet).
    uint64_t                           outAt = 0;
};

struct PhysicsBodyRec {
    static void* operator new(size_t n) { return n == sizeof(PhysicsBodyRec) ? RecordPool<sizeof(PhysicsBodyRec), alignof(PhysicsBodyRec)>::Take() : ::operator new(n); }
    static void  operator delete(void* p, size_t n) {
        if (n == sizeof(PhysicsBodyRec)) RecordPool<sizeof(PhysicsBodyRec), alignof(PhysicsBodyRec)>::Give(p);
        else ::operator delete(p);
    }
    Rigidbody*                       rb = nullptr;
    std::unique_ptr<btRigidBody>     body;
    std::unique_ptr<btCompoundShape> compound; // when it has more than one part (or none)
    btCollisionShape*                shape = nullptr; // the compound, or the one part's box
    std::vector<PhysicsColliderRec*> parts;           // solid colliders (compound children, in order)
    Vec3                             offsetPos{0.0f}; // Bullet's body frame in the rigid body's frame
    Quat                             offsetRot = QuatIdentity();
    bool                             partsDirty = true;
    bool                             inWorld    = false;
    Vec3                             lastPos{0.0f}; // pose last written to the transform
    Quat                             lastRot = QuatIdentity();
    float                            massSet = -1.0f;
    Vec3                             gravitySet{std::numeric_limits<float>::quiet_NaN()};
    Vec3                             dampingSet{-1.0f}; // drag, angular drag and step they were set for
    bool                             pulled = false;    // its pose was written back after this step
    int                              filterLayer   = 0;  // layer and matrix version of its filter
    uint32_t                         filterVersion = 0;
    uint64_t                         stamp         = 0;  // transform's world stamp at the last pose sync
    // SceneShape::activation() when the body was last found on an inactive object (out of the
    // simulation until an active flag or the scene's shape changes).
    uint64_t                         outAt = 0;
    bool                             listedPushed = false; // in the world's list of pushed bodies
};

namespace {
// Which kind of record a Bullet object stands for.
enum : int { kTagCollider = 1, kTagBody = 2 };

PhysicsColliderRec* ColliderOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagCollider ? static_cast<PhysicsColliderRec*>(o->getUserPointer()) : nullptr;
}
PhysicsBodyRec* BodyOf(const btCollisionObject* o) {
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
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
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

PhysicsWorld*& InstanceSlot() {
    static PhysicsWorld* s = nullptr;
    return s;
}
Vec3& GravitySetting() {
    static Vec3 g(0.0f, -9.81f, 0.0f);
    return g;
}
} // namespace

namespace {
// Bullet's world with two passes that do nothing for our bodies left out:
// - the motion prediction at the start of a step runs for every dynamic body, asleep or not; a
//   sleeping body has no velocity (Bullet clears it when the island sleeps), so its prediction
//   is its pose, and nothing reads it before the body wakes: a body woken by a contact gets its
//   pose from the integration of that step, one woken by us is placed with both poses set.
// - the predictive (continuous) contacts predict every awake body once more, only to compare the
//   motion with its CCD threshold; with no threshold set there is nothing to compare.
// The wall pieces asleep on the road are most of the bodies of a level.
class StepWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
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
            if (body->getCcdSquareMotionThreshold() != btScalar(0)) createPredictiveContactsInternal(&body, 1, timeStep);
            else body->setHitFraction(1.0f);
        }
    }
};

// Pools for contact manifolds and collision algorithms. Bullet's default of 4096 of each is
// megabytes written through at every world's start; a level has a few hundred contacts at most,
// and past the pool Bullet still works (it allocates).
btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}

// The configuration (the pools and the collision algorithms' table) is the same for every world
// and comes back whole when a world goes (its objects leave first, which frees every pair, its
// algorithm and its manifold), so the worlds of a process share one instead of each writing
// through a megabyte of fresh pools at its start.
btDefaultCollisionConfiguration& SharedConfig() {
    static btDefaultCollisionConfiguration config{PoolSizes()};
    return config;
}
} // namespace

struct PhysicsWorld::Impl {
    PairFilter                          filter; // outlives the broadphase that calls it
    btDefaultCollisionConfiguration&    config = SharedConfig();
    btCollisionDispatcher               dispatcher{&config};
    btDbvtBroadphase                    broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld                           world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<PhysicsColliderRec>> colliders;
    std::vector<std::unique_ptr<PhysicsBodyRec>>     bodies;
    uint32_t                                         nextId = 1;
    bool                                             dirty  = false; // something joined or left since the last sync
    int                                              bodiesIn = 0, collidersOn = 0; // in the simulation, taking part
    int                                              riders   = 0; // standalone colliders on dynamic bodies (triggers)
    // Bodies given a force, torque or velocity change since the last step: the step applies
    // these and no others (most bodies are never pushed after their burst).
    std::vector<PhysicsBodyRec*>                     pushed;
    void ListPushed(PhysicsBodyRec& b) {
        if (b.listedPushed) return;
        b.listedPushed = true;
        pushed.push_back(&b);
    }
    float                                            lastDt = 0.02f;

    // Trigger overlaps: keys of the pairs that overlapped after the previous step, sorted.
    struct Contact {
        uint64_t            key;
        PhysicsColliderRec* a;
        PhysicsColliderRec* b;
        bool operator<(const Contact& o) const { return key < o.key; }
    };
    std::vector<uint64_t> previous;
    std::vector<Contact>  current;
    std::vector<Contact>  entered;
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
        auto rec      = std::make_unique<PhysicsColliderRec>();
        rec->collider    = c;
        rec->boxCollider = dynamic_cast<const BoxCollider*>(c);
        rec->id          = nextId++;
        c->m_rec      = rec.get();
        colliders.push_back(std::move(rec));
        dirty = true;
        return colliders.back().get();
    }
    PhysicsBodyRec* Add(Rigidbody* rb) {
        auto rec = std::make_unique<PhysicsBodyRec>();
        rec->rb  = rb;
        rb->m_rec = rec.get();
        if (rb->m_pending) ListPushed(*rec); // pushed before the world knew it
        bodies.push_back(std::move(rec));
        dirty = true;
        return bodies.back().get();
    }
    void Remove(PhysicsColliderRec* rec) {
        Unhook(*rec);
        auto it = std::find_if(colliders.begin(), colliders.end(), [rec](auto& p) { return p.get() == rec; });
        if (it != colliders.end()) colliders.erase(it);
        dirty = true;
    }
    void Remove(PhysicsBodyRec* rec) {
        Unhook(*rec);
        auto it = std::find_if(bodies.begin(), bodies.end(), [rec](auto& p) { return p.get() == rec; });
        if (it != bodies.end()) bodies.erase(it);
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
        for (auto& c : colliders)
            if (c->rigidbody == rec.rb || (c->mode == ColliderMode::InBody && IsPartOf(*c, rec))) Detach(*c);
        RemoveBodyFromWorld(rec);
        rec.rb->m_rec = nullptr;
        if (rec.listedPushed) pushed.erase(std::remove(pushed.begin(), pushed.end(), &rec), pushed.end());
    }
    static bool IsPartOf(const PhysicsColliderRec& c, const PhysicsBodyRec& b) {
        return std::find(b.parts.begin(), b.parts.end(), &c) != b.parts.end();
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
        if (r.mode == ColliderMode::Standalone && r.dynamicBody) --riders;
        r.mode        = ColliderMode::Off;
        r.rigidbody   = nullptr;
        r.dynamicBody = false;
    }

    // Works the collider's world box out again if its transform (or a parent's) was touched or
    // its centre or size changed since, or when `force`d; says whether it did.
    static bool RefreshBox(PhysicsColliderRec& r, bool force) {
        const uint64_t     stamp = r.collider->transform()->worldStamp();
        const BoxCollider* bc    = r.boxCollider;
        if (!force && stamp == r.stamp && (!bc || (bc->center == r.boxCenter && bc->size == r.boxSize))) return false;
        r.stamp = stamp;
        if (bc) r.boxCenter = bc->center, r.boxSize = bc->size;
        r.box = r.collider->worldBox();
        r.obb = MakeObb(r.box);
        return true;
    }

    void Sync();
    void SyncCollider(PhysicsColliderRec& r);
    void SyncBody(PhysicsBodyRec& b);
    void PlaceBody(PhysicsBodyRec& b, uint64_t stamp);
    void RebuildShape(PhysicsBodyRec& b);
    void EnsureShape(PhysicsColliderRec& r);
    void PushStandalone(PhysicsColliderRec& r, bool force);
    void Step(float dt);
    void FindContacts();
    void Deliver();
    int  Ray(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, std::vector<RaycastHit>* all, RaycastHit* nearest);
};

// ---- 3. Colliders and rigid bodies ---------------------------------------------------------------------
Collider::~Collider() {
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->Remove(m_rec);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (m_attachedAt != SceneShape::structure()) {
        m_attached   = gameObject() ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
        m_attachedAt = SceneShape::structure();
    }
    return m_attached;
}

Collider::WorldBox BoxCollider::worldBox() const {
    WorldBox         b;
    const Transform* t = transform();
    b.center           = t->TransformPoint(center);
    b.rotation         = t->rotation();
    b.halfExtents      = glm::abs(size * t->lossyScale()) * 0.5f;
    return b;
}

Rigidbody::~Rigidbody() {
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->Remove(m_rec);
}

Vec3 Rigidbody::velocity() const {
    return m_rec && m_rec->inWorld ? FromBt(m_rec->body->getLinearVelocity()) : m_velocity;
}
void Rigidbody::SetVelocity(Vec3 v) {
    m_velocity = v;
    if (m_rec && m_rec->inWorld) {
        m_rec->body->setLinearVelocity(ToBt(v));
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
    m_pending = true;
    if (m_rec)
        if (PhysicsWorld* w = PhysicsWorld::Instance()) w->m_impl->ListPushed(*m_rec);
}
void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    Pushed();
    switch (mode) {
    case ForceMode::Force: m_force += f; break;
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
void Rigidbody::MovePosition(Vec3 p) { transform()->SetPosition(p); }
void Rigidbody::MoveRotation(Quat q) { transform()->SetRotation(q); }
bool Rigidbody::IsSleeping() const {
    return m_rec && m_rec->inWorld && !m_rec->body->isActive();
}
void Rigidbody::WakeUp() {
    if (m_rec && m_rec->inWorld) m_rec->body->activate(true);
}

// ---- 4. Keeping Bullet in step with the scene --------------------------------------------------------
void PhysicsWorld::Impl::EnsureShape(PhysicsColliderRec& r) {
    const Vec3 half = glm::max(r.box.halfExtents, Vec3(kMinHalfExtent));
    if (r.shape && SqrMagnitude(half - r.shapeHalf) < 1e-12f) return;
    if (r.shape) retired.push_back(std::move(r.shape));
    r.shape     = MakeBox(half);
    r.shapeHalf = half;
    if (r.mode == ColliderMode::Standalone && r.object) {
        r.object->setCollisionShape(r.shape.get());
        if (r.object->getBroadphaseHandle()) world.updateSingleAabb(r.object.get());
    }
    if (r.mode == ColliderMode::InBody && r.rigidbody && r.rigidbody->m_rec) r.rigidbody->m_rec->partsDirty = true;
}

void PhysicsWorld::Impl::PushStandalone(PhysicsColliderRec& r, bool force) {
    btCollisionObject& o = *r.object;
    const Vec3         p = FromBt(o.getWorldTransform().getOrigin());
    const Quat         q = FromBt(o.getWorldTransform().getRotation());
    if (!force && SamePose(p, q, r.box.center, r.box.rotation)) return;
    o.setWorldTransform(ToBt(r.box.center, r.box.rotation));
    if (o.getBroadphaseHandle()) world.updateSingleAabb(&o);
}

void PhysicsWorld::Impl::SyncCollider(PhysicsColliderRec& r) {
    r.boxChanged = false;
    if (r.outAt == SceneShape::switches()) return;
    Collider*  c    = r.collider;
    const bool part = c->isActiveAndEnabled();
    Rigidbody* rb   = part ? c->attachedRigidbody() : nullptr;
    if (rb && !rb->m_rec) Add(rb);
    const bool         dyn  = rb && !rb->isKinematic;
    const ColliderMode want = !part ? ColliderMode::Off : (dyn && !c->isTrigger ? ColliderMode::InBody : ColliderMode::Standalone);

    if (!part) r.outAt = SceneShape::switches();
    if (want != r.mode || rb != r.rigidbody || c->isTrigger != r.trigger || dyn != r.dynamicBody) {
        Detach(r);
        if (want == ColliderMode::Off) return;
        r.mode        = want;
        ++collidersOn;
        r.rigidbody   = rb;
        r.trigger     = c->isTrigger;
        r.dynamicBody = dyn;
        if (want == ColliderMode::Standalone && dyn) ++riders;
        r.boxChanged  = RefreshBox(r, true);
        EnsureShape(r);
        if (want == ColliderMode::InBody) {
            rb->m_rec->parts.push_back(&r);
            rb->m_rec->partsDirty = true;
            return;
        }
        if (!r.object) {
            r.object = std::make_unique<btCollisionObject>();
            r.object->setUserIndex(kTagCollider);
            r.object->setUserPointer(&r);
        }
        r.object->setCollisionShape(r.shape.get());
        int flags = r.object->getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        flags |= rb ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        r.object->setCollisionFlags(flags);
        r.object->forceActivationState(rb ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        r.object->setWorldTransform(ToBt(r.box.center, r.box.rotation));
        AddStandalone(r);
        return;
    }
    if (want == ColliderMode::Off) return;

    r.boxChanged = RefreshBox(r, false);
    if (r.boxChanged) EnsureShape(r);
    if (want == ColliderMode::Standalone) {
        RefreshFilter(r);
        if (r.boxChanged) PushStandalone(r, false);
    }
}

// A body of one box is that box (its frame is the box's, so its centre of mass is the box's centre);
// a body of several is a compound in the rigid body's frame. Compounds cost an allocation whenever
// a contact starts or ends, single boxes do not, and nearly every body is a single box.
void PhysicsWorld::Impl::RebuildShape(PhysicsBodyRec& b) {
    const bool wasIn = b.inWorld;
    if (wasIn) world.removeRigidBody(b.body.get());
    if (b.parts.size() == 1) {
        b.compound.reset();
        b.shape = b.parts[0]->shape.get();
    } else {
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.parts.size()));
        for (PhysicsColliderRec* p : b.parts) b.compound->addChildShape(ToBt(p->localPos, p->localRot), p->shape.get());
        b.shape = b.compound.get();
    }
    if (b.body) b.body->setCollisionShape(b.shape);
    b.partsDirty = false;
    b.massSet    = -1.0f; // inertia depends on the shape
    if (wasIn) AddBody(b);
}

// Places a body that joins or whose transform or boxes moved: its parts in its frame, its shape,
// and its pose in Bullet when someone else moved it.
void PhysicsWorld::Impl::PlaceBody(PhysicsBodyRec& b, uint64_t stamp) {
    Rigidbody* rb  = b.rb;
    Transform* t   = rb->transform();
    b.stamp        = stamp;
    const Vec3 pos = t->position();
    const Quat rot = t->rotation();

    // Where the parts sit in the rigid body's frame (children may have moved, or a part was added).
    const Quat inv = glm::inverse(rot);
    for (size_t i = 0; i < b.parts.size(); ++i) {
        PhysicsColliderRec& p  = *b.parts[i];
        const Vec3          lp = inv * (p.box.center - pos);
        // A part turned as its body (the body's own box) is not turned against it: inv * rot is
        // off identity by rounding, which would count as a move at every step and keep the body
        // from ever falling asleep.
        const Quat          lq = p.box.rotation == rot ? QuatIdentity() : inv * p.box.rotation;
        if (SamePose(lp, lq, p.localPos, p.localRot)) continue;
        p.localPos = lp;
        p.localRot = lq;
        if (!b.partsDirty && b.compound && static_cast<int>(i) < b.compound->getNumChildShapes())
            b.compound->updateChildTransform(static_cast<int>(i), ToBt(lp, lq));
    }
    if (b.partsDirty || !b.shape) RebuildShape(b);
    const bool single    = b.parts.size() == 1;
    const Vec3 offsetPos = single ? b.parts[0]->localPos : Vec3(0.0f);
    const Quat offsetRot = single ? b.parts[0]->localRot : QuatIdentity();

    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(std::max(rb->mass, 1e-4f), nullptr, b.shape);
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserIndex(kTagBody);
        b.body->setUserPointer(&b);
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.massSet = -1.0f;
    }
    const bool moved = !SamePose(pos, rot, b.lastPos, b.lastRot) || !SamePose(offsetPos, offsetRot, b.offsetPos, b.offsetRot);
    if (!b.inWorld || moved) {
        // Joining, or someone moved the transform of a dynamic body: it goes there, keeping its velocity.
        b.offsetPos = offsetPos;
        b.offsetRot = offsetRot;
        b.body->setWorldTransform(ToBt(pos + rot * offsetPos, rot * offsetRot));
        b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
        b.lastPos = pos;
        b.lastRot = rot;
    }
    if (!b.inWorld) {
        b.body->setLinearVelocity(ToBt(rb->m_velocity));
        b.body->setAngularVelocity(ToBt(rb->m_angularVelocity));
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->setDeactivationTime(0.0f);
        AddBody(b);
        b.inWorld = true;
        ++bodiesIn;
    } else {
        RefreshFilter(b);
        if (moved) {
            b.body->activate(true);
            world.updateSingleAabb(b.body.get());
        }
    }
}

void PhysicsWorld::Impl::SyncBody(PhysicsBodyRec& b) {
    if (b.outAt == SceneShape::activation()) return;
    Rigidbody* rb     = b.rb;
    const bool active = rb->gameObject()->activeInHierarchy();
    const bool want   = !rb->isKinematic && active;
    if (!want) {
        RemoveBodyFromWorld(b);
        if (!active) b.outAt = SceneShape::activation();
        return;
    }
    // Nothing to place when neither the body's transform nor any of its boxes moved since.
    Transform*     t     = rb->transform();
    const uint64_t stamp = t->worldStamp();
    bool           touched = !b.inWorld || b.partsDirty || !b.shape || stamp != b.stamp;
    for (size_t i = 0; i < b.parts.size() && !touched; ++i) touched = b.parts[i]->boxChanged;
    if (touched) PlaceBody(b, stamp);
    else RefreshFilter(b);

    const float mass = std::max(rb->mass, 1e-4f);
    if (mass != b.massSet) {
        btVector3 inertia(0, 0, 0);
        if (!b.parts.empty()) b.shape->calculateLocalInertia(mass, inertia);
        b.body->setMassProps(mass, inertia);
        b.body->updateInertiaTensor();
        b.massSet = mass;
    }
    const Vec3 g = rb->useGravity ? GravitySetting() : Vec3(0.0f);
    if (!glm::all(glm::equal(g, b.gravitySet))) {
        b.body->setGravity(ToBt(g));
        b.gravitySet = g;
        b.body->activate(true);
    }
    // Drag per second as a damping factor per step (worked out again only when an input changes:
    // two pow calls per body and step are a good part of the sync).
    auto damping = [this](float d) {
        if (d <= 0.0f || lastDt <= 0.0f) return 0.0f;
        return 1.0f - std::pow(std::max(0.0f, 1.0f - d * lastDt), 1.0f / lastDt);
    };
    if (const Vec3 inputs(rb->drag, rb->angularDrag, lastDt); !glm::all(glm::equal(inputs, b.dampingSet))) {
        b.body->setDamping(damping(rb->drag), damping(rb->angularDrag));
        b.dampingSet = inputs;
    }
    const btScalar turn = rb->freezeRotation ? 0.0f : 1.0f;
    if (b.body->getAngularFactor() != btVector3(turn, turn, turn)) b.body->setAngularFactor(turn);
}

void PhysicsWorld::Impl::Sync() {
    dirty = false;
    for (size_t i = 0; i < colliders.size(); ++i) SyncCollider(*colliders[i]);
    for (size_t i = 0; i < bodies.size(); ++i) SyncBody(*bodies[i]);
    retired.clear();
}

// ---- 5. The physics step ---------------------------------------------------------------------------
void PhysicsWorld::Impl::Step(float dt) {
    lastDt = dt;
    Sync();

    // Forces gathered since the last step, body by body; kinematic and inactive bodies drop them.
    for (PhysicsBodyRec* bp : pushed) {
        PhysicsBodyRec& b  = *bp;
        Rigidbody*      rb = b.rb;
        b.listedPushed     = false;
        rb->m_pending      = false;
        if (b.inWorld) {
            btRigidBody& body = *b.body;
            bool         any  = false;
            if (!glm::all(glm::equal(rb->m_force, Vec3(0.0f)))) body.applyCentralForce(ToBt(rb->m_force)), any = true;
            if (!glm::all(glm::equal(rb->m_torque, Vec3(0.0f)))) body.applyTorque(ToBt(rb->m_torque)), any = true;
            if (!glm::all(glm::equal(rb->m_impulse, Vec3(0.0f)))) body.applyCentralImpulse(ToBt(rb->m_impulse)), any = true;
            if (!glm::all(glm::equal(rb->m_torqueImpulse, Vec3(0.0f))))
                body.applyTorqueImpulse(ToBt(rb->m_torqueImpulse)), any = true;
            if (!glm::all(glm::equal(rb->m_velocityChange, Vec3(0.0f))))
                body.setLinearVelocity(body.getLinearVelocity() + ToBt(rb->m_velocityChange)), any = true;
            if (!glm::all(glm::equal(rb->m_angularChange, Vec3(0.0f))))
                body.setAngularVelocity(body.getAngularVelocity() + ToBt(rb->m_angularChange)), any = true;
            if (any) body.activate(true);
        }
        rb->m_force = rb->m_torque = rb->m_impulse = rb->m_torqueImpulse = rb->m_velocityChange = rb->m_angularChange =
            Vec3(0.0f);
    }
    pushed.clear();

    world.stepSimulation(dt, 0);

    // Bodies with a shorter sleep delay than Bullet's: still for long enough, they ask for sleep
    // as Bullet's own check would (their island sleeps at the next step if all of it agrees).
    for (auto& bp : bodies) {
        PhysicsBodyRec& b = *bp;
        if (!b.inWorld || b.body->getActivationState() != ACTIVE_TAG) continue; // (asleep: nothing to ask)
        btRigidBody& body = *b.body;
        if (b.rb->sleepDelay < gDeactivationTime && body.getDeactivationTime() > b.rb->sleepDelay)
            body.setActivationState(WANTS_DEACTIVATION);
    }

    // Dynamic bodies write their pose back; what rides on them follows.
    bool anyMoved = false;
    for (auto& bp : bodies) {
        PhysicsBodyRec& b = *bp;
        b.pulled          = false;
        if (!b.inWorld || !b.body->isActive()) continue;
        b.pulled = true;
        const btTransform& w   = b.body->getWorldTransform();
        Transform*         t   = b.rb->transform();
        const Quat         rot = glm::normalize(FromBt(w.getRotation()) * glm::inverse(b.offsetRot));
        t->SetPosition(FromBt(w.getOrigin()) - rot * b.offsetPos);
        t->SetRotation(rot);
        b.lastPos = t->position();
        b.lastRot = t->rotation();
        b.stamp   = t->worldStamp();
        world.updateSingleAabb(b.body.get());
        anyMoved = true;
    }
    // (The others' boxes are as the sync at the start of this step left them.) A body's own boxes
    // stand apart from everything else; the colliders riding on bodies move in the broadphase,
    // in the order of the colliders.
    if (anyMoved) {
        for (auto& bp : bodies)
            if (bp->pulled)
                for (PhysicsColliderRec* part : bp->parts) RefreshBox(*part, true);
        if (riders > 0)
            for (auto& rp : colliders) {
                PhysicsColliderRec& r = *rp;
                if (r.mode != ColliderMode::Standalone || !r.dynamicBody) continue;
                if (!r.rigidbody || !r.rigidbody->m_rec || !r.rigidbody->m_rec->pulled) continue;
                RefreshBox(r, true);
                PushStandalone(r, false);
            }
    }

    FindContacts();
    Deliver();
}

void PhysicsWorld::Impl::FindContacts() {
    current.clear();
    entered.clear();
    auto gather = [](const btCollisionObject* o, std::vector<PhysicsColliderRec*>& out) {
        out.clear();
        if (auto* c = ColliderOf(o)) out.push_back(c);
        else if (auto* b = BodyOf(o)) out.insert(out.end(), b->parts.begin(), b->parts.end());
    };
    // Only a pair with a trigger on one side can give a contact; most pairs are solid (the pieces
    // lying on the road).
    // (A trigger's Bullet object carries no contact response, as it is made; a body's parts are
    // never triggers: a trigger on a body stands apart.)
    auto anyTrigger = [](const btCollisionObject* o) {
        return o->getUserIndex() == kTagCollider && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    };
    btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        if (!anyTrigger(o0) && !anyTrigger(o1)) continue;
        gather(o0, scratchA);
        gather(o1, scratchB);
        for (PhysicsColliderRec* a : scratchA)
            for (PhysicsColliderRec* b : scratchB) {
                if (!a->trigger && !b->trigger) continue;
                if (!a->rigidbody && !b->rigidbody) continue;
                if (a->rigidbody == b->rigidbody) continue;
                if (!Overlap(a->obb, b->obb)) continue;
                if (a->id > b->id) std::swap(a, b);
                current.push_back({(uint64_t(a->id) << 32) | b->id, a, b});
            }
    }
    std::sort(current.begin(), current.end());
    current.erase(std::unique(current.begin(), current.end(), [](auto& x, auto& y) { return x.key == y.key; }),
                  current.end());
    // New = in this step's list but not in the previous one (both sorted).
    size_t j = 0;
    for (const Contact& c : current) {
        while (j < previous.size() && previous[j] < c.key) ++j;
        if (j < previous.size() && previous[j] == c.key) continue;
        entered.push_back(c);
    }
    previous.clear();
    for (const Contact& c : current) previous.push_back(c.key);
}

namespace {
// Gives the contact to every component of `obj`; the relay passes it on to its stream.
void DeliverTo(SceneObject* obj, Collider* self, Collider* other) {
    const auto& comps = obj->components();
    const size_t n    = comps.size(); // components added by a handler get the next contact
    for (size_t i = 0; i < n && i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (auto* relay = dynamic_cast<TriggerRelay*>(c)) relay->subject.OnNext(TriggerContact{self, other});
        else c->OnTriggerEnter(*other);
    }
}
void DeliverSide(Collider* self, Rigidbody* rb, Collider* other) {
    SceneObject* own = self->gameObject();
    DeliverTo(own, self, other);
    if (rb && rb->gameObject() != own) DeliverTo(rb->gameObject(), self, other);
}
} // namespace

void PhysicsWorld::Impl::Deliver() {
    for (size_t i = 0; i < entered.size(); ++i) {
        Collider*  a   = entered[i].a->collider;
        Collider*  b   = entered[i].b->collider;
        Rigidbody* rba = entered[i].a->rigidbody;
        Rigidbody* rbb = entered[i].b->rigidbody;
        // A handler earlier in this list may have switched one of them off.
        if (!a->isActiveAndEnabled() || !b->isActiveAndEnabled()) continue;
        DeliverSide(a, rba, b);
        DeliverSide(b, rbb, a);
    }
    entered.clear();
}

// ---- 6. Ray casts ---------------------------------------------------------------------------------------
namespace {
struct RayCollector : btBroadphaseRayCallback {
    Vec3                     origin, dir;
    float                    maxT = 0.0f;
    uint32_t                 mask = ~0u;
    std::vector<RaycastHit>* all  = nullptr;
    RaycastHit*              best = nullptr;
    int                      count = 0;

    void Test(PhysicsColliderRec* r) {
        Collider* c = r->collider;
        const int layer = c->gameObject()->layer();
        if (layer < 0 || layer > 31 || !((mask >> layer) & 1u)) return;
        if (!c->isActiveAndEnabled()) return;
        float t;
        Vec3  n;
        if (!RayEnter(r->obb, origin, dir, maxT, t, n)) return;
        RaycastHit h;
        h.collider = c;
        h.distance = t;
        h.point    = origin + dir * t;
        h.normal   = n;
        ++count;
        if (all) all->push_back(h);
        if (best && (count == 1 || t < best->distance)) *best = h;
    }
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (auto* c = ColliderOf(o)) Test(c);
        else if (auto* b = BodyOf(o))
            for (PhysicsColliderRec* p : b->parts) Test(p);
        return true;
    }
};
} // namespace

int PhysicsWorld::Impl::Ray(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                            std::vector<RaycastHit>* all, RaycastHit* nearest) {
    if (all) all->clear();
    const float len = glm::length(direction);
    if (!(len > 1e-12f) || !(maxDistance > 0.0f) || std::isnan(maxDistance)) return 0;
    if (dirty) Sync();
    RayCollector cb;
    cb.origin = origin;
    cb.dir    = direction / len;
    cb.maxT   = std::min(maxDistance, kRayCap);
    cb.mask   = mask;
    cb.all    = all;
    cb.best   = nearest;
    const btVector3 from = ToBt(origin), to = ToBt(origin + cb.dir * cb.maxT);
    const btVector3 d    = ToBt(cb.dir);
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = d[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / d[i];
        cb.m_signs[i]               = cb.m_rayDirectionInverse[i] < 0.0;
    }
    cb.m_lambda_max = cb.maxT;
    broadphase.rayTest(from, to, cb);
    if (all)
        std::sort(all->begin(), all->end(), [](const RaycastHit& x, const RaycastHit& y) {
            if (x.distance != y.distance) return x.distance > y.distance; // farthest first
            return x.collider->handle().index < y.collider->handle().index;
        });
    return cb.count;
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask) {
    PhysicsWorld* w = PhysicsWorld::Instance();
    if (!w) return false;
    RaycastHit best;
    if (w->m_impl->Ray(origin, direction, maxDistance, layerMask, nullptr, &best) == 0) return false;
    hit = best;
    return true;
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask) {
    std::vector<RaycastHit> hits;
    RaycastAll(origin, direction, hits, maxDistance, layerMask);
    return hits;
}

int Physics::RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& hits, float maxDistance,
                        uint32_t layerMask) {
    hits.clear();
    PhysicsWorld* w = PhysicsWorld::Instance();
    if (!w) return 0;
    return w->m_impl->Ray(origin, direction, maxDistance, layerMask, &hits, nullptr);
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (!InLayerRange(layerA) || !InLayerRange(layerB)) return;
    LayerMatrix& m   = Layers();
    const uint32_t a = 1u << layerA, b = 1u << layerB;
    const uint32_t rowA = ignore ? m.rows[layerA] & ~b : m.rows[layerA] | b;
    const uint32_t rowB = ignore ? m.rows[layerB] & ~a : m.rows[layerB] | a;
    if (rowA == m.rows[layerA] && rowB == m.rows[layerB]) return;
    m.rows[layerA] = rowA;
    m.rows[layerB] = rowB;
    ++m.version;
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    if (!InLayerRange(layerA) || !InLayerRange(layerB)) return false;
    return !((Layers().rows[layerA] >> layerB) & 1u);
}

Vec3 Physics::gravity() { return GravitySetting(); }
void Physics::SetGravity(Vec3 g) {
    GravitySetting() = g;
    if (PhysicsWorld* w = PhysicsWorld::Instance()) {
        w->m_impl->world.setGravity(ToBt(g));
        w->m_impl->dirty = true; // bodies take the new gravity at the next sync
    }
}

// ---- 7. Install, scene listener, trigger streams -------------------------------------------------------
PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    for (auto& r : m_impl->colliders) r->collider->m_rec = nullptr;
    for (auto& b : m_impl->bodies) b->rb->m_rec = nullptr;
}

PhysicsWorld* PhysicsWorld::Instance() { return InstanceSlot(); }

PhysicsWorld& PhysicsWorld::Install() {
    if (PhysicsWorld* w = InstanceSlot()) return *w;
    auto* w         = new PhysicsWorld();
    InstanceSlot()  = w;
    FrameLoop::AddSystem(w);
    Scene::AddListener(w);
    // A scene that goes drops all its bodies at once, before its objects are torn down. (Without
    // the hook the scene's teardown would still remove them one by one.)
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        SceneManager::OnBeforeUnload([](Scene* s) {
        PhysicsWorld* world = InstanceSlot();
        if (!world || !s) return;
        world->m_impl->RemoveScene(s);
        });
    }
    // Colliders of a scene that is already there.
    if (Scene* s = Scene::Active()) {
        std::vector<SceneObject*> stack = s->RootObjects();
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            for (auto& c : o->components()) w->OnComponentAdded(c.get());
            for (Transform* ch : o->transform()->children()) stack.push_back(ch->gameObject());
        }
    }
    return *w;
}

void PhysicsWorld::Uninstall() {
    PhysicsWorld* w = InstanceSlot();
    if (!w) return;
    FrameLoop::RemoveSystem(w);
    Scene::RemoveListener(w);
    InstanceSlot() = nullptr;
    delete w;
}

void PhysicsWorld::PhysicsStep(float dt) { m_impl->Step(dt); }

void PhysicsWorld::OnComponentAdded(Component* c) {
    if (auto* col = dynamic_cast<Collider*>(c)) {
        if (!col->m_rec) m_impl->Add(col);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(c)) {
        if (!rb->m_rec) m_impl->Add(rb);
    }
}

void PhysicsWorld::OnComponentRemoved(Component* c) {
    if (auto* col = dynamic_cast<Collider*>(c)) {
        if (col->m_rec) m_impl->Remove(col->m_rec);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(c)) {
        if (rb->m_rec) m_impl->Remove(rb->m_rec);
    }
}

int PhysicsWorld::bodyCount() const { return m_impl->bodiesIn; }

int PhysicsWorld::colliderCount() const { return m_impl->collidersOn; }

int PhysicsWorld::pooledInUse() {
    btDefaultCollisionConfiguration& c = SharedConfig();
    return c.getPersistentManifoldPool()->getUsedCount() + c.getCollisionAlgorithmPool()->getUsedCount();
}

Stream<TriggerContact> OnTriggerEnterAsObservable(Component* c) {
    if (!c || !c->gameObject()) return {};
    SceneObject*  obj   = c->gameObject();
    TriggerRelay* relay = obj->GetComponent<TriggerRelay>();
    if (!relay) relay = obj->AddComponent<TriggerRelay>();
    return relay->subject.AsStream();
}

} // namespace rr
