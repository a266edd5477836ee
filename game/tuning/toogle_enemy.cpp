/*
 * Flips the opponent's active state on each change of a toggle, resolving the opponent at start
 * and looking it up through its reference at every flip.
 */
#include "game/tuning/toogle_enemy.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"
#include "game/core/model.h"

namespace rr {

void ToogleEnemy::Start() {
    // An opponent set beforehand takes precedence over the model's.
    if (!enemy)
        if (Model* m = Model::Instance()) enemy = m->EnemyGO.Value();
    auto* toggle = GetComponent<Toggle>();
    if (!toggle) {
        LogError(ToString() + ": no toggle on its object; the opponent cannot be switched");
        return;
    }
    toggle->onValueChanged().Subscribe([this](bool) { EnemyOnOff(); }).AddTo(this);
}

void ToogleEnemy::EnemyOnOff() {
    SceneObject* target = enemy.Get();
    if (!target) {
        // A level without an opponent (or one already gone): nothing to switch.
        if (!_warned) LogWarning(ToString() + ": no opponent to switch");
        // Stays set, so repeated clicks without an opponent log one warning.
        _warned = true;
        return;
    }
    const bool on = !target->activeInHierarchy();
    target->SetActive(on);
    if (Text* label = text.Get()) label->SetText(on ? "Враг On" : "Враг Off");
}

} // namespace rr
