/*
 * Counts HP down and, on the hit that uses it up, runs the fall.
 */
#include "game/finish/shoot_target.h"

#include "engine/scene/scene_object.h"
#include "game/core/model.h"
#include "game/finish/move_target.h"

namespace rr {

void ShootTarget::SetDamage(int damage) {
    // Without this, a later hit on a downed target would raise xBonus again.
    if (isDie) return;
    HP -= damage;
    if (HP > 0) return;
    if (Animator* a = animator.Get()) a->SetEnabled(true);
    isDie = true;
    if (Model* model = Model::Instance()) ++model->xBonus;
    if (Transform* parent = transform()->parent())
        if (auto* mover = parent->gameObject()->GetComponent<MoveTarget>()) mover->isActive = false;
}

} // namespace rr
