#include "game/screens/move_to_ui.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "game/core/model.h"
#include "game/screens/canvas_controller.h"
#include "game/screens/progress_view.h"

#include <algorithm>

namespace rr {

namespace {
constexpr float kArrivalDistance = 50.0f; // screen pixels

// The HUD's coin label, reached through the level's canvas.
Transform* CoinLabel() {
    Model* model = Model::Instance();
    if (!model) return nullptr;
    CanvasController* canvas = model->Canvas().Get();
    ProgressView*     hud    = canvas ? canvas->progress.Get() : nullptr;
    Text*             label  = hud ? hud->t_CountMoney.Get() : nullptr;
    return label ? label->transform() : nullptr;
}
} // namespace

void MoveToUI::Start() {
    if (!_cam) _cam = Camera::main();
    if (!animator) animator = GetComponent<Animator>();
    if (Camera* cam = _cam.Get()) transform()->SetPosition(cam->WorldToScreenPoint(from));
    else LogError("MoveToUI: " + ToString() + " has no camera to place the coin with");
    target = CoinLabel();
}

void MoveToUI::Update() {
    if (_isDisable) return;
    const Transform* goal = target.Get();
    if (!goal) {
        // No counter to fly to (a level without the HUD, or it went away): the coin still
        // belongs to the level, so it is counted here rather than lost.
        LogError("MoveToUI: " + ToString() + " found no coin counter; the coin is counted where it is");
        Arrive();
        return;
    }
    const Vec3  to  = goal->position();
    Vec3        pos = transform()->position();
    const float k   = std::clamp(speed * Time::deltaTime(), 0.0f, 1.0f);
    pos += (to - pos) * k;
    transform()->SetPosition(pos);
    if (glm::distance(pos, to) < kArrivalDistance) Arrive();
}

void MoveToUI::Arrive() {
    if (Model* model = Model::Instance()) model->CountMoney.SetValue(model->CountMoney.Value() + 1);
    if (Animator* a = animator.Get()) a->SetEnabled(true);
    _isDisable = true;
}

} // namespace rr
