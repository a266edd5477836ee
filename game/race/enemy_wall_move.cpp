#include "game/race/enemy_wall_move.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"

namespace rr {

using race::RunnerAnim;

float EnemyWallMove::StopDistanceFor(WallType type) {
    // The opponent judges glass exactly and everything else by a spread that mostly overdoes it.
    const race::StopDraw& draw = race::StopDrawFor(type);
    if (!draw.draws()) return draw.base;
    return draw.base + static_cast<float>(Random::Range(draw.lo, draw.hi));
}

int EnemyWallMove::DamageFor(int percent) { return race::DamageFor(percent, race::kEnemyDamageFrom); }

bool EnemyWallMove::GetMouseButton() {
    _distanceForWall = runner::CastForWalls(*transform(), _rayDistance, _layerMask, _ray, _wc);
    return !_wc.empty();
}

bool EnemyWallMove::GetMouseButtonUp() { return false; }

void EnemyWallMove::Start() {
    model = GetComponent<PlayerModel>();
    OnTriggerEnterAsObservable(this)
        .Select([](const TriggerContact& c) { return c.otherObject(); })
        .Subscribe([this](SceneObject* const& other) { Touch(other); })
        .AddTo(this);
    Messages(MessageService::stopGame).Subscribe([this](const MessageController&) { EndGame(); }).AddTo(this);
}

// ---- Frame tick -------------------------------------------------------------------------------------------
void EnemyWallMove::Update() {
    if (!model || _isStun) return;
    if (GetMouseButton() && !_isRunning) ChargePower();
    if (_isRunning) Run();
}

void EnemyWallMove::ChargePower() {
    // The first charge frame after a kick: a slow start again, and this charge's stop distance.
    if (!_canKick) {
        _canKick = true;
        Routines::StartGlobal(ChargeSpeedUp());
        _maxDistanceForRun = StopDistanceFor(_wc.front()->wallType);
    }

    Animator& animator = *model->animator;
    if (!animator.GetBool(RunnerAnim::Backward_b)) animator.SetBool(RunnerAnim::Backward_b, true);
    _isCharging = true;

    const Vec3 position =
        runner::WalkBack(transform()->position(), _step, model->SpeedForCharging(), Time::deltaTime());
    transform()->SetPosition(position);

    // Measured from the stop point whichever side the runner is on; there is no cap.
    const float squared = SqrMagnitude(model->defPos - position);
    _distance           = squared;
    if (squared < _maxDistanceForRun) return;

    model->damage = DamageFor(runner::ChargePercent(squared, model->maxDistance));
    _step         = 0.0f;
    _isRunning    = true;
    _isCharging   = false;
    Routines::StartGlobal(SpeedUp(0.5f));
}

void EnemyWallMove::Run() {
    Animator& animator = *model->animator;
    if (animator.GetBool(RunnerAnim::Backward_b)) animator.SetBool(RunnerAnim::Backward_b, false);
    if (!animator.GetBool(RunnerAnim::Run_b)) animator.SetBool(RunnerAnim::Run_b, true);

    // The kick, once per charge. Unlike the player, the opponent decides on a stumble here, against
    // any wall ahead that its damage exceeds.
    if (_distanceForWall < race::kKickRange && animator.GetBool(RunnerAnim::Run_b) && _canKick) {
        bool tooStrong = false;
        for (auto& wall : _wc)
            if (wall && wall->model->HP() < model->damage) tooStrong = true;
        if (tooStrong) {
            animator.SetTrigger(RunnerAnim::Drop);
            StartRoutine(runner::Chain(WaitAfterDrop(), SpeedUp(0.5f)));
        } else {
            animator.SetTrigger(RunnerAnim::Kick);
        }
        _canKick = false;
    }

    transform()->SetPosition(runner::RunForward(transform()->position(), model->SpeedForRun(), Time::deltaTime()));
}

// ---- Contacts -----------------------------------------------------------------------------------------------
void EnemyWallMove::Touch(SceneObject* other) {
    // Removal takes effect at the end of the frame; contacts after it was asked for are not ours.
    if (!other || !enabled() || !model) return;
    if (other->CompareTag("Wall")) TouchWall();
    else if (other->CompareTag("StopLine")) UpdatePos();
    else if (other->CompareTag("FinishLine")) NewMechanic();
}

void EnemyWallMove::TouchWall() {
    // Every wall in sight at the last ray cast takes the full hit. (By index, without a copy of
    // the list: a hit casts for nothing, and a hit costs no allocation.)
    bool allBroken = true;
    for (size_t i = 0; i < _wc.size(); ++i) {
        const Ref<WallController> wall = _wc[i];
        if (!wall) continue;
        wall->SetDamage(model->damage, false);
        if (!wall->IsDie()) allBroken = false;
    }

    // A clean break keeps the list as it is until the next ray cast.
    if (!allBroken) {
        _isRunning = false;
        if (model->animator->GetBool(RunnerAnim::Run_b)) model->animator->SetBool(RunnerAnim::Run_b, false);
        if (model->stunEffect) model->stunEffect->SetActive(true);
        StartRoutine(StandUp());
        model->animator->SetTrigger(RunnerAnim::Stun);
    }

    _step = 4.0f;
}

void EnemyWallMove::UpdatePos() {
    _isRunning    = false;
    model->defPos = transform()->position();
    if (model->animator->GetBool(RunnerAnim::Run_b)) model->animator->SetBool(RunnerAnim::Run_b, false);
}

void EnemyWallMove::NewMechanic() {
    _isRunning = false;
    if (Model* game = Model::Instance()) game->SetIsWin(false);
    Publish(MessageController::Create(this, MessageService::stopGame, "<color=red>Enemy first!</color>"));
    Remove();
}

void EnemyWallMove::EndGame() { Remove(); }

void EnemyWallMove::Remove() {
    // Switched off at once so that nothing of it acts in the rest of this frame, destroyed at its end.
    SetEnabled(false);
    Destroy(this);
}

void EnemyWallMove::OnDestroy() {
    if (model && model->animator) model->animator->SetBool(RunnerAnim::Run_b, false);
}

// ---- Timed routines -------------------------------------------------------------------------------------------
Routine EnemyWallMove::SpeedUp(float speedValue) { return runner::SpeedUp(model, speedValue, false); }

Routine EnemyWallMove::ChargeSpeedUp() { return runner::ChargeSpeedUp(model); }

Routine EnemyWallMove::WaitAfterDrop() { return runner::WaitAfterDrop(model); }

Routine EnemyWallMove::MoveToBack() { return runner::MoveToBack(Ref<Transform>(transform())); }

Routine EnemyWallMove::Stun() {
    Ref<EnemyWallMove> self(this);
    _isStun = true;
    co_await WaitForSeconds{model->stunTime};
    if (self) self->_isStun = false;
}

// The bounce: stunned and pulled back side by side; both end before the opponent stands up.
Routine EnemyWallMove::StandUp() {
    co_await WhenAll(Stun(), MoveToBack());
    Log("Enemy standup");
}

} // namespace rr
