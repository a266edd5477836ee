#pragma once
// AimMark: the crosshair of the shooting stage. While the runner holds its gun (PlayerShooting on
// the player's runner, not stopped) it puts `mark` where the next shot goes: from the gun along
// the runner's aim as PlayerShooting makes it (its forward leaning `right` to the right, with the
// bullet's small drop), on the first thing in `layerMask` that line meets (a target's face or the
// backstop), or `reach` units out when it meets nothing. Before the gun is out and from stopGame
// on the mark is switched off.
//
// The shooting set carries it, its mark a world-space label so it is drawn over the range
// (content/finish/shot_finish.cpp).
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "game/finish/player_shooting.h"

#include <cstdint>

namespace rr {

class AimMark : public Component {
public:
    Ref<SceneObject> mark;            // what is drawn at the aim point
    uint32_t         layerMask = ~0u; // what a shot can strike
    float            reach     = 12.0f;

    void Update() override;

    bool shown() const;

private:
    Ref<PlayerShooting> m_shooting; // looked up again while there is none
};

} // namespace rr
