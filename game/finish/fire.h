#pragma once
// Fire: one fire of the fire-hose stage. Once the jet has touched it (onObject), it loses `damage`
// HP every `cooldown` seconds of held pointer, shows its flames by the HP left (large, medium,
// small) and goes out at 0, adding 1 to the model's xBonus. Its collider is what the hose aims at.
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

#include <vector>

namespace rr {

class Fire : public Component {
public:
    bool                          onObject = false; // the jet has hit it: it burns down while the pointer is held
    bool                          isDie    = false; // the fire is out
    int                           hp       = 6;     // remaining hit points
    int                           damage   = 1;     // HP per damage tick
    float                         cooldown = 0.25f; // seconds between damage ticks
    std::vector<Ref<SceneObject>> fires;            // flame stages: [0] large, [1] medium, [2] small

    // The puff shown when the flames change stage and when the fire goes out.
    Ref<SceneObject> Effect() const { return _effect; }
    void             SetEffect(Ref<SceneObject> effect) { _effect = effect; }
    float            TmpTime() const { return _tmpTime; }

    // One damage-tick attempt, called once per held frame while the fire is marked: the timer
    // grows by the frame's time until it exceeds `cooldown`, and that frame deals the damage.
    void SetDamage();

private:
    void CheckHP();
    void ShowStage(int stage); // -1: no flames

    Ref<SceneObject> _effect;
    float            _tmpTime = 0.0f;
};

} // namespace rr
