#include "game/race/enemy_controller.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/race/enemy_wall_move.h"
#include "game/race/player_model.h"

namespace rr {

void EnemyController::Start() {
    model = GetComponent<PlayerModel>();
    Messages(MessageService::stopAllEnemies, MessageService::run)
        .Subscribe([this](const MessageController& m) { StartGame(m); })
        .AddTo(this);
}

void EnemyController::StartGame(const MessageController& value) {
    if (value.ID() == MessageService::stopAllEnemies) {
        ++_stopsHeard;
        StopMove();
    } else if (value.ID() == MessageService::run) {
        Routines::StartGlobal(WaitForUse());
    }
}

Routine EnemyController::WaitForUse() {
    Ref<EnemyController> self(this);
    const int            stopsBefore = _stopsHeard;
    co_await WaitForSeconds{_delay};
    if (!self) co_return;
    // The opponent was told to stop while it waited: its race is over before it began.
    if (self->_stopsHeard != stopsBefore) co_return;
    if (!self->model) {
        LogError("EnemyController: " + self->ToString() + " has no PlayerModel; the opponent does not start");
        co_return;
    }
    auto* move = self->gameObject()->AddComponent<EnemyWallMove>();
    self->model->SetMove(move);
}

void EnemyController::StopMove() {
    if (!model) return;
    if (Component* move = model->MoveComponent()) {
        move->SetEnabled(false); // it stops at once; the destroy follows at the end of the frame
        Destroy(move);
    }
}

} // namespace rr
