#include "game/race/camera_controller.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "game/core/feel_event.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_model.h"

#include <algorithm>

namespace rr {

namespace {
// The transform of the player's runner as the model holds it now (nullptr when there is none).
Transform* PlayerTransform() {
    Model* model = Model::Instance();
    if (!model) return nullptr;
    SceneObject* runner = model->PlayerGO.Value().Get();
    return runner ? runner->transform() : nullptr;
}
} // namespace

void CameraController::Shake(float scale) {
    Animator* a = animator.Get();
    if (!a) return;
    a->SetFloat("ShakeScale", scale);
    a->SetTrigger("Shake");
}

void CameraController::Start() {
    if (!animator) animator = GetComponent<Animator>();
    if (!animator) LogError("CameraController: " + ToString() + " has no animator; the views will not change");

    Messages(MessageService::viewToFire, MessageService::viewToShot)
        .Subscribe([this](const MessageController& m) { ChangeView(m.ID()); })
        .AddTo(this);
    Messages(MessageService::wallDie).Subscribe([this](const MessageController&) { Shake(1.0f); }).AddTo(this);
    // Every break of the player's jolts the view a little; a GREAT one as hard as a bounce.
    FeelEvents()
        .Where([](const FeelEvent& e) { return e.kind == FeelEvent::Kind::WallBreak && e.byPlayer; })
        .Subscribe([this](const FeelEvent& e) { Shake(e.exact ? 1.0f : kBreakShake); })
        .AddTo(this);
    Messages(MessageService::startGame)
        .Subscribe([this](const MessageController&) { WatchScene(); })
        .AddTo(_disposables);
    Messages(MessageService::viewForWall).Subscribe([this](const MessageController&) { WatchWall(); }).AddTo(this);

    Model* model = Model::Instance();
    if (!model) {
        LogError("CameraController: " + ToString() + " found no model");
        return;
    }
    endPoint = model->pointEnd;

    if (Model::CamToPlayer) {
        if (Transform* p = PlayerTransform()) {
            player = p;
            target = p;
            transform()->SetPosition(p->position());
        } else {
            LogError("CameraController: the model has no player's runner to start at");
        }
    }
}

void CameraController::Update() {
    if (!_isCanMove) return;
    Transform* p = player.Get();
    if (!p) return;
    Approach(p->position());
    // The view leans up as the runner walks back, so the wall ahead stays in the clear.
    if (const auto* runner = p->gameObject()->GetComponent<PlayerModel>())
        SetWeight("Charge", ReadCharge(*runner).fill);
}

void CameraController::Approach(Vec3 point) {
    const float t   = std::clamp(speed * Time::deltaTime(), 0.0f, 1.0f);
    Transform*  rig = transform();
    // A whole step lands exactly on the point (no rounding left over).
    rig->SetPosition(t >= 1.0f ? point : rig->position() + (point - rig->position()) * t);
}

void CameraController::SetParam(const char* name, bool value) {
    if (Animator* a = animator.Get()) a->SetBool(name, value);
}

void CameraController::ChangeView(int id) {
    if (id == MessageService::viewToFire) SetParam("Finish_b", true);
    else SetParam("FinishShooting_b", true);
}

void CameraController::WatchWall() {
    Animator* a = animator.Get();
    if (a && !a->GetBool("Wall_b")) a->SetBool("Wall_b", true);
}

void CameraController::SetFalseWall() { SetParam("Wall_b", false); }

void CameraController::WatchScene() {
    target = endPoint;
    _disposables.Dispose(); // later startGame messages no longer reach the camera
    Routines::StartGlobal(Move());
}

namespace {
// Eased at both ends: slow off the runner, slow into the finish area.
float Ease(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}
} // namespace

float CameraController::FlightOut(float distance) {
    return std::clamp(distance / kFlightPace, kFlightOutMin, kFlightOutMax);
}

Vec3 CameraController::FlightPoint(Vec3 start, Vec3 look, Vec3 home, float out, float t) {
    if (t < out) return start + (look - start) * Ease(t / out);
    t -= out + kWaitAtFinish;
    if (t <= 0.0f) return look;
    if (t >= kFlightBack) return home;
    return look + (home - look) * Ease(t / kFlightBack);
}

float CameraController::FlightRaise(float out, float t) {
    if (t < out) return Ease(t / (0.6f * out)); // up within the first stretch
    t -= out + kWaitAtFinish;
    return t <= 0.0f ? 1.0f : 1.0f - Ease(t / kFlightBack); // down all the way back
}

void CameraController::SetWeight(const char* name, float value) {
    if (Animator* a = animator.Get()) a->SetFloat(name, value);
}

// Runs on the global dispatcher: after every wait it makes sure the rig is still there.
Routine CameraController::Move() {
    Ref<CameraController> self(this);

    if (!Model::CamToPlayer) {
        const Vec3 start = transform()->position();
        Vec3       look  = start;
        if (Transform* end = endPoint.Get()) look = end->position() + Vec3(0.0f, 0.0f, kLookAhead);
        else LogError("CameraController: " + ToString() + " has no end point; the flight skips the finish area");
        player = PlayerTransform();
        if (!player) LogError("CameraController: the model has no player's runner to fly back to");

        _flying                = true;
        const float out        = FlightOut(glm::length(look - start));
        const float flightTime = out + kWaitAtFinish + kFlightBack;
        float       t          = 0.0f;
        for (;;) {
            co_await NextFrame{};
            if (!self) co_return;
            Transform* home = self->player.Get();
            // A press on the way cuts to the runner; it is not the press that starts the race.
            if (Input::GetMouseButtonDown(0) && home) {
                self->_skipped = true;
                t              = flightTime;
            }
            t += Time::deltaTime();
            const Vec3 at = home ? home->position() : look;
            self->transform()->SetPosition(FlightPoint(start, look, at, out, t));
            self->SetWeight("Flight", t >= flightTime ? 0.0f : FlightRaise(out, t));
            if (t >= flightTime) break;
        }
        self->_flying = false;
        if (self->player) Model::CamToPlayer = true;
    }

    Publish(MessageController::Create(self.Get(), MessageService::showTap));

    // Only a press from here on starts the race: not the one that cut the flight short.
    if (self && self->_skipped) {
        co_await NextFrame{};
        if (!self) co_return;
    }
    for (;;) {
        if (Input::GetMouseButtonDown(0)) {
            Publish(MessageController::Create(self.Get(), MessageService::run));
            if (self) self->_isCanMove = true;
            co_return;
        }
        co_await NextFrame{};
        if (!self) co_return;
    }
}

} // namespace rr
