#include "game/race/player_controller.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/core/fire_offer.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/wall_move.h"

namespace rr {

using race::RunnerAnim;

void PlayerController::Start() {
    if (!model) model = GetComponent<PlayerModel>();

    Messages(MessageService::stopGame, MessageService::run)
        .Subscribe([this](const MessageController& m) { GameManagement(m); })
        .AddTo(this);

    Messages(MessageService::sendWithObject)
        .Subscribe([this](const MessageController& m) { SetFireController(m.Sender()); })
        .AddTo(_disposables);

    OnTriggerEnterAsObservable(this)
        .Subscribe([this](const TriggerContact& c) {
            if (c.other) CheckLine(*c.other);
        })
        .AddTo(this);
}

void PlayerController::GameManagement(const MessageController& value) {
    if (value.ID() == MessageService::run) {
        auto* move = gameObject()->AddComponent<WallMove>();
        model->SetMove(move);
    } else {
        StopGame();
    }
}

namespace {
// A destroy takes effect at the end of the frame; switched off too, the movement gets no further
// tick in this frame (a held pointer would otherwise put the runner back into its walk-back pose).
void RemoveMovement(Component* move) {
    move->SetEnabled(false);
    Destroy(move);
}
} // namespace

void PlayerController::StopGame() {
    if (Component* move = model->MoveComponent()) RemoveMovement(move);
    Animator& animator = *model->animator;
    if (animator.GetBool(RunnerAnim::Run_b)) animator.SetBool(RunnerAnim::Run_b, false);
    if (animator.GetBool(RunnerAnim::Backward_b)) animator.SetBool(RunnerAnim::Backward_b, false);
}

void PlayerController::CheckLine(Collider& collider) {
    if (!collider.gameObject()->CompareTag("FinishLine")) return;

    Publish(MessageController::Create(this, MessageService::stopAllEnemies));

    if (auto* move = GetComponent<WallMove>()) RemoveMovement(move); // the runner stops where it is

    // The fireman leaves the scene to the hose; the police runner stays, and the shooting stage
    // hands it its gun a second later (it listens for `viewToShot`).
    int id = MessageService::viewToShot;
    if (playerType == PlayerType::Fireman) {
        Routines::StartGlobal(WaitForDisable());
        id = MessageService::viewToFire;
    }

    Publish(MessageController::Create(this, id, "<color=yellow>Finish</color>"));
}

Routine PlayerController::WaitForDisable() {
    Ref<PlayerController> self(this);
    co_await WaitForSeconds{2.0f};
    if (!self) co_return;
    gameObject()->SetActive(false); // the fireman leaves the scene to the hose
}

void PlayerController::SetFireController(const Ref<Component>& data) {
    auto* offer = dynamic_cast<IFireOffer*>(data.Get());
    if (!offer || !offer->IsPlayerSide()) return; // anything else is ignored; the offer stays open
    fireController = data;
    _disposables.Dispose(); // later offers are not heard
}

} // namespace rr
