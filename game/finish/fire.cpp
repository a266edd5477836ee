#include "game/finish/fire.h"

#include "engine/core/time.h"
#include "game/core/model.h"

namespace rr {

void Fire::SetDamage() {
    if (!gameObject()->activeInHierarchy()) return; // a fire switched off never burns down
    if (_tmpTime > cooldown) CheckHP();
    else _tmpTime += Time::deltaTime();
}

void Fire::CheckHP() {
    hp -= damage;
    _tmpTime = 0.0f;
    if (hp <= 0) {
        if (Model* model = Model::Instance()) ++model->xBonus;
        onObject = false;
        isDie    = true;
        ShowStage(-1);
        if (SceneObject* fx = _effect.Get()) fx->SetActive(true);
        return;
    }
    // Exactly one stage burns, by the HP left: a damage that jumps over a band never leaves the
    // large flames burning beside the small ones.
    const int stage = hp >= 6 ? 0 : hp >= 4 ? 1 : 2;
    if (stage == 0) return;
    ShowStage(stage);
    if (SceneObject* fx = _effect.Get()) fx->SetActive(true);
}

void Fire::ShowStage(int stage) {
    for (size_t i = 0; i < fires.size(); ++i)
        if (SceneObject* flames = fires[i].Get()) flames->SetActive(static_cast<int>(i) == stage);
}

} // namespace rr
