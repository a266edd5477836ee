/*
 * Turns a held pointer into yaw and bullets. Update gates on the stop flag and the first press,
 * then Move adds up held time, calls Shoot once the cooldown has passed, and CheckTargets after
 * it. The two share _ray: CheckTargets writes the aim that a later frame's Shoot reads.
 */
#include "game/finish/player_shooting.h"

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/scene/scene.h"
#include "game/core/feel_event.h"
#include "game/core/message.h"
#include "game/finish/bullet.h"
#include "game/race/player_model.h"

#include <cmath>

namespace rr {

void PlayerShooting::Start() {
    _camera = Camera::main();
    model   = GetComponent<PlayerModel>();
    // Until the first aim, shots would go where the runner faces.
    _ray = AimRay(transform()->position(), transform()->forward());
    if (PlayerModel* m = model.Get()) {
        if (SceneObject* gun = m->gun.Get()) gun->SetActive(true);
        if (Animator* a = m->animator.Get()) a->SetBool("Aim_b", true);
    }
    Messages(MessageService::stopGame).Subscribe([this] { _isStopped = true; }).AddTo(this);
}

void PlayerShooting::Update() {
    if (_isStopped) return;
    if (!_canUse) {
        if (!Input::GetMouseButtonDown(0)) return; // a pointer held since before does not shoot
        // Falls through to Move in the same frame, where the press still reads as down and records
        // the drag's start point and yaw.
        _canUse = true;
    }
    Move();
}

void PlayerShooting::Move() {
    if (Input::GetMouseButtonDown(0)) {
        _mouseTap   = PointerViewportPoint(_camera.Get());
        _lastAgnleY = Yaw(*transform());
    }
    if (!Input::GetMouseButton(0)) return;
    _tmpTime += Time::deltaTime(); // kept over a release: held time adds up until a shot
    if (_tmpTime > cooldown) Shoot();
    CheckTargets(); // the shot above flew along the previous frame's aim
}

void PlayerShooting::Shoot() {
    // The excess over the cooldown is dropped: with 0.2 s frames and a cooldown of 0.5, shots come
    // every 0.6 s of held time.
    _tmpTime       = 0.0f;
    PlayerModel* m = model.Get();
    if (!m) return;
    if (Animator* a = m->animator.Get()) a->SetTrigger("Shoot");
    const Transform* muzzle = m->pointForGun.Get();
    const Vec3       from   = muzzle ? muzzle->position() : transform()->position();
    const Quat       turn   = transform()->rotation();
    if (m->bullet.valid()) {
        if (SceneObject* shot = Instantiate(m->bullet, from, turn))
            if (auto* b = shot->GetComponent<Bullet>()) b->direction = _ray.direction - kUp * 0.02f;
    }
    Haptics::Vibrate(300);
    PublishFeel({FeelEvent::Kind::Shot});
    if (m->gunEffect.valid()) Instantiate(m->gunEffect, from + kUp * 0.2f, turn);
}

void PlayerShooting::CheckTargets() {
    const Vec3 pointer = PointerViewportPoint(_camera.Get());
    if (_mouseTap == Vec3(0.0f)) _mouseTap = pointer;
    // NaN marks a yaw not yet recorded; it needs isnan because NaN compares unequal even to
    // itself.
    if (std::isnan(_lastAgnleY)) _lastAgnleY = Yaw(*transform());
    transform()->SetEulerAngles({0.0f, DragYaw(pointer.x, _mouseTap.x, _lastAgnleY), 0.0f});

    const PlayerModel* m      = model.Get();
    const Transform*   muzzle = m ? m->pointForGun.Get() : nullptr;
    const Vec3         from   = muzzle ? muzzle->position() : transform()->position();
    // Built after the yaw is set, so the aim follows the new facing; at 0.15 the lean is about 8.5
    // degrees.
    _ray                      = AimRay(from, transform()->forward() + transform()->right() * right);
}

} // namespace rr
