#pragma once
// CameraController: the director of the camera rig. It moves the rig; the views themselves
// (offsets, angles, blends, the shake) are the rig's animation, which it only steers through
// the parameters "Finish_b", "FinishShooting_b", "Wall_b", "Shake", "ShakeScale" and the two
// weights "Flight" (the raised view of the opening flight) and "Charge" (how far the runner has
// walked back: the view leans up so the wall ahead stays clear of the HUD's top rows).
//
// At the start of the first level of a process the rig flies down the track to the finish area,
// looks at it and comes back to the player's runner, eased: FlightOut(distance) + kWaitAtFinish +
// kFlightBack seconds, 3 to 4 s; a press on the way cuts to the runner at once (that press starts
// nothing).
// Later levels start at the runner. Then the tap hint (showTap), the press that starts the race
// (run), and from then on the rig follows the runner.
#include "engine/anim/animator.h"
#include "engine/routine/routine.h"
#include "engine/rx/subscription.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace rr {

class CameraController : public Component {
public:
    Ref<Transform> player;       // the player's runner: the point the rig follows
    Ref<Animator>  animator;     // the rig's animation; empty: the one on this object
    float          speed = 2.5f; // share of the remaining distance closed per second
    Ref<Transform> endPoint;     // the finish area the opening flight looks at (the model's pointEnd)
    Ref<Transform> target;       // where the rig was last sent; nothing reads it

private:
    SubscriptionSet _disposables;       // the startGame subscription only
    bool            _isCanMove = false; // following the runner; set once per level
    bool            _flying    = false; // the opening flight is on
    bool            _skipped   = false; // a press cut it short

public:
    void Start() override;
    void Update() override;

    // Ends the wall view. The rig's wall-view clip calls it at its end.
    void SetFalseWall();

    // The opening flight: where the rig stops (along z from the track end: a little short of it,
    // so the finish line and the finish stage behind it are in the picture) and its timing.
    static constexpr float kLookAhead    = -2.0f;
    static constexpr float kFlightPace   = 42.0f; // units per second out, on average (eased at both ends)
    static constexpr float kFlightOutMin = 1.6f;  // seconds: a short track does not drag ...
    static constexpr float kFlightOutMax = 2.5f;  // ... and a long one does not hold up the race
    static constexpr float kWaitAtFinish = 0.6f;
    static constexpr float kFlightBack   = 0.8f;
    // Seconds of the flight out over this many units.
    static float           FlightOut(float distance);
    static constexpr float kBreakShake = 0.5f; // a break's jolt against a bounce's (1)

    // The flight's state, for tests: flying (from startGame to the tap hint) and cut short.
    bool flying() const { return _flying; }
    bool skipped() const { return _skipped; }

private:
    void    ChangeView(int id);
    void    WatchWall();
    void    WatchScene();
    Routine Move();
    // The opening flight `t` seconds in, `out` of them to the finish: out from `start` to `look`,
    // a look, back to `home`; and the weight of its raised view then.
    static Vec3  FlightPoint(Vec3 start, Vec3 look, Vec3 home, float out, float t);
    static float FlightRaise(float out, float t);
    void         SetWeight(const char* name, float value);
    // One approach step toward `point`: closes speed × dt of the remaining distance, never more.
    void Approach(Vec3 point);
    void SetParam(const char* name, bool value);
    // The "Shake" jolt at `scale` of its full size (the rig's float "ShakeScale").
    void Shake(float scale);
};

} // namespace rr
