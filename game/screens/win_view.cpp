/*
 * Takes a won level from the stop signal through the skin picture and the leaderboard to the next
 * scene. Start wires the signal and both buttons; State launches the delayed Wait, which shows the
 * panel and calls SkinOpen, and the buttons then lead to Score and Ok. The steps share the model's
 * CountMoney: SkinOpen multiplies it in place, so it must run only once and before Ok adds the
 * coins to the total.
 */
#include "game/screens/win_view.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/message.h"
#include "game/core/model.h"

#include <algorithm>
#include <climits>

namespace rr {

namespace {
// Switches off the whole object, not just the component; a missing widget is skipped, so the other
// steps of the click still run.
void Deactivate(Component* c) {
    if (c) c->gameObject()->SetActive(false);
}
} // namespace

WinView::WinView() : LeaderboardView(kRules) {}

void WinView::Start() {
    // 1. Only the level's first stopGame reaches the win screen, whatever its outcome.
    Messages(MessageService::stopGame).Subscribe([this] { State(); }).AddTo(disposables);
    // 2. From the skin picture to the leaderboard.
    if (Button* next = b_ButtonNext.Get())
        next->onClick()
            .Subscribe([this] {
                Deactivate(_skinImage.Get());
                Deactivate(_skinImageBG.Get());
                Deactivate(b_ButtonNext.Get());
                Score();
            })
            .AddTo(this);
    else LogError("WinView: " + ToString() + " has no b_ButtonNext; the leaderboard cannot be reached");
    // 3. Store the result and move on.
    if (Button* ok = b_ButtonOk.Get()) ok->onClick().Subscribe([this] { Ok(); }).AddTo(this);
    else LogError("WinView: " + ToString() + " has no b_ButtonOk; the level cannot be left");
}

void WinView::State() {
    disposables.Dispose();
    const Model* model = Model::Instance();
    if (model && model->IsWin()) Routines::StartGlobal(Wait(Ref<WinView>(this)));
}

// Static and given a Ref because the view can be destroyed during the wait; the Ref is resolved
// only afterwards.
Routine WinView::Wait(Ref<WinView> self) {
    co_await WaitForSeconds{2.0f};
    WinView* view = self.Get();
    if (!view) co_return; // the scene went in the meantime
    view->Show();
    view->SkinOpen();
}

void WinView::SkinOpen() {
    Model* model = Model::Instance();
    if (!model) return;
    SkinController& skin = model->SkinController();
    if (Image* bg = _skinImageBG.Get()) bg->gameObject()->SetActive(true);
    // Without a bonus the coins stay as they are. The product is formed in 64 bits and clamped, so
    // a huge one saturates at the int limits.
    if (model->xBonus > 0) {
        const long long coins = static_cast<long long>(model->xBonus) * model->CountMoney.Value();
        model->CountMoney.SetValue(static_cast<int>(std::clamp<long long>(coins, INT_MIN, INT_MAX)));
    }
    Image* bg  = _skinImageBG.Get();
    Image* img = _skinImage.Get();
    if (bg) bg->SetSprite(model->GetSpriteBG(skin.indexSkinBG));
    if (img) {
        img->SetSprite(model->GetSprite(skin.indexSkin));
        // The fill starts from the controller's value as it stood before Initial and
        // CountingBefore are called below.
        img->SetFillAmount(skin.currentProcent);
        img->SetNativeSize();
    }
    if (bg) bg->SetNativeSize();

    // Uses the coins after the bonus: 40 coins with a bonus of 3 make 120, so the picture is to
    // gain 1.2.
    const float p = static_cast<float>(model->CountMoney.Value()) / 100.0f;
    skin.procent  = p;
    skin.Initial();
    skin.CountingBefore();
    StartRoutine(SkinFill());
}

Routine WinView::SkinFill() {
    Model* model = Model::Instance();
    Image* img   = _skinImage.Get();
    if (!model || !img) co_return;
    // The target may lie above a full picture: 0.5 + 1.2 gives 1.7. The loop then ends at the
    // fullness test, while a target of 0.8 ends at the last test.
    const float aim = img->fillAmount() + model->SkinController().procent;
    for (;;) {
        co_await NextPhysicsTick();
        // Looked up again after each wait, since the image may have gone in the meantime.
        img = _skinImage.Get();
        if (!img) co_return;
        const float step = _speed * Time::fixedDeltaTime();
        const float fill = img->fillAmount();
        // The min lands exactly on the target instead of overshooting it, and the max keeps a
        // negative speed from draining the picture.
        img->SetFillAmount(std::min(aim, fill + std::max(0.0f, step)));
        if (img->fillAmount() >= 0.9999f) {
            if (Animator* anim = _animOpenedSkin.Get()) anim->SetEnabled(true);
            co_await WaitForSeconds{3.0f};
            co_return;
        }
        if (img->fillAmount() >= aim) co_return;
    }
}

void WinView::Score() {
    const Model* model = Model::Instance();
    if (Image* stars = _stars.Get(); stars && model) {
        const int n = model->CountStars();
        // Both cases would otherwise give an index of -1. Beyond them, 2 stars pick index 1, and 4
        // stars with three sprites pick min(4, 3) - 1 = 2.
        if (n < 1 || _sprite_stars.empty()) stars->SetSprite(_spriteNoStars);
        else
            stars->SetSprite(
                _sprite_stars[static_cast<size_t>(std::min<int>(n, static_cast<int>(_sprite_stars.size())) - 1)]);
    }
    CreatePlayerList();
    CreatePlayers();
    if (SceneObject* popup = _popupScore.Get()) popup->SetActive(true);
    DisplayPass();
    StartSequence();
}

void WinView::Ok() {
    if (_saved) return; // the next scene is on its way
    Model* model = Model::Instance();
    if (!model) return;
    // Set only once a model is found, so a press without one does not use up the button.
    // CountMoney is not cleared here, so this flag is what stops a second press from adding it
    // again.
    _saved = true;
    if (Button* ok = b_ButtonOk.Get()) ok->SetInteractable(false);
    // Summed in 64 bits and clamped, so a total near INT_MAX stays there instead of wrapping. It
    // is stored before Save, and Save comes before the scene change.
    const long long total = static_cast<long long>(model->TotalCountMoney()) + model->CountMoney.Value();
    model->SetTotalCountMoney(static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX)));
    model->Save();
    model->SceneController().Next();
}

} // namespace rr
