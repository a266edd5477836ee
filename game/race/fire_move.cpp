/*
 * Polls the engine's primary button afresh on each query, so no press state is stored here;
 * starting publishes stopAllEnemies, and both queries of the opponent's variant throw.
 */
#include "game/race/fire_move.h"

#include "engine/input/input.h"
#include "game/core/message.h"

namespace rr {

void FireMove::Start() { Publish(MessageController::Create(this, MessageService::stopAllEnemies)); }

bool FireMove::GetMouseButton() { return Input::GetMouseButton(0); }
bool FireMove::GetMouseButtonUp() { return Input::GetMouseButtonUp(0); }

bool EnemyFireMove::GetMouseButton() { throw NotImplementedError("EnemyFireMove::GetMouseButton"); }
bool EnemyFireMove::GetMouseButtonUp() { throw NotImplementedError("EnemyFireMove::GetMouseButtonUp"); }

} // namespace rr
