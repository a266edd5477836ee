/*
 * Moves a bullet one step per frame and ends it on its first contact. That contact can come from
 * the trigger subscription made in Start or from the ray test Update runs before each move. Both
 * lead to Hit, where _hit lets only the first one count.
 */
#include "game/finish/bullet.h"

#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/platform/haptics.h"
#include "engine/scene/scene_object.h"
#include "game/finish/shoot_target.h"
#include "game/race/player_model.h"

#include <vector>

namespace rr {

void Bullet::Start() {
    OnTriggerEnterAsObservable(this).Subscribe([this](const TriggerContact& c) { Hit(c.otherObject()); }).AddTo(this);
}

void Bullet::Update() {
    if (_hit) return;
    const Vec3 from = transform()->position();
    // MoveTowards cannot pass its goal, so a direction of length 1 caps the step at 1 unit, even
    // where speed 30 over 0.05 s would give 1.5.
    const Vec3 to   = MoveTowards(from, from + direction, speed * Time::deltaTime());
    if (Sweep(from, to)) return;
    transform()->SetPosition(to);
}

// The colliders this bullet's layer meets, on the path of one step; the runners never stop their
// own shots.
bool Bullet::Sweep(Vec3 from, Vec3 to) {
    const Vec3  path   = to - from;
    const float length = glm::length(path);
    if (length <= 0.0f) return false;
    const int layer = gameObject()->layer();
    uint32_t  mask  = 0;
    // The ray gets its layers from the collision matrix, so it skips those the bullet's layer
    // ignores.
    for (int l = 0; l < 32; ++l)
        if (!Physics::GetIgnoreLayerCollision(layer, l)) mask |= 1u << l;
    static thread_local std::vector<RaycastHit> hits;
    Physics::RaycastAll(from, path, hits, length, mask);
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) { // nearest first
        SceneObject* obj = it->gameObject();
        if (!obj || obj == gameObject() || obj->GetComponentInParent<PlayerModel>() ||
            obj->GetComponentInParent<Bullet>())
            continue;
        // The bullet moves to the contact point before Hit, which makes the effect at the bullet's
        // position.
        transform()->SetPosition(it->point);
        Hit(obj);
        return true;
    }
    return false;
}

void Bullet::Hit(SceneObject* touched) {
    if (_hit) return; // a contact in the same frame as the sweep's hit
    _hit = true;
    if (touched)
        if (auto* target = touched->GetComponent<ShootTarget>()) target->SetDamage(damage);
    if (effect.valid()) Instantiate(effect, transform()->position(), QuatIdentity());
    Haptics::Vibrate(200);
    Destroy(gameObject());
}

} // namespace rr
