#pragma once
// StopGameButton: the tuning panel's way to end a level as won. Its button (on the same scene
// object) activates `stopGame`, an inactive object that carries StopGame, whose activation ends
// the level. Once the level is over, however it ended, the button stays greyed out.
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace rr {

class StopGameButton : public Component {
public:
    Ref<SceneObject> stopGame;

    void Start() override;

private:
    void OnClick();
};

} // namespace rr
