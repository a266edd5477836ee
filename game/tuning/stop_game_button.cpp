#include "game/tuning/stop_game_button.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"
#include "game/core/message.h"

namespace rr {

void StopGameButton::Start() {
    auto* button = GetComponent<Button>();
    if (!button) return;
    button->onClick().Subscribe([this](Unit) { OnClick(); }).AddTo(this);
    // A level that is over (lost, won, or ended here) cannot be ended as won any more: a late
    // press would turn a shown loss into a win in the model.
    Messages(MessageService::stopGame)
        .Subscribe([this](const MessageController&) {
            if (auto* b = GetComponent<Button>()) b->SetInteractable(false);
        })
        .AddTo(this);
}

void StopGameButton::OnClick() {
    if (SceneObject* target = stopGame.Get()) target->SetActive(true);
    if (auto* button = GetComponent<Button>()) button->SetInteractable(false);
}

} // namespace rr
