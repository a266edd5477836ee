#pragma once
// Inside the physics world (engine/physics/): the bookkeeping records of colliders and bodies, and
// the Bullet world with its sync, step and contacts (PhysicsWorld::Impl). Only the physics sources
// include it; the files by thing:
//   boxes.h         the box maths (overlaps, ray entry), conversions to Bullet, the layer matrix
//   bullet_world.h  Bullet's world, island bookkeeping and broadphase as the physics runs them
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
#include "engine/physics/boxes.h"
#include "engine/physics/bullet_world.h"
#include "engine/physics/physics.h"

#include "engine/core/log.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_shape.h"

#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace rr {

// ---- Bookkeeping records and the Bullet world ---------------------------------------------------
enum class ColliderMode : uint8_t { Off, Standalone, InBody };

namespace physics_detail {
// Records side by side in memory: the sync walks the records taking part at every physics step, in
// the order they were made, and records scattered over the heap were a cache miss each. Blocks of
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
    // A sync of this many records or more is a bulk one (a load): its new static colliders join
    // Bullet at its end (JoinInBulk).
    static constexpr size_t          kBulk = 256;
    bool                             bulk  = false;
    std::vector<PhysicsColliderRec*> joining;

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
