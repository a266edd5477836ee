#include "game/race/wall/wall_controller.h"

#include "engine/physics/physics.h"
#include "engine/platform/haptics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/core/feel_event.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/wall/coin_flight.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall/wall_view.h"

namespace rr {

void WallController::Start() {
    if (!wallView) wallView = GetComponent<WallView>();
    if (!model) model = GetComponent<WallModel>();
    InitHP();
    if (Model* m = Model::Instance()) m->SetCountWalls(m->CountWalls() + 1);
    if (canShowInProgress) Routines::StartGlobal(Wait());
}

void WallController::InitHP() {
    // Both refreshes run while MaxHP is still 0, so the label stays as the scene set it.
    model->SetHP(HitPointsOf(wallType));
    model->SetHP();
}

Routine WallController::Wait() {
    Ref<WallController> self(this);
    co_await WaitForSeconds{0.5f};
    // Runs on after a break or a deactivation; only a wall that is gone has nothing to announce.
    if (!self) co_return;
    Publish(MessageController::Create(self.Get(), MessageService::addWall));
}

void WallController::SetDamage(int value, bool isPlayer) {
    if (model->IsDie()) return;
    const bool exact = value == model->HP();
    model->SetHP(model->HP() - value); // the write refreshes the view and may set IsDie
    const bool broken = model->HP() <= 0;
    PublishFeel({broken ? FeelEvent::Kind::WallBreak : FeelEvent::Kind::WallHit, static_cast<int>(wallType), isPlayer,
                 broken && exact, transform()->position()});

    if (broken) {
        if (wallView && wallView->t_hp) wallView->t_hp->gameObject()->SetActive(false);
        model->SetIsDie(true);
        if (isPlayer) {
            Haptics::Vibrate(600, exact ? 1.0f : 0.6f); // a GREAT break rumbles at full strength
            Routines::StartGlobal(CreateCoins());
        }
        SetActiveRigidBody();
        if (model->crackEffect && model->crackEffect->activeInHierarchy()) model->crackEffect->SetActive(false);
        if (isPlayer && model->effect) model->effect->SetActive(true);
    } else {
        model->tryCount += 1;
        if (model->crackEffect && !model->crackEffect->activeInHierarchy()) model->crackEffect->SetActive(true);
        if (isPlayer) {
            Haptics::Vibrate(400, 0.5f);
            if (model->effect) model->effect->SetActive(true);
        }
    }
}

void WallController::SetActiveRigidBody() {
    for (auto& visual : model->visualWalls)
        if (visual) visual->SetActive(false);
    for (auto& block : model->blocks) {
        if (!block) continue;
        if (!block->gameObject()->activeInHierarchy()) block->gameObject()->SetActive(true);
        block->useGravity  = true;
        block->isKinematic = false;
    }
}

Routine WallController::CreateCoins() {
    Ref<WallController> self(this);
    // Read once: hits that land while the coins are being paid do not change the count.
    const int count = model->maxGetCoin - model->tryCount;
    // The coins fly on the level canvas (none while there is no canvas).
    Ref<Transform> parent = Model::Instance() ? Model::Instance()->CanvasTransform() : nullptr;

    for (int i = 0; i < count; ++i) {
        // A wall that is gone went with its scene: its coins must not turn up in the next one.
        if (!self) co_return;
        if (model->coin.valid()) {
            const Vec3   at   = parent ? parent->position() : Vec3(0.0f);
            SceneObject* copy = Instantiate(model->coin, at, QuatIdentity(), parent.Get());
            if (copy)
                if (auto* flight = copy->GetComponent<CoinFlight>()) flight->from = transform()->position();
            if (copy)
                PublishFeel(
                    {FeelEvent::Kind::CoinOut, static_cast<int>(wallType), true, false, transform()->position()});
        }
        co_await WaitForSeconds{0.1f};
    }
}

bool WallController::IsDie() const { return model->IsDie(); }

void WallController::DisableMe() { gameObject()->SetActive(false); }

} // namespace rr
