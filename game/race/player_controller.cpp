#include "game/race/player_controller.h"

#include "engine/anim/animator.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/core/log.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/wall_move.h"

// The finish stages build on the race; until a build carries them, the hand-over has nobody to
// hand over to (and says so) instead of not building.
#if __has_include("game/finish/fire_controller.h")
#include "game/finish/fire_controller.h"
#define RR_HAS_FIRE_CONTROLLER 1
#endif
#if __has_include("game/finish/player_shooting.h")
#include "game/finish/player_shooting.h"
#define RR_HAS_PLAYER_SHOOTING 1
#endif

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

    int id = MessageService::viewToShot;
    if (playerType == PlayerType::Fireman) {
        Routines::StartGlobal(WaitForDisable());
        id = MessageService::viewToFire;
    } else {
        Routines::StartGlobal(WaitForShot());
    }

    Publish(MessageController::Create(this, id, "<color=yellow>Finish</color>"));
}

Routine PlayerController::WaitForDisable() {
    Ref<PlayerController> self(this);
    co_await WaitForSeconds{2.0f};
    if (!self) co_return;
    gameObject()->SetActive(false); // the fireman leaves the scene to the hose
}

Routine PlayerController::WaitForShot() {
    Ref<PlayerController> self(this);
    co_await WaitForSeconds{1.0f};
    if (!self) co_return;
#ifdef RR_HAS_PLAYER_SHOOTING
    gameObject()->AddComponent<PlayerShooting>();
#else
    LogError("PlayerController: this build has no shooting finish; " + ToString() + " stays where it is");
#endif
}

void PlayerController::SetFireController(const Ref<Component>& data) {
#ifdef RR_HAS_FIRE_CONTROLLER
    auto* controller = dynamic_cast<FireController*>(data.Get());
    if (!controller || controller->playerSide == PlayerSide::Enemy) return;
    fireController = controller;
    _disposables.Dispose(); // later offers are not heard
#else
    (void)data; // without the fire finish no sender can be a fire controller
#endif
}

} // namespace rr
