#pragma once
// FinishClock: the HUD's clock of the finish stage. Hidden until the stage starts (`startToShot`),
// it then shows the seconds left of the model's FinishTime, counted down by the HUD's finish timer,
// and stays at the time the level stopped (`stopGame`).
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"

#include <string>

namespace rr {

class FinishClock : public Component {
public:
    Ref<SceneObject> clock;                              // the clock's object, shown from the start of the stage
    Ref<Text>        label;                              // the seconds left, "7.3"
    Vec4             color{1.0f};                        // the label's colour
    Vec4             hurryColor{1.0f, 0.4f, 0.3f, 1.0f}; // … in the last `hurry` seconds
    float            hurry = 3.0f;

    // The seconds as shown: one decimal, never below 0.
    static std::string Format(float seconds);

    void Start() override;
    void Update() override;

private:
    bool _running = false;
    bool _stopped = false;
};

} // namespace rr
