#pragma once
// CameraController: the director of the camera rig. It moves the rig; the views themselves
// (offsets, angles, blends, the shake) are the rig's animation, which it only steers through
// the parameters "Finish_b", "FinishShooting_b", "Wall_b", "Shake" and "ShakeScale".
//
// At the start of the first level of a process the rig flies down the track to the finish area
// and back to the player's runner; later levels start at the runner. Then the tap hint
// (showTap), the press that starts the race (run), and from then on the rig follows the runner.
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

public:
    void Start() override;
    void Update() override;

    // Ends the wall view. The rig's wall-view clip calls it at its end.
    void SetFalseWall();

    // How far beyond the track end the opening flight looks, and how close counts as there.
    static constexpr float kLookAhead       = 8.0f;
    static constexpr float kArrivedAtLook   = 0.5f;  // squared distance
    static constexpr float kArrivedAtPlayer = 0.05f; // squared distance
    static constexpr float kWaitAtFinish    = 1.5f;  // seconds
    static constexpr float kBreakShake      = 0.5f;  // a break's jolt against a bounce's (1)

private:
    void    ChangeView(int id);
    void    WatchWall();
    void    WatchScene();
    Routine Move();
    // One approach step toward `point`: closes speed × dt of the remaining distance, never more.
    void Approach(Vec3 point);
    void SetParam(const char* name, bool value);
    // The "Shake" jolt at `scale` of its full size (the rig's float "ShakeScale").
    void Shake(float scale);
};

} // namespace rr
