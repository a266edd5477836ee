#include "game/screens/marketing_hand.h"

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

#include <algorithm>

namespace rr {

namespace {
constexpr float kPressSpeed     = 30.0f; // rush to the finger
constexpr float kRestSpeed      = 4.0f;  // drift to the rest point
constexpr float kRestOffside    = 200.0f;
constexpr float kRestBelow      = -100.0f;
constexpr float kIdleScale      = 1.1f;
constexpr float kScaleRate      = 20.0f;
constexpr float kTiltRate       = 10.0f;
constexpr float kTiltBottomLeft = 35.0f; // degrees
constexpr float kTiltSpan       = 50.0f; // down to -15 degrees at the top-right corner

float Step(float rate, float dt) { return std::clamp(rate * dt, 0.0f, 1.0f); }
} // namespace

void MarketingHand::Start() {
    // The rest x comes from the screen width once: a later change of size leaves it where it is.
    _defaultPos = Vec3(static_cast<float>(Screen::width()) + kRestOffside, kRestBelow, 0.0f);
    transform()->SetPosition(_defaultPos);
    _target       = _defaultPos;
    _defaultScale = transform()->localScale();
    _lastPos      = _defaultPos;
}

void MarketingHand::Update() {
    const float dt      = Time::unscaledDeltaTime();
    const Vec2  pointer = Input::mousePosition();

    // 1. Input, the first case that matches.
    if (Input::GetMouseButtonDown()) {
        _target       = Vec3(pointer, 0.0f);
        _defaultPos.y = pointer.y;
        _speed        = kPressSpeed;
        _currentDelay = 0.0f;
        // A press that somehow comes with the last one's routine still waiting starts it afresh.
        _scaler.Stop();
        _scaler   = StartRoutine(ScalerDelay());
        _canScale = false;
    } else if (Input::GetMouseButton()) {
        _target       = Vec3(pointer, 0.0f);
        _defaultPos.y = glm::mix(_defaultPos.y, pointer.y, std::clamp(dt, 0.0f, 1.0f));
        _currentDelay = 0.0f;
    } else if (Input::GetMouseButtonUp()) {
        _defaultPos.y -= static_cast<float>(Random::Range(-200, 200));
        _scaler.Stop(); // the pressed pose never outlives the press
        _canScale = false;
    }

    // 2. Idle: to rest once nothing has happened for _delayMax.
    _currentDelay += dt;
    if (_currentDelay >= _delayMax) {
        _target = _defaultPos;
        _speed  = kRestSpeed;
    }

    // 3. Scale: normal size in the pressed pose, a little bigger otherwise.
    Transform* t      = transform();
    const Vec3 wanted = _defaultScale * (_canScale ? 1.0f : kIdleScale);
    t->SetLocalScale(glm::mix(t->localScale(), wanted, Step(kScaleRate, dt)));

    // 4. Position.
    const Vec3 pos = glm::mix(t->position(), _target, Step(_speed, dt));
    t->SetPosition(pos);
    _lastPos = pos;

    // 5. Tilt: 35 degrees toward the bottom-left corner, -15 toward the top-right.
    const Vec3 fraction(_target.x / static_cast<float>(Screen::width()),
                        _target.y / static_cast<float>(Screen::height()), 0.0f);
    _p            = glm::mix(_p, fraction, Step(kTiltRate, dt));
    const float k = std::clamp((_p.x + _p.y) * 0.5f, 0.0f, 1.0f);
    t->SetLocalEulerAngles(Vec3(0.0f, 0.0f, kTiltBottomLeft - kTiltSpan * k));
}

Routine MarketingHand::ScalerDelay() {
    _canScale = false;
    // The wait is first looked at by the frame loop, after a frame tick of the hand: looked at
    // here, at once, it would see the hand where the last tick left it and end before the press
    // has even cleared the pose, which would then never show.
    bool begun = false;
    co_await WaitWhile{[this, &begun] {
        if (!begun) return begun = true;
        return glm::distance(transform()->position(), _lastPos) > 1.0f;
    }};
    _canScale = true;
}

} // namespace rr
