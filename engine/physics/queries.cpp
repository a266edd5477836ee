// What the game asks of the physics world: ray casts, which layers collide, gravity.
#include "engine/physics/world_impl.h"

namespace rr {

// ---- Ray casts ---------------------------------------------------------------------------------------
namespace {
// State of one cast: Bullet's box tree proposes candidates by their bounding boxes, and Test then
// checks each collider's own oriented box. Either output, all or best, may be null.
struct RayCollector : btBroadphaseRayCallback {
    Vec3                     origin, dir;
    float                    maxT  = 0.0f;
    uint32_t                 mask  = ~0u;
    std::vector<RaycastHit>* all   = nullptr;
    RaycastHit*              best  = nullptr;
    int                      count = 0;

    void Test(PhysicsColliderRec* r) {
        Collider* c     = r->collider;
        const int layer = c->gameObject()->layer();
        // The range check comes first because shifting a 32-bit mask by a negative amount or by
        // more than 31 is undefined.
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
        // The first hit overwrites whatever the caller left in best, so its old distance is never
        // compared. maxT is not shortened to the nearest hit, so count covers the farther ones
        // too.
        if (best && (count == 1 || t < best->distance)) *best = h;
    }
    // A body has one proxy for all its boxes, so each part is tested separately and one body can
    // give several hits.
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (auto* c = ColliderOf(o)) Test(c);
        else if (auto* b = BodyOf(o))
            for (PhysicsColliderRec* p : b->parts) Test(p);
        return true;
    }
};
} // namespace

int PhysicsWorld::Impl::Ray(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask, std::vector<RaycastHit>* all,
                            RaycastHit* nearest) {
    // Cleared before the input checks, so a rejected ray leaves an empty list and no stale hits.
    if (all) all->clear();
    const float len = glm::length(direction);
    // The negated comparison also turns away a NaN length. An infinite maxDistance passes and is
    // cut to kRayCap below.
    if (!(len > 1e-12f) || !(maxDistance > 0.0f) || std::isnan(maxDistance)) return 0;
    // Scene changes still pending must reach the boxes and the tree before they are queried.
    if (dirty) Sync();
    RayCollector cb;
    cb.origin            = origin;
    // Unit length makes distances world units: direction (0, 0, 2) with maxDistance 5 ends 5 units
    // away, not 10.
    cb.dir               = direction / len;
    cb.maxT              = std::min(maxDistance, kRayCap);
    cb.mask              = mask;
    cb.all               = all;
    cb.best              = nearest;
    const btVector3 from = ToBt(origin), to = ToBt(origin + cb.dir * cb.maxT);
    const btVector3 d = ToBt(cb.dir);
    for (int i = 0; i < 3; ++i) {
        // An axis the ray doesn't move along gets a huge inverse instead of a division by zero;
        // -0.5 gives -2 and sign 1.
        cb.m_rayDirectionInverse[i] = d[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / d[i];
        cb.m_signs[i]               = cb.m_rayDirectionInverse[i] < 0.0;
    }
    cb.m_lambda_max = cb.maxT;
    broadphase.rayTest(from, to, cb);
    if (all)
        std::sort(all->begin(), all->end(), [](const RaycastHit& x, const RaycastHit& y) {
            // The nearest hit is therefore at the back. Equal distances fall back to the handle
            // index, since the tree's visiting order is no stable tie-break.
            if (x.distance != y.distance) return x.distance > y.distance; // farthest first
            return x.collider->handle().index < y.collider->handle().index;
        });
    return cb.count;
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask) {
    PhysicsWorld* w = PhysicsWorld::Instance();
    if (!w) return false;
    RaycastHit best;
    // On a miss the caller's hit keeps its old contents.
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

// Keeps the matrix symmetric: ignoring 3 and 5 clears bit 5 in row 3 and bit 3 in row 5.
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (!InLayerRange(layerA) || !InLayerRange(layerB)) return;
    LayerMatrix&   m = Layers();
    const uint32_t a = 1u << layerA, b = 1u << layerB;
    const uint32_t rowA = ignore ? m.rows[layerA] & ~b : m.rows[layerA] | b;
    const uint32_t rowB = ignore ? m.rows[layerB] & ~a : m.rows[layerB] | a;
    // An unchanged matrix keeps its version, as a new one makes the next Sync wake every collider.
    if (rowA == m.rows[layerA] && rowB == m.rows[layerB]) return;
    m.rows[layerA] = rowA;
    m.rows[layerB] = rowB;
    ++m.version;
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    if (!InLayerRange(layerA) || !InLayerRange(layerB)) return false;
    // A set bit means the layers collide, hence the negation.
    return !((Layers().rows[layerA] >> layerB) & 1u);
}

Vec3 Physics::gravity() { return GravitySetting(); }
// The setting is stored even with no world installed; SyncBody later compares it with what each
// body last received.
void Physics::SetGravity(Vec3 g) {
    GravitySetting() = g;
    if (PhysicsWorld* w = PhysicsWorld::Instance()) {
        w->m_impl->world.setGravity(ToBt(g));
        w->m_impl->dirty = true; // bodies take the new gravity at the next sync
    }
}

} // namespace rr
