#include "game/screens/lose_view.h"

#include "engine/core/log.h"
#include "game/core/message.h"
#include "game/core/model.h"

#include <climits>

namespace rr {

LoseView::LoseView() : LeaderboardView(kRules) {}

void LoseView::Start() {
    // 1. Every stopGame of the level.
    Messages(MessageService::stopGame).Subscribe([this] { State(); }).AddTo(this);
    // 2. Store the result and play the level again.
    if (Button* button = b_button.Get()) button->onClick().Subscribe([this] { Retry(); }).AddTo(this);
    else LogError("LoseView: " + ToString() + " has no b_button; the level cannot be played again");
}

void LoseView::State() {
    const Model* model = Model::Instance();
    if (!model || model->IsWin()) return;
    Show();
    if (_scored) return; // one loss, one penalty
    _scored = true;
    Score();
}

void LoseView::Score() {
    const Model* model = Model::Instance();
    const int    walls = model ? model->CountWalls() : 0;
    _countMinus        = walls > INT_MAX / 2 ? INT_MAX : 2 * walls;
    CreatePlayerList();
    CreatePlayers();
    DisplayPass();
    StartSequence();
}

void LoseView::Retry() {
    if (_saved) return; // the scene is on its way again
    Model* model = Model::Instance();
    if (!model) return;
    _saved = true;
    if (Button* button = b_button.Get()) button->SetInteractable(false);
    model->Save();
    model->SceneController().Retry();
}

} // namespace rr
