#include "game/screens/progress_presenter.h"

#include "engine/core/log.h"
#include "engine/rx/watch.h"
#include "engine/scene/scene_object.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/screens/progress_view.h"

#include <optional>
#include <string>

namespace rr {

namespace {

// The world z of whatever the property holds now; empty while it holds nothing.
std::optional<float> ZOf(Ref<Model> model, bool enemy) {
    Model* m = model.Get();
    if (!m) return std::nullopt; // the scene is going away
    SceneObject* runner = (enemy ? m->EnemyGO : m->PlayerGO).Value().Get();
    if (!runner) return std::nullopt;
    return runner->transform()->position().z;
}

} // namespace

ProgressView* ProgressPresenter::View() const { return dynamic_cast<ProgressView*>(view.Get()); }

void ProgressPresenter::Start() {
    Ref<Model>    model(Model::Instance());
    ProgressView* hud = View();
    if (!model || !hud) {
        LogError("ProgressPresenter: " + ToString() + (model ? " has no ProgressView" : " found no model"));
        return;
    }
    Ref<ProgressView> self(hud);

    // 1–2. The labels follow the model directly; these bindings end with the scene.
    model->CountMoney.Subscribe([label = hud->t_CountMoney](const int& v) {
        if (Text* t = label.Get()) t->SetText(std::to_string(v));
    });
    model->Level.Subscribe([label = hud->t_Level](const int& v) {
        if (Text* t = label.Get()) t->SetText(std::to_string(v));
    });

    // 3–4. The markers follow the runners, sampled once per frame. Without an opponent now, its
    // marker is never driven.
    ObserveEveryValueChanged<std::optional<float>>([model] { return ZOf(model, false); })
        .Where([](const std::optional<float>& z) { return z.has_value(); })
        .Subscribe([self](const std::optional<float>& z) {
            if (ProgressView* v = self.Get()) v->RefreshPlayerPos(*z);
        })
        .AddTo(this);
    if (model->EnemyGO.Value()) {
        ObserveEveryValueChanged<std::optional<float>>([model] { return ZOf(model, true); })
            .Where([](const std::optional<float>& z) { return z.has_value(); })
            .Subscribe([self](const std::optional<float>& z) {
                if (ProgressView* v = self.Get()) v->RefreshEnemyPos(*z);
            })
            .AddTo(this);
    }

    // 5. Stars by the level's coins.
    ObserveEveryValueChanged<std::optional<int>>([model]() -> std::optional<int> {
        if (Model* m = model.Get()) return m->CountMoney.Value();
        return std::nullopt;
    })
        .Where([](const std::optional<int>& c) { return c.has_value(); })
        .Subscribe([self](const std::optional<int>& c) {
            if (ProgressView* v = self.Get()) v->CheckMedal(*c);
        })
        .AddTo(this);

    // 6. Only the first run hides the tap hint.
    Messages(MessageService::run).Subscribe([this] { ShowTextRun(); }).AddTo(_disposables);

    // 7–13. The rest of the level.
    Messages(MessageService::startToShot).Subscribe([this] { StartTime(); }).AddTo(this);
    Messages(MessageService::viewToFire, MessageService::viewToShot)
        .Subscribe([self] {
            if (ProgressView* v = self.Get())
                if (SceneObject* o = v->Infinity.Get()) o->SetActive(true);
        })
        .AddTo(this);
    Messages(MessageService::showTap)
        .Subscribe([self] {
            if (ProgressView* v = self.Get())
                if (SceneObject* o = v->Tap.Get()) o->SetActive(true);
        })
        .AddTo(this);
    Messages(MessageService::startGame)
        .Subscribe([self] {
            if (ProgressView* v = self.Get()) v->Show();
        })
        .AddTo(this);
    Messages(MessageService::stopGame)
        .Subscribe([this, self] {
            if (ProgressView* v = self.Get())
                if (Animator* a = v->animator.Get()) a->SetEnabled(true);
            _isStop = true;
        })
        .AddTo(this);
    Messages(MessageService::damage)
        .Subscribe([self](const MessageController& m) {
            if (ProgressView* v = self.Get()) v->ShowMessage(m.Data());
        })
        .AddTo(this);
    Messages(MessageService::addWall)
        .Subscribe([self](const MessageController& m) {
            Component* wall = m.Sender().Get();
            if (!wall) return; // a wall that is gone has no place on the bar
            if (ProgressView* v = self.Get()) v->SetWall(wall->transform()->position().z);
        })
        .AddTo(this);
}

void ProgressPresenter::OnDestroy() {
    _disposables.Dispose();
    _disposablesTime.Dispose();
}

void ProgressPresenter::ShowTextRun() {
    if (ProgressView* v = View())
        if (SceneObject* tap = v->Tap.Get()) tap->SetActive(false);
    _disposables.Dispose();
}

void ProgressPresenter::StartTime() {
    if (ProgressView* v = View())
        if (SceneObject* hint = v->Infinity.Get()) hint->SetActive(false);

    // A one-shot timer re-armed at every tick, so ticks come every 0.1 s or a little more. The
    // set keeps one subscription for the whole chain: disposing it stops whichever tick is armed.
    auto         current = std::make_shared<Subscription>();
    Subscription chain([current] { current->Dispose(); });
    _disposablesTime.Add(chain);
    if (chain.isDisposed()) return; // the timer already ended the level
    ArmTick(current);
}

void ProgressPresenter::ArmTick(const std::shared_ptr<Subscription>& current) {
    *current = Timer(0.1f).Subscribe([this, current] {
        CheckTime();
        if (!_disposablesTime.isDisposed()) ArmTick(current);
    });
}

void ProgressPresenter::CheckTime() {
    if (_isStop) return;
    Model* model = Model::Instance();
    if (!model) return;
    if (model->FinishTime > 0.0f) {
        model->FinishTime -= 0.1f;
        return;
    }
    _disposablesTime.Dispose();
    model->SetIsWin(true);
    Publish(MessageController::Create(this, MessageService::stopGame));
}

} // namespace rr
