#pragma once
// WallModel: a wall's data and the references to its parts (label canvas, pieces, visuals,
// effects). Damage goes through WallController::SetDamage; the runners only read HP and IsDie.
#include "engine/physics/physics.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"

#include <vector>

namespace rr {

class WallView;

class WallModel : public Component {
public:
    Ref<WallView> wallView;       // empty: taken from the same scene object at activation
    Template      coin;           // one flying coin; its copy gets `from` set by the wall
    int           maxGetCoin = 3; // coins for a break without any failed hit

private:
    int _hp = 0; // may go negative: damage is not clamped

public:
    int                           tryCount = 0;     // hits that left the wall standing, by either runner
    Ref<Canvas>                   canvas;           // world-space canvas of the HP label
    std::vector<Ref<Rigidbody>>   blocks;           // the pieces: kinematic, no gravity while standing
    std::vector<Ref<SceneObject>> visualWalls;      // the intact wall
    Ref<SceneObject>              effect;           // hit effect of the player's hits; may be empty
    Ref<SceneObject>              crackEffect;      // crack overlay
    Ref<SceneObject>              crackEffectScale; // the part of the overlay scaled by the HP left

    int  MaxHP() const { return _maxHP; }
    void SetMaxHP(int v) { _maxHP = v; }
    bool IsDie() const { return _isDie; }
    void SetIsDie(bool v) { _isDie = v; }

    int  HP() const { return _hp; }
    void SetHP(int value) {
        _hp = value;
        Refresh();
    }
    // Refreshes, then takes the current hit points as the maximum.
    void SetHP();

    void Start() override;

private:
    void Refresh();

    int  _maxHP = 0;
    bool _isDie = false;
};

} // namespace rr
