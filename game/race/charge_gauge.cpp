#include "game/race/charge_gauge.h"

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/wall_move.h"

#include <algorithm>
#include <cmath>

namespace rr {

namespace {

constexpr float kPi = 3.14159265f;

// Walking back to charge: held, not running, not stunned (a release too near the wall stops the
// walk and so hides the gauge too).
bool IsCharging(const PlayerModel& m) {
    const auto* move = m.gameObject()->GetComponent<WallMove>();
    if (!move || !WallMoveProbe::isCharging(*move) || WallMoveProbe::isRunning(*move) || WallMoveProbe::isStun(*move))
        return false;
    return m.animator && m.animator->GetBool(race::RunnerAnim::Backward_b);
}

} // namespace

Vec4 ChargeGauge::FillColor(float fill, bool full) {
    if (full) return Vec4(1.0f, 0.97f, 0.78f, 1.0f);
    const Vec4  cool(1.0f, 0.93f, 0.38f, 1.0f); // pale yellow
    const Vec4  warm(1.0f, 0.58f, 0.14f, 1.0f); // orange
    const Vec4  hot(0.96f, 0.28f, 0.18f, 1.0f); // red
    const float k = std::clamp(fill, 0.0f, 1.0f);
    return k < 0.5f ? glm::mix(cool, warm, k * 2.0f) : glm::mix(warm, hot, k * 2.0f - 1.0f);
}

void ChargeGauge::Start() {
    _model = gameObject()->GetComponentInParent<PlayerModel>();
    Draw();
    StartRoutine(Watch());
}

// After every Update of the frame, so the fill is where the runner stands now.
Routine ChargeGauge::Watch() {
    Ref<ChargeGauge> self(this);
    for (;;) {
        co_await NextFrame{};
        if (!self) co_return;
        self->Refresh(Time::deltaTime());
    }
}

void ChargeGauge::Refresh(float dt) {
    if (!_model) _model = gameObject()->GetComponentInParent<PlayerModel>();
    const PlayerModel* m   = _model.Get();
    const bool         now = m && IsCharging(*m);
    _clock += dt;
    if (_swell >= 0.0f) _swell = _swell + dt > kSwell ? -1.0f : _swell + dt;

    if (now) {
        if (!_charging) _full = false; // a new charge
        const ChargeReading r = ReadCharge(*m);
        if (r.full && !_full) _swell = 0.0f;
        _fill     = r.fill;
        _full     = r.full;
        _alpha    = std::min(1.0f, _alpha + dt / kFadeIn);
        _released = 0.0f;
    } else if (_alpha > 0.0f) {
        _released += dt;
        if (_released > kLinger) _alpha = std::max(0.0f, _alpha - dt / kFadeOut);
    }
    _charging = now;
    Draw();
}

void ChargeGauge::Draw() {
    if (CanvasGroup* g = group.Get()) g->alpha = _alpha;
    if (Image* f = fill.Get()) {
        f->SetFillAmount(_fill);
        f->SetColor(FillColor(_fill, _full));
    }
    // At full: a swell of the bar and the label, then a steady shimmer of the glow.
    const float swell = _swell >= 0.0f ? std::sin(kPi * _swell / kSwell) : 0.0f;
    if (Transform* b = bar.Get()) b->SetLocalScale(Vec3(1.0f + 0.22f * swell, 1.0f + 0.35f * swell, 1.0f));
    if (Image* halo = glow.Get()) {
        Vec4 c = halo->color();
        c.a    = _full ? 0.55f + 0.25f * std::sin(2.0f * kPi * 2.5f * _clock) : 0.0f;
        halo->SetColor(c);
    }
    if (Text* t = label.Get()) {
        Vec4 c = t->color();
        c.a    = _full ? 1.0f : 0.0f;
        t->SetColor(c);
        const float pop = 1.0f + 0.3f * swell;
        t->transform()->SetLocalScale(Vec3(pop, pop, 1.0f));
    }
}

} // namespace rr
