#pragma once
// WallMove: the player's runner between walls. Holding the pointer walks the runner back from its
// stop point (the farther, the more damage, in five steps); releasing sprints it at the wall, rates
// the charge ("TOO WEAK", "GREAT", "TOO STRONG") and kicks. An exact run breaks the wall cleanly,
// a too strong one breaks it with a stumble, a weak one bounces the runner back stunned.
//
// The player controller adds it at `run` and removes it at the finish line or at `stopGame`.
#include "engine/physics/physics.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "game/race/movable.h"
#include "game/race/race_rules.h"
#include "game/race/runner_moves.h"

#include <vector>

namespace rr {

class PlayerModel;
class WallController;
class SceneObject;

class WallMove : public Component, public IMovable {
public:
    Ref<PlayerModel> model; // the runner's model, set at activation

private:
    bool                             _isRunning         = false;   // sprinting forward
    bool                             _isCharging        = false;   // a charge has begun and not yet turned into a run
    float                            _distanceForCharge = 0.0f;    // squared distance from the stop point
    float                            _distanceForWall   = 0.0f;    // to the wall ahead; 10 when nothing is in reach
    float                            _step              = 4.0f;    // how far behind the charge step aims; 0 stands
    std::vector<Ref<WallController>> _wc;                          // walls ahead, from the last ray cast
    bool                             _canKick        = false;      // a charge started since the last kick
    bool                             _isStun         = false;      // stunned: the frame tick does nothing
    int                              _canDestroyWall = 0;          // rating of this run: 0 weak, 1 exact, 2 strong
    Ray                              _ray;                         // the last ray cast
    RaycastHit                       _hit;                         // not used
    const int                        _layerMask = race::kWallMask; // walls only

public:
    // IMovable: the primary pointer is held / was released in this frame.
    bool GetMouseButton() override;
    bool GetMouseButtonUp() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The player's damage steps by charge percentage; each non-zero step matches one material.
    static int DamageFor(int percent);

private:
    void    CheckDistanceForWall();
    void    ChargePower();
    void    SendMessage();
    void    Run();
    void    Kick();
    void    Touch(SceneObject* other);
    void    TouchWall();
    void    UpdatePos();
    Routine SpeedUp(float startValue);
    Routine ChargeSpeedUp();
    Routine WaitAfterDrop();
    Routine MoveToBack();
    Routine Stun();

    friend struct WallMoveProbe; // tests read the flags through it
};

// Read access to the runner's state, for tests and the tuning overlays.
struct WallMoveProbe {
    static bool   isRunning(const WallMove& m) { return m._isRunning; }
    static bool   isCharging(const WallMove& m) { return m._isCharging; }
    static bool   isStun(const WallMove& m) { return m._isStun; }
    static bool   canKick(const WallMove& m) { return m._canKick; }
    static int    canDestroyWall(const WallMove& m) { return m._canDestroyWall; }
    static float  distanceForWall(const WallMove& m) { return m._distanceForWall; }
    static float  distanceForCharge(const WallMove& m) { return m._distanceForCharge; }
    static float  step(const WallMove& m) { return m._step; }
    static size_t wallsAhead(const WallMove& m) { return m._wc.size(); }
};

} // namespace rr
