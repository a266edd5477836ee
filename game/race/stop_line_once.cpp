/*
 * Entering only sets a flag, which repeated entries leave as it is; Update then disables the
 * BoxCollider, if there is one, and finally itself.
 */
#include "game/race/stop_line_once.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"
#include "game/race/player_model.h"

namespace rr {

void StopLineOnce::OnTriggerEnter(Collider& other) {
    if (other.gameObject()->GetComponentInParent<PlayerModel>()) _used = true;
}

void StopLineOnce::Update() {
    if (!_used) return;
    if (auto* volume = GetComponent<BoxCollider>()) volume->SetEnabled(false);
    SetEnabled(false);
}

} // namespace rr
