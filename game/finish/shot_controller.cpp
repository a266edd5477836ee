#include "game/finish/shot_controller.h"

#include "engine/input/input.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/finish/player_shooting.h"
#include "game/finish/shoot_target.h"

namespace rr {

void ShotController::Start() {
    Messages(MessageService::viewToShot)
        .Subscribe([this](const MessageController& m) {
            Routines::StartGlobal(WaitForUse());
            Ref<SceneObject> runner;
            if (Component* sender = m.Sender().Get()) runner = sender->gameObject();
            Routines::StartGlobal(WaitForShot(runner));
        })
        .AddTo(this);
}

Routine ShotController::WaitForUse() {
    Ref<ShotController> self(this);
    while (!Input::GetMouseButton(0)) {
        co_await NextFrame();
        if (!self) co_return;
    }
    started = true;
    Publish(MessageController::Create(this, MessageService::startToShot));
}

// The runner that crossed the finish line draws its gun a second later; the race knows nothing of
// the shooting stage, so the stage hands it over.
Routine ShotController::WaitForShot(Ref<SceneObject> runner) {
    co_await WaitForSeconds{kHandOverDelay};
    SceneObject* obj = runner.Get();
    if (!obj || obj->isDestroyPending() || obj->GetComponent<PlayerShooting>()) co_return;
    obj->AddComponent<PlayerShooting>();
}

void ShotController::FixedUpdate() {
    if (!started) return;
    for (const Ref<ShootTarget>& ref : targets) {
        const ShootTarget* target = ref.Get();
        if (!target || target->isDie) ++countDie; // a target that is gone stands no more
    }
    if (countDie == static_cast<int>(targets.size())) {
        started = false;
        if (Model* model = Model::Instance()) model->SetIsWin(true);
        Publish(MessageController::Create(this, MessageService::stopGame));
    }
    countDie = 0;
}

} // namespace rr
