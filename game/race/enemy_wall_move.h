#pragma once
// EnemyWallMove: the opponent's runner between walls, the twin of WallMove with a rule in place of
// a finger. While a wall is in sight ahead (16 units) and it is not running, it walks back from its
// stop point; it stops at a squared distance drawn at random for the material of that wall and
// sprints at it. At the kick it stumbles when its damage is above the hit points of a wall ahead;
// a wall left standing bounces it back stunned. At its own finish line it ends the level as lost
// for the player ("Enemy first!").
//
// EnemyController adds it a set time after `run`; it removes itself at its finish line and at any
// `stopGame`, and EnemyController removes it at `stopAllEnemies`.
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "game/race/movable.h"
#include "game/race/race_rules.h"
#include "game/race/runner_moves.h"
#include "game/race/wall/wall_type.h"

#include <vector>

namespace rr {

class PlayerModel;
class WallController;
class SceneObject;

class EnemyWallMove : public Component, public IMovable {
public:
    Ref<PlayerModel> model;               // the opponent's model, set at activation
    bool             _isRunning  = false; // sprinting forward
    bool             _isCharging = false; // walking back toward the drawn stop distance

private:
    float                            _distance = 0.0f;                 // squared distance from the stop point
    float                            _step     = 4.0f;                 // how far behind the charge step aims; 0 stands
    bool                             _canKick  = false;                // a charge (and its draw) since the last kick
    bool                             _isStun   = false;                // stunned: the frame tick does nothing
    Ray                              _ray;                             // the last ray cast
    const int                        _layerMask   = race::kWallMask;   // walls only
    float                            _rayDistance = race::kEnemyReach; // how far ahead the opponent looks
    std::vector<Ref<WallController>> _wc;                              // walls ahead, from the last ray cast
    float                            _maxDistanceForRun = 0.0f;        // squared distance at which this charge ends
    float                            _distanceForWall   = 0.0f;        // to the wall ahead; 10 when nothing is in sight

public:
    // IMovable. The ray cast of this frame: a wall in sight counts as the finger held.
    bool GetMouseButton() override;
    // Never released: a charge turns into a run by itself.
    bool GetMouseButtonUp() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The squared stop distance of a charge against a wall of `type`, drawn from the global random
    // generator (race::kEnemyStopDraw).
    static float StopDistanceFor(WallType type);
    // The opponent's damage step for a charge percentage (not the player's table).
    static int DamageFor(int percent);

private:
    void    ChargePower();
    void    Run();
    void    Touch(SceneObject* other);
    void    TouchWall();
    void    UpdatePos();
    void    NewMechanic();
    void    EndGame();
    void    Remove();
    Routine SpeedUp(float speedValue);
    Routine ChargeSpeedUp();
    Routine WaitAfterDrop();
    Routine MoveToBack();
    Routine Stun();
    Routine StandUp();

    friend struct EnemyWallMoveProbe;
};

// Read access to the opponent's state, for tests and the tuning overlays.
struct EnemyWallMoveProbe {
    static bool   isStun(const EnemyWallMove& m) { return m._isStun; }
    static bool   canKick(const EnemyWallMove& m) { return m._canKick; }
    static float  distance(const EnemyWallMove& m) { return m._distance; }
    static float  step(const EnemyWallMove& m) { return m._step; }
    static float  maxDistanceForRun(const EnemyWallMove& m) { return m._maxDistanceForRun; }
    static float  distanceForWall(const EnemyWallMove& m) { return m._distanceForWall; }
    static size_t wallsAhead(const EnemyWallMove& m) { return m._wc.size(); }
};

} // namespace rr
