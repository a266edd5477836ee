/*
 * Turns the mouse button into a charge, a run and hits on walls. Unless the runner is stunned,
 * Update first casts for walls, and the rest of the frame works from that distance and wall list.
 * Holding the button walks the runner back and sets the damage from its distance to defPos; a
 * release far enough from the wall judges that damage and starts the run. Trigger contacts do the
 * rest: a stop line ends the run and sets a new defPos, while a wall takes the damage and stuns
 * the runner if it stands.
 */
#include "game/race/wall_move.h"

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/core/message.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"

namespace rr {

using race::RunnerAnim;

bool WallMove::GetMouseButton() { return Input::GetMouseButton(0); }
bool WallMove::GetMouseButtonUp() { return Input::GetMouseButtonUp(0); }

void WallMove::Start() {
    model = GetComponent<PlayerModel>();
    OnTriggerEnterAsObservable(this)
        .Select([](const TriggerContact& c) { return c.otherObject(); })
        .Subscribe([this](SceneObject* const& other) { Touch(other); })
        .AddTo(this);
}

// ---- Frame tick: the runner's state machine -----------------------------------------------------------
void WallMove::Update() {
    if (_isStun) return;

    CheckDistanceForWall();

    if (GetMouseButton() && !_isRunning) ChargePower();

    // Released too near the wall: the runner stops walking back, keeping its charge.
    if (GetMouseButtonUp() && !_isRunning && _distanceForWall < race::kReleaseMargin)
        model->animator->SetBool(RunnerAnim::Backward_b, false);

    if (GetMouseButtonUp()) {
        // A release during a run starts nothing new; the return keeps the call at the end of
        // Update from moving the runner twice in one frame.
        if (_isRunning) {
            Run();
            return;
        }
        if (_isCharging && _distanceForWall > race::kReleaseMargin) {
            _isRunning  = true;
            _isCharging = false;
            // Must come before Run, which is called later in this same frame and picks its
            // animation from the verdict set here.
            SendMessage();
            StartRoutine(SpeedUp(0.5f));
        }
    }

    if (_isRunning) Run();
}

void WallMove::CheckDistanceForWall() {
    _distanceForWall = runner::CastForWalls(*transform(), race::kPlayerReach, _layerMask, _ray, _wc);
}

void WallMove::ChargePower() {
    // The first charge frame after a kick: the backward walk starts slowly again.
    if (!_canKick) {
        _canKick = true;
        Routines::StartGlobal(ChargeSpeedUp());
    }

    Animator& animator = *model->animator;
    if (!animator.GetBool(RunnerAnim::Backward_b)) animator.SetBool(RunnerAnim::Backward_b, true);
    _isCharging = true;

    const Vec3 position =
        runner::WalkBack(transform()->position(), _step, model->SpeedForCharging(), Time::deltaTime());
    // The move comes before the test below, so the runner also walks back while it is still ahead
    // of defPos.
    transform()->SetPosition(position);

    // Still ahead of the stop point (after a bounce): the charge keeps its previous damage.
    if (position.z > model->defPos.z) return;

    // Both sides of the comparison are squared: the default maximum of 163 is reached about 12.8
    // units from defPos.
    const float squared = SqrMagnitude(model->defPos - position);
    _distanceForCharge  = squared;
    if (squared > model->maxDistance) _step = 0.0f; // the cap: stand from the next frame on

    model->damage = WallMove::DamageFor(runner::ChargePercent(squared, model->maxDistance));
}

int WallMove::DamageFor(int percent) { return race::DamageFor(percent, race::kPlayerDamageFrom); }

// The toughest wall in the list sets the mark, with 1 as the floor. For walls of 2 and 6 points,
// damage 8 is too strong, 6 is great and 4 is too weak. Run and Kick read the verdict from
// _canDestroyWall.
void WallMove::SendMessage() {
    int strength = 1;
    for (auto& wall : _wc)
        if (wall && wall->model->HP() > strength) strength = wall->model->HP();

    const char* text = nullptr;
    if (model->damage > strength) {
        text            = "TOO STRONG";
        _canDestroyWall = 2;
    } else if (model->damage == strength) {
        text            = "GREAT";
        _canDestroyWall = 1;
    } else {
        text            = "TOO WEAK";
        _canDestroyWall = 0;
    }
    Publish(MessageController::Create(this, MessageService::damage, text));
}

void WallMove::Run() {
    Animator& animator = *model->animator;
    if (animator.GetBool(RunnerAnim::Backward_b)) animator.SetBool(RunnerAnim::Backward_b, false);
    if (!animator.GetBool(RunnerAnim::Run_b)) animator.SetBool(RunnerAnim::Run_b, true);

    // The kick, once per charge.
    if (_distanceForWall < race::kKickRange && animator.GetBool(RunnerAnim::Run_b) && _canKick) {
        if (_canDestroyWall == 2) {
            animator.SetTrigger(RunnerAnim::Drop);
            StartRoutine(runner::Chain(WaitAfterDrop(), SpeedUp(0.5f)));
        } else {
            animator.SetTrigger(RunnerAnim::Kick);
            if (_canDestroyWall == 0) Routines::StartGlobal(MoveToBack());
        }
        // Cleared before the call to Kick below, so the view message stops from the frame of the
        // kick on, until a new charge sets the flag again.
        _canKick = false;
    }

    Kick();

    transform()->SetPosition(runner::RunForward(transform()->position(), model->SpeedForRun(), Time::deltaTime()));
}

// At a run speed of 8 the range is 8 * 0.125 * 5 = 5 units. The message is repeated in each run
// frame that passes the test.
void WallMove::Kick() {
    if (_canDestroyWall > 0 && _canKick && _distanceForWall < model->SpeedForRun() * 0.125f * 5.0f)
        Publish(MessageController::Create(this, MessageService::viewForWall));
}

void WallMove::Touch(SceneObject* other) {
    if (!other) return;
    if (other->CompareTag("Wall")) TouchWall();
    else if (other->CompareTag("StopLine")) UpdatePos();
}

void WallMove::TouchWall() {
    // Every wall in reach of the last ray cast takes the full hit, not only the touched one.
    bool                                   allBroken = true;
    // The loop walks its own copy, so it stays valid whatever the calls inside it do to _wc.
    const std::vector<Ref<WallController>> walls     = _wc;
    for (auto& wall : walls) {
        if (!wall) continue;
        wall->SetDamage(model->damage, true);
        // One standing wall is enough to stop the runner: damage 4 on walls of 2 and 6 points
        // breaks the first, leaves the second at 2 and ends in a stun. An empty list counts as all
        // broken.
        if (!wall->model->IsDie()) allBroken = false;
    }

    if (allBroken) {
        _wc.clear(); // the runner runs on; the next ray cast fills the list again
    } else {
        _isRunning = false;
        if (model->animator->GetBool(RunnerAnim::Run_b)) model->animator->SetBool(RunnerAnim::Run_b, false);
        if (model->stunEffect) model->stunEffect->SetActive(true);
        Routines::StartGlobal(Stun());
        model->animator->SetTrigger(RunnerAnim::Stun);
        Publish(MessageController::Create(this, MessageService::wallDie));
    }

    // Undoes the zero a full charge leaves in _step, which would hold the next charge in place.
    _step = 4.0f;
}

void WallMove::UpdatePos() {
    _isRunning    = false;
    model->defPos = transform()->position();
    if (model->animator->GetBool(RunnerAnim::Run_b)) model->animator->SetBool(RunnerAnim::Run_b, false);
}

// ---- Timed routines ---------------------------------------------------------------------------------
Routine WallMove::SpeedUp(float startValue) { return runner::SpeedUp(model, startValue, true); }

Routine WallMove::ChargeSpeedUp() { return runner::ChargeSpeedUp(model); }

Routine WallMove::WaitAfterDrop() { return runner::WaitAfterDrop(model); }

Routine WallMove::MoveToBack() { return runner::MoveToBack(Ref<Transform>(transform())); }

Routine WallMove::Stun() {
    // The routine is started globally and may outlive the runner, so after the wait the flag is
    // reached only through this reference, once it is found still valid.
    Ref<WallMove> self(this);
    _isStun = true;
    co_await WaitForSeconds{model->stunTime};
    if (self) self->_isStun = false;
}

void WallMove::OnDestroy() {
    if (model && model->animator) model->animator->SetBool(RunnerAnim::Run_b, false);
}

} // namespace rr
