#pragma once
// EnemyController: sits on the opponent's runner from the start and waits for the race. A set
// time (`_delay`) after `run` it gives the runner its movement, EnemyWallMove; at `stopAllEnemies`
// it takes the movement away again, which ends the opponent's race.
//
// A `stopAllEnemies` heard while the delay is still running (the player has finished before the
// opponent even set off) also cancels the start: an opponent let loose after that could still
// reach its finish line and turn the player's finished level into a loss.
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "game/core/message.h"

namespace rr {

class PlayerModel;

class EnemyController : public Component {
private:
    Ref<PlayerModel> model;         // the opponent's model, set at activation
    float            _delay = 0.0f; // seconds from the race start to the opponent's start

public:
    // The scene set-up's door to `_delay` (a level sets it on the template, before activation).
    float Delay() const { return _delay; }
    void  SetDelay(float seconds) { _delay = seconds; }

    void Start() override;

    void StartGame(const MessageController& value);

private:
    Routine WaitForUse();
    void    StopMove();

    int _stopsHeard = 0; // `stopAllEnemies` so far; a start whose delay saw one is called off
};

} // namespace rr
