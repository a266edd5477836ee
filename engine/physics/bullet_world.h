#pragma once
// Bullet's world as the physics runs it (engine/physics/world_impl.h): the dynamics world with its
// passes over every object cut to the objects that move, the island bookkeeping over those alone,
// the broadphase that rebuilds its trees, and the configuration every world shares.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

namespace rr {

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

} // namespace rr
