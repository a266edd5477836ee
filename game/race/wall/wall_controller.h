#pragma once
// WallController: a wall's behaviour. It takes the runners' hits (SetDamage), cracks, breaks up,
// pays the player coins, counts itself into the level and may announce itself to the HUD.
//
// The runners rely on this interface: SetDamage(value, isPlayer), IsDie(), and the model's HP.
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "game/race/wall/wall_type.h"

namespace rr {

class WallView;
class WallModel;

class WallController : public Component {
public:
    WallType       wallType = WallType::Glass;
    Ref<WallView>  wallView;                  // empty: taken from the same scene object
    Ref<WallModel> model;                     // empty: taken from the same scene object
    bool           canShowInProgress = false; // announce the wall to the HUD's progress bar

    void Start() override;

    // One hit of `value` points; `isPlayer` is true for the player's runner (vibration, coins and
    // the hit effect are the player's only). A broken wall ignores it.
    void SetDamage(int value, bool isPlayer);
    bool IsDie() const;
    // Switches the whole wall off (for the scene set-up, e.g. an animation event).
    void DisableMe();

private:
    void    InitHP();
    Routine Wait();
    void    SetActiveRigidBody();
    Routine CreateCoins();
};

} // namespace rr
