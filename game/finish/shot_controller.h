#pragma once
// ShotController: the shooting stage that follows the finish line for a Policeman runner.
//
// At `viewToShot` it waits for the first held frame, then marks the stage started and publishes
// `startToShot` (the HUD starts the finish timer); one second after `viewToShot` it hands the
// runner (the message's sender) its PlayerShooting. At the first physics tick of a started stage
// that finds every target down, it sets the model's IsWin and publishes `stopGame`.
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

#include <vector>

namespace rr {

class ShootTarget;

class ShotController : public Component {
public:
    static constexpr float kHandOverDelay = 1.0f; // seconds from the finish line to the gun

    std::vector<Ref<ShootTarget>> targets; // every target of the stage
private:
    int  countDie = 0;     // targets found down in the current physics tick
    bool started  = false; // the stage is running
public:
    float speed = 0.0f; // an editor value; nothing reads it

    bool isStarted() const { return started; }

    void Start() override;
    void FixedUpdate() override;

private:
    Routine WaitForUse();
    Routine WaitForShot(Ref<SceneObject> runner);
};

} // namespace rr
