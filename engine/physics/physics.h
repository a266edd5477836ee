#pragma once
// Physics: box colliders, rigid bodies, trigger contacts and ray casts, backed by Bullet.
//
// Everything the game needs is here; Bullet itself stays inside engine/physics/*.cpp.
//
//   BoxCollider   a box (centre, size, trigger flag) that follows its object's world transform,
//                 scale included. Layer and tag are the scene object's.
//   Rigidbody     makes its object (and the colliders on it and below it) a moving body: dynamic
//                 (gravity, forces, pose written back to the transform after each step) or
//                 kinematic (moved by its transform, pushed to the simulation before each step).
//   Physics::     ray casts against the colliders of the active scene.
//   PhysicsWorld  the engine system that runs the simulation at every physics tick.
//
// Trigger contacts: when two colliders start to overlap, at least one of them is a trigger and at
// least one belongs to a rigid body (kinematic included; on the collider's object or a parent),
// both sides get OnTriggerEnter(other) after the physics step, once per entry. Every component of
// the collider's object receives it (disabled ones too, so that a contact can switch one on), and
// those of the rigid body's object when that is a parent. Touching faces are not an overlap.
// Disabled colliders and colliders of inactive objects take part in nothing; enabling one that
// overlaps counts as a new entry.
#include "engine/core/math.h"
#include "engine/rx/stream.h"
#include "engine/scene/component.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace rr {

class Rigidbody;
class PhysicsWorld;
struct PhysicsColliderRec; // the world's bookkeeping, private to the physics sources
struct PhysicsBodyRec;

// ---- Colliders ------------------------------------------------------------------------------------
class Collider : public Component {
public:
    ~Collider() override;

    // A trigger reports contacts and is hit by ray casts, but nothing bounces off it.
    bool isTrigger() const { return m_trigger; }
    void SetTrigger(bool on);

    // The rigid body this collider moves with: on its own object or the nearest parent, or null.
    // (Looked up again only when the shape of the scene changed: the sync asks it of every
    // collider at every step.)
    Rigidbody* attachedRigidbody() const;

    // World-space box of this collider as of now (from the transform, not the last step).
    struct WorldBox {
        Vec3 center{0.0f};
        Quat rotation = QuatIdentity();
        Vec3 halfExtents{0.0f};
    };
    virtual WorldBox worldBox() const = 0;

protected:
    // A setting of the box changed: the world looks at this collider again at the next step (a
    // collider that nothing moves, switches or changes is not looked at).
    void Changed();

private:
    friend class PhysicsWorld;
    void                OnSwitched() override;
    void                OnLayerChanged() override; // its collision filter
    bool                m_trigger    = false;
    PhysicsColliderRec* m_rec        = nullptr;
    mutable Rigidbody*  m_attached   = nullptr;
    mutable uint64_t    m_attachedAt = 0; // SceneShape::structure() it was looked up at
};

class BoxCollider : public Collider {
public:
    Vec3 center() const { return m_center; } // in the object's local space
    Vec3 size() const { return m_size; }     // in the object's local space (scaled by the object's lossy scale)
    void SetCenter(Vec3 c);
    void SetSize(Vec3 s);

    WorldBox worldBox() const override;

private:
    Vec3 m_center{0.0f};
    Vec3 m_size{1.0f};
};

// ---- Rigid bodies ---------------------------------------------------------------------------------
enum class ForceMode {
    Force,          // continuous, mass-dependent (newtons), applied over the next step
    Acceleration,   // continuous, ignores mass
    Impulse,        // instant, mass-dependent
    VelocityChange, // instant, ignores mass
};

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    // Switchable at any time; the change takes effect at the next physics step.
    bool  useGravity     = true;
    bool  isKinematic    = false;
    float mass           = 1.0f;
    float drag           = 0.0f;  // linear drag, per second
    float angularDrag    = 0.05f; // angular drag, per second
    bool  freezeRotation = false; // a dynamic body that never turns (runners that must stay upright)

    // Velocities in world space. Reading gives the simulation's value after the last step.
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const; // radians per second
    void SetAngularVelocity(Vec3 w);

    // Forces and torques are gathered and applied at the next physics step; a kinematic body
    // ignores them.
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    // Kinematic movement: sets the transform, which the next step pushes to the simulation.
    void MovePosition(Vec3 worldPosition);
    void MoveRotation(Quat worldRotation);

    // A dynamic body at rest is put to sleep by the simulation; a sleeping body costs nothing.
    // It sleeps once it has been nearly still (Bullet's thresholds) for `sleepDelay` seconds,
    // 2 at most; bodies it touches that are still moving keep it awake, and a push, a new
    // velocity or a move of its transform wakes it.
    float sleepDelay = 2.0f;
    bool  IsSleeping() const;
    void  WakeUp();

private:
    friend class PhysicsWorld;
    void            OnSwitched() override;
    PhysicsBodyRec* m_rec = nullptr;
    Vec3            m_velocity{0.0f};
    Vec3            m_angularVelocity{0.0f};
    Vec3            m_force{0.0f}, m_torque{0.0f};                 // per-step accumulators
    Vec3            m_impulse{0.0f}, m_torqueImpulse{0.0f};        // mass-dependent, instant
    Vec3            m_velocityChange{0.0f}, m_angularChange{0.0f}; // mass-free, instant
    bool            m_pending = false;                             // one of the above was added to since the last step
    void            Pushed();
};

// ---- Trigger contacts as a stream -------------------------------------------------------------------
struct TriggerContact {
    Collider*    self  = nullptr; // the collider on the subscribed object's side (its own or a child's)
    Collider*    other = nullptr; // the other party
    SceneObject* otherObject() const { return other ? other->gameObject() : nullptr; }
};

// Every trigger contact of the component's scene object (the same events as its OnTriggerEnter).
// Bind the subscription to a component's life: OnTriggerEnterAsObservable(this).Subscribe(...).AddTo(this).
Stream<TriggerContact> OnTriggerEnterAsObservable(Component* c);

// ---- Ray casts --------------------------------------------------------------------------------------
struct RaycastHit {
    Collider* collider = nullptr;
    float     distance = 0.0f; // from the ray's origin along its (normalised) direction
    Vec3      point{0.0f};     // where the ray enters the box, world space
    Vec3      normal{0.0f};    // the box face's outward normal there

    SceneObject* gameObject() const { return collider ? collider->gameObject() : nullptr; }
    Transform*   transform() const { return collider ? collider->transform() : nullptr; }
    Rigidbody*   rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

struct Physics {
    static constexpr uint32_t kAllLayers          = ~0u;
    static constexpr float    kDefaultMaxDistance = std::numeric_limits<float>::infinity();

    // Ray casts see every enabled collider of an active object whose layer is in `layerMask`
    // (bit 1 << layer), triggers included, with the poses of the last physics step (colliders
    // added since then are seen at once). A ray that starts inside a box does not hit that box.
    // The direction need not be normalised; a zero direction hits nothing. An infinite length
    // is cut to 10 000 units.

    // The nearest hit.
    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kDefaultMaxDistance,
                        uint32_t layerMask = kAllLayers);
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kDefaultMaxDistance,
                        uint32_t layerMask = kAllLayers);

    // Every hit, sorted FARTHEST FIRST: the last hit in the list is the nearest one, the first is
    // the farthest. (The race code reads the last hit's distance as the wall ahead.)
    static std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kDefaultMaxDistance,
                                              uint32_t layerMask = kAllLayers);
    // The same into a caller's vector (cleared first; keeps its capacity, so a reused vector costs
    // no allocation per call). Returns the number of hits.
    static int RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& hits,
                          float maxDistance = kDefaultMaxDistance, uint32_t layerMask = kAllLayers);

    static Vec3 gravity();
    static void SetGravity(Vec3 g);

    // The layer collision matrix: colliders on two layers that ignore each other neither bounce
    // off each other nor report trigger contacts (ray casts still see both). Every pair of layers
    // collides until told otherwise; the setting outlives the world, as gravity does, and takes
    // effect at the next physics step. Layers outside 0..31 collide with everything.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
};

// ---- The world ----------------------------------------------------------------------------------------
// One instance, made by Install(): it joins the frame loop (PhysicsStep after every FixedUpdate)
// and listens to the scene for colliders and rigid bodies as they come and go.
class PhysicsWorld : public EngineSystem, public Scene::Listener {
public:
    // Makes the world and registers it; a second call returns the same world. Colliders of an
    // already loaded scene join at once.
    static PhysicsWorld& Install();
    // Unregisters and frees the world (and all its bodies).
    static void          Uninstall();
    static PhysicsWorld* Instance();

    ~PhysicsWorld() override;

    // One physics tick: push kinematic and static poses, one Bullet step of `dt`, pull dynamic
    // poses, then deliver the trigger contacts that began in this step.
    void PhysicsStep(float dt) override;

    void OnComponentAdded(Component* c) override;
    void OnComponentRemoved(Component* c) override;

    // Diagnostics for tests and benchmarks.
    int bodyCount() const;     // dynamic bodies in the simulation
    int colliderCount() const; // colliders taking part (enabled, active)
    // Contact manifolds and collision algorithms taken from the pools every world shares (none
    // once every world is gone).
    static int pooledInUse();

private:
    struct Impl;
    PhysicsWorld();
    friend struct Physics;
    friend class Rigidbody;
    friend class Collider;
    friend Stream<TriggerContact> OnTriggerEnterAsObservable(Component* c);
    std::unique_ptr<Impl>         m_impl;
};

} // namespace rr
