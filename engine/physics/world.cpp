// The physics world: Bullet kept in step with the scene, the physics step and its trigger contacts,
// install and the scene listener (engine/physics/world_impl.h).
#include "engine/physics/world_impl.h"

namespace rr {

// ---- Keeping Bullet in step with the scene --------------------------------------------------------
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
    r.boxChanged    = false;
    Collider*  c    = r.collider;
    const bool part = c->isActiveAndEnabled();
    Rigidbody* rb   = part ? c->attachedRigidbody() : nullptr;
    if (rb && !rb->m_rec) Add(rb);
    const bool         dyn = rb && !rb->isKinematic;
    const ColliderMode want =
        !part ? ColliderMode::Off : (dyn && !c->isTrigger() ? ColliderMode::InBody : ColliderMode::Standalone);

    if (!part) r.parked = true; // (off the list at the end of this sync)
    if (want != r.mode || rb != r.rigidbody || c->isTrigger() != r.trigger || dyn != r.dynamicBody) {
        Detach(r);
        if (want == ColliderMode::Off) return;
        r.mode = want;
        ++collidersOn;
        r.rigidbody = rb;
        if (rb) InsertInOrder(rb->m_rec->attached, &r, [](const PhysicsColliderRec* x) { return x->id; });
        r.trigger     = c->isTrigger();
        r.dynamicBody = dyn;
        if (want == ColliderMode::Standalone && dyn)
            InsertInOrder(riders, &r, [](const PhysicsColliderRec* x) { return x->id; });
        r.boxChanged = RefreshBox(r, true);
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
        if (!rb && bulk) joining.push_back(&r);
        else AddStandalone(r);
        Settle(r);
        return;
    }
    if (want == ColliderMode::Off) return;

    r.boxChanged = RefreshBox(r, false);
    if (r.boxChanged) EnsureShape(r);
    if (want == ColliderMode::Standalone) {
        RefreshFilter(r);
        if (r.boxChanged) PushStandalone(r, false);
        Settle(r);
    }
}

// Static colliders that join many at a time (a level's load) join Bullet in the order of their
// ids with the bits reversed (1/2, 1/4, 3/4, ... of the way through the list) rather than one
// after the other along the road: Bullet's box trees grow an insertion at a time, and boxes
// inserted in order along a line make a tree as deep as the line is long, each insertion walking
// all of it (quadratic in the walls of a level at its first steps).
void PhysicsWorld::Impl::JoinInBulk() {
    bulk              = false;
    const size_t n    = joining.size();
    int          bits = 0;
    while ((size_t{1} << bits) < n) ++bits;
    for (size_t k = 0; k < (size_t{1} << bits); ++k) {
        size_t i = 0;
        for (int b = 0; b < bits; ++b)
            if (k & (size_t{1} << b)) i |= size_t{1} << (bits - 1 - b);
        if (i >= n) continue;
        PhysicsColliderRec& r = *joining[i];
        if (r.mode == ColliderMode::Standalone && !r.object->getBroadphaseHandle()) AddStandalone(r);
    }
    joining.clear();
}

// A static collider is in step with its transform and settings now; until something changes one
// of them its sync would do nothing, so it leaves the list (off it at the end of this sync).
void PhysicsWorld::Impl::Settle(PhysicsColliderRec& r) {
    if (r.rigidbody) return;
    if (!r.tracking) r.collider->transform()->TrackMoves(), r.tracking = true;
    r.settled = true;
}

void PhysicsWorld::Impl::OnTransformMoved(Transform& t) {
    PhysicsWorld* w = InstanceSlot();
    if (!w) return;
    for (const auto& c : t.gameObject()->components())
        if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->m_rec) w->m_impl->Wake(*col->m_rec);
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
        const Quat lq = p.box.rotation == rot ? QuatIdentity() : inv * p.box.rotation;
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
    const bool moved =
        !SamePose(pos, rot, b.lastPos, b.lastRot) || !SamePose(offsetPos, offsetRot, b.offsetPos, b.offsetRot);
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
        Simulate(b);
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
    Rigidbody* rb     = b.rb;
    const bool active = rb->gameObject()->activeInHierarchy();
    const bool want   = !rb->isKinematic && active;
    if (!want) {
        RemoveBodyFromWorld(b);
        if (!active) b.parked = true; // (off the list at the end of this sync)
        return;
    }
    // Nothing to place when neither the body's transform nor any of its boxes moved since.
    Transform*     t       = rb->transform();
    const uint64_t stamp   = t->worldStamp();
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
    // A new layer matrix: every settled collider takes its new filter.
    if (layersSeen != Layers().version) {
        for (auto& r : colliders) Wake(*r);
        layersSeen = Layers().version;
    }
    MergeWoken();
    bulk = awakeColliders.size() >= kBulk;
    // (A collider's sync may make its body's record, which joins the end of awakeBodies.)
    for (size_t i = 0; i < awakeColliders.size(); ++i) SyncCollider(*awakeColliders[i]);
    if (bulk) JoinInBulk();
    for (size_t i = 0; i < awakeBodies.size(); ++i) SyncBody(*awakeBodies[i]);
    std::erase_if(awakeColliders, [](PhysicsColliderRec* r) {
        r->listed = !r->parked && !r->settled;
        return !r->listed;
    });
    std::erase_if(awakeBodies, [](const PhysicsBodyRec* b) { return b->parked; });
    retired.clear();
}

// ---- The physics step ---------------------------------------------------------------------------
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
            if (!glm::all(glm::equal(rb->m_impulse, Vec3(0.0f))))
                body.applyCentralImpulse(ToBt(rb->m_impulse)), any = true;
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
    for (PhysicsBodyRec* bp : simulated) {
        PhysicsBodyRec& b = *bp;
        if (b.body->getActivationState() != ACTIVE_TAG) continue; // (asleep: nothing to ask)
        btRigidBody& body = *b.body;
        if (b.rb->sleepDelay < gDeactivationTime && body.getDeactivationTime() > b.rb->sleepDelay)
            body.setActivationState(WANTS_DEACTIVATION);
    }

    // Dynamic bodies write their pose back; what rides on them follows.
    bool anyMoved = false;
    for (PhysicsBodyRec* bp : simulated) {
        PhysicsBodyRec& b = *bp;
        b.pulled          = false;
        if (!b.body->isActive()) continue;
        b.pulled               = true;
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
        for (PhysicsBodyRec* bp : simulated)
            if (bp->pulled)
                for (PhysicsColliderRec* part : bp->parts) RefreshBox(*part, true);
        for (PhysicsColliderRec* rp : riders) {
            PhysicsColliderRec& r = *rp;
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
        return o->getUserIndex() == kTagCollider &&
               (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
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
    const auto&  comps = obj->components();
    const size_t n     = comps.size(); // components added by a handler get the next contact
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

// ---- Install, scene listener, trigger streams -------------------------------------------------------
PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    for (auto& r : m_impl->colliders) {
        if (r->tracking) r->collider->transform()->UntrackMoves();
        r->collider->m_rec = nullptr;
    }
    for (auto& b : m_impl->bodies) b->rb->m_rec = nullptr;
}

PhysicsWorld* PhysicsWorld::Instance() { return InstanceSlot(); }

PhysicsWorld& PhysicsWorld::Install() {
    if (PhysicsWorld* w = InstanceSlot()) return *w;
    auto* w        = new PhysicsWorld();
    InstanceSlot() = w;
    FrameLoop::AddSystem(w);
    Scene::AddListener(w);
    Transform::AddMoveHandler(&Impl::OnTransformMoved);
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
        // The colliders here and below that stood on their own now move with it.
        rb->transform()->ReportMoves();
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
