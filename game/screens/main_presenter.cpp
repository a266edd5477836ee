#include "game/screens/main_presenter.h"

#include "engine/core/log.h"
#include "engine/rx/watch.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/screens/main_view.h"

#include <optional>
#include <string>

namespace rr {

void MainPresenter::Start() {
    Ref<Model> model(Model::Instance());
    if (!model) {
        LogError("MainPresenter: " + ToString() + " found no model; the level label stays as it is");
        return;
    }
    // The stars of the level as the save has them: none before it was ever won.
    if (auto* v = dynamic_cast<MainView*>(view.Get())) v->ShowStars(model->BestStars());
    // Sampled once per frame: a level change shows on the label by the end of the frame after it.
    ObserveEveryValueChanged<std::optional<int>>([model]() -> std::optional<int> {
        if (Model* m = model.Get()) return m->Level.Value();
        return std::nullopt; // the scene is going away
    })
        .Where([](const std::optional<int>& l) { return l.has_value(); })
        .Subscribe([this](const std::optional<int>& l) {
            auto* v = dynamic_cast<MainView*>(view.Get());
            if (Text* label = v ? v->t_level.Get() : nullptr) label->SetText(std::to_string(*l) + " LVL");
        })
        .AddTo(this);
}

void MainPresenter::StartGame() {
    Publish(MessageController::Create(this, MessageService::startGame, "<color=#00c77b>Start game</color>"));
    if (ViewPanel* v = view.Get()) v->DestroySelf();
}

} // namespace rr
