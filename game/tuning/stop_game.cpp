/*
 * Records a win in the model, then publishes stopGame.
 */
#include "game/tuning/stop_game.h"

#include "engine/core/log.h"
#include "game/core/message.h"
#include "game/core/model.h"

namespace rr {

void StopGame::Start() {
    Model* model = Model::Instance();
    if (!model) {
        LogError(ToString() + ": found no model; the level is not ended");
        return;
    }
    // Set before publishing, because SoundMap reads IsWin on stopGame to pick its sound.
    model->SetIsWin(true);
    Publish(MessageController::Create(this, MessageService::stopGame, "<color=#efa94a>Stop game</color>"));
}

} // namespace rr
