#include "game/tuning/stop_game_button.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"

namespace rr {

void StopGameButton::Start() {
    if (auto* button = GetComponent<Button>()) button->onClick().Subscribe([this](Unit) { OnClick(); }).AddTo(this);
}

void StopGameButton::OnClick() {
    if (SceneObject* target = stopGame.Get()) target->SetActive(true);
    if (auto* button = GetComponent<Button>()) button->SetInteractable(false);
}

} // namespace rr
