#pragma once
// PlayerController: turns the level's messages into the life of the player's runner. At `run` the
// runner gets its wall-runner movement; at `stopGame` it stops; at the finish line it stops the
// opponent and announces the finish stage of its type (fire hose or shooting); the stage takes
// it from there (the shooting stage in game/finish hands the runner its gun).
#include "engine/physics/physics.h"
#include "engine/routine/routine.h"
#include "engine/rx/subscription.h"
#include "engine/scene/component.h"
#include "game/core/message.h"
#include "game/core/runner_type.h"

namespace rr {

class PlayerModel;

class PlayerController : public Component, public IRunnerTypeSource {
public:
    Ref<PlayerModel> model;                      // empty: taken from the same scene object at activation
    Ref<Component>   fireController;             // a player-side fire controller (IFireOffer) handed over by a
                                                 // `sendWithObject`; nothing else reads it
    PlayerType playerType = PlayerType::Fireman; // chooses the finish stage

private:
    SubscriptionSet _disposables; // only the `sendWithObject` subscription

public:
    void Start() override;

    // IRunnerTypeSource: the model picks the finish set by it.
    PlayerType RunnerType() const override { return playerType; }

private:
    void    GameManagement(const MessageController& value);
    void    StopGame();
    void    CheckLine(Collider& collider);
    Routine WaitForDisable();
    void    SetFireController(const Ref<Component>& data);
};

} // namespace rr
