/*
 * Redoes the line of a shot every frame from the runner's pose and casts it to place the mark.
 * Update finds the PlayerShooting through the model's PlayerGO and keeps it while it lives. Its
 * stopped state decides whether the mark is shown, and only a shown mark is moved.
 */
#include "game/finish/aim_mark.h"

#include "engine/physics/physics.h"
#include "game/core/model.h"
#include "game/race/player_model.h"

#include <cmath>

namespace rr {

void AimMark::Update() {
    SceneObject* drawn = mark.Get();
    if (!drawn) return;
    PlayerShooting* shooting = m_shooting.Get();
    if (!shooting)
        if (const Model* model = Model::Instance())
            if (SceneObject* runner = model->PlayerGO.Value().Get()) {
                shooting   = runner->GetComponent<PlayerShooting>();
                m_shooting = shooting;
            }
    const bool aiming = shooting && !shooting->isStopped();
    if (drawn->activeSelf() != aiming) drawn->SetActive(aiming);
    if (!aiming) return;

    // The line a shot fired now would take (PlayerShooting::CheckTargets and Shoot).
    const Transform*   runner = shooting->transform();
    const PlayerModel* model  = shooting->GetComponent<PlayerModel>();
    // Without a PlayerModel or a gun point the line starts at the runner's own position.
    const Transform*   muzzle = model ? model->pointForGun.Get() : nullptr;
    const Vec3         from   = muzzle ? muzzle->position() : runner->position();
    Vec3               dir    = runner->forward() + runner->right() * shooting->right;
    const float        length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length <= 0.0f) return;
    // The drop comes after normalising, so the lean does not change it: 12 units out it is 0.24.
    dir = dir / length - kUp * 0.02f;

    RaycastHit hit;
    const Vec3 at = Physics::Raycast(from, dir, hit, reach, layerMask) ? hit.point : from + dir * reach;
    drawn->transform()->SetPosition(at);
}

bool AimMark::shown() const {
    const SceneObject* drawn = mark.Get();
    return drawn && drawn->activeInHierarchy();
}

} // namespace rr
