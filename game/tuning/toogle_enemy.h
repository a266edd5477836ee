#pragma once
// ToogleEnemy: switches the opponent runner off and on. Every change of the toggle on its own
// scene object, whichever way, flips the opponent: an active opponent is deactivated and the label
// reads "Враг Off", an inactive one is activated and the label reads "Враг On". The toggle's own
// state is not consulted.
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"

namespace rr {

class ToogleEnemy : public Component {
public:
    Ref<SceneObject> enemy; // the object to switch; the model's EnemyGO unless set
    Ref<Text>        text;  // the label

    void Start() override;

private:
    void EnemyOnOff();

    bool _warned = false; // said once that there is no opponent
};

} // namespace rr
