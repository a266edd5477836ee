#pragma once
// MarketingHand: a hand image that follows the player's finger, for recording the game. A press
// makes it rush to the finger, a drag makes it follow, the finger held down shows the pressed pose
// (normal size; the hand is drawn 1.1 times as big otherwise), and 2 s after the last input it
// drifts to its rest point 200 pixels beyond the right edge of the screen. Its height there moves
// with the finger: a drag takes it along, every release moves it up or down by up to 200 pixels.
//
// It sits on a hand image of a screen-space canvas, so its position is in screen pixels (origin at
// the bottom-left). All its timing is unscaled: the hand goes on moving while game time is
// paused or slowed.
#include "engine/core/math.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"

namespace rr {

class MarketingHand : public Component {
public:
    void Start() override;
    void Update() override;

    // ---- Read by tests and tools
    Vec3  DefaultPos() const { return _defaultPos; }
    Vec3  Target() const { return _target; }
    Vec3  DefaultScale() const { return _defaultScale; }
    float Speed() const { return _speed; }
    bool  CanScale() const { return _canScale; }
    float CurrentDelay() const { return _currentDelay; }
    bool  ScalerRunning() const { return _scaler.IsRunning(); }

private:
    // Clears the pressed pose, waits until the hand has stopped moving (less than a pixel since
    // the end of the last frame tick), then shows the pressed pose.
    Routine ScalerDelay();

    Vec3          _defaultPos{5000.0f, -5000.0f, 0.0f}; // rest point; replaced at activation
    Vec3          _target{0.0f};                        // where the hand is heading
    float         _speed = 10.0f;                       // easing rate per second toward _target
    Vec3          _defaultScale{1.0f};                  // the hand's scale at activation
    float         _delayMax     = 2.0f;                 // idle seconds before the hand goes to rest
    float         _currentDelay = 0.0f;                 // idle seconds so far
    bool          _canScale     = false;                // showing the pressed pose
    RoutineHandle _scaler;                              // the running ScalerDelay
    Vec3          _lastPos{0.0f};                       // position at the end of the last frame tick
    Vec3          _p{0.0f};                             // smoothed screen fraction of _target (the tilt)
};

} // namespace rr
