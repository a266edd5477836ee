/*
 * Runs the hose from the viewToFire message until every fire is out. The message starts a routine
 * that waits for a held pointer and then opens _canUse, the gate of Update. Each held frame first
 * burns the marked fires and counts those out, then turns the hose and casts the jet's ray, so a
 * newly marked fire takes its first tick a frame later.
 */
#include "game/finish/fire_controller.h"

#include "engine/input/input.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/finish/fire.h"

#include <cmath>

namespace rr {

void FireController::Start() {
    _camera = Camera::main();
    for (Transform* child : transform()->children())
        if (Fire* fire = child->gameObject()->GetComponent<Fire>()) fires.push_back(fire);

    Messages(MessageService::viewToFire).Subscribe([this] { Routines::StartGlobal(WaitForUse()); }).AddTo(this);
    Messages(MessageService::stopGame).Subscribe([this] { _canUse = false; }).AddTo(this);
}

Routine FireController::WaitForUse() {
    Ref<FireController> self(this);
    while (!Input::GetMouseButton(0)) {
        co_await NextFrame();
        // The routine runs globally and can outlast this component, so the reference is checked
        // after every wait before a member is touched.
        if (!self) co_return;
    }
    _canUse = true;
    if (SceneObject* jet = effect.Get()) jet->SetActive(true);
    Publish(MessageController::Create(this, MessageService::startToShot));
}

void FireController::Update() {
    if (!_canUse) return;
    if (Input::GetMouseButtonDown(0)) {
        // Each press takes a new start point and yaw, so the hose turns on from where it stands
        // instead of jumping to the pointer.
        _mouseTap = PointerViewportPoint(_camera.Get());
        if (Transform* hose = rukav.Get()) _lastAgnleY = Yaw(*hose);
    }
    if (!Input::GetMouseButton(0)) return; // nothing burns down while the pointer is up

    for (const Ref<Fire>& ref : fires) {
        Fire* fire = ref.Get();
        if (!fire || fire->isDie) { // a fire that is gone burns no more
            ++_countDie;
            continue;
        }
        if (!fire->onObject) continue;
        fire->SetDamage();
        if (fire->isDie) ++_countDie;
    }
    if (_countDie == static_cast<int>(fires.size())) {
        if (SceneObject* jet = effect.Get()) jet->SetActive(false);
        // Set before publishing, because subscribers to stopGame may read IsWin at once.
        if (Model* model = Model::Instance()) model->SetIsWin(true);
        Publish(MessageController::Create(this, MessageService::stopGame));
        _canUse = false;
    }
    // The count is rebuilt every held frame; carried over, it would add the same dead fires again.
    _countDie = 0;
    CheckFire();
}

void FireController::CheckFire() {
    const Vec3 pointer = PointerViewportPoint(_camera.Get());
    if (_mouseTap == Vec3(0.0f)) _mouseTap = pointer;
    Transform* hose = rukav.Get();
    if (hose) {
        if (std::isnan(_lastAgnleY)) _lastAgnleY = Yaw(*hose);
        // Pressed at x 0.40 with yaw 10 and dragged to 0.55, the hose stands at 15 + 10 = 25
        // degrees.
        hose->SetEulerAngles({0.0f, DragYaw(pointer.x, _mouseTap.x, _lastAgnleY), 0.0f});
    }

    SceneObject* jet = effect.Get();
    if (!jet) return;
    _ray = AimRay(jet->transform()->position(), jet->transform()->forward());
    if (!Physics::Raycast(_ray.origin, _ray.direction, _hit, kRayLength, layerMaskFire)) return;
    Fire* fire = _hit.gameObject() ? _hit.gameObject()->GetComponent<Fire>() : nullptr;
    if (!fire) return;
    lastFire = fire;
    if (!fire->isDie) fire->onObject = true; // a mark stays: it burns down until it is out
}

} // namespace rr
