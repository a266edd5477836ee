#pragma once
// The runner type, and how the game core learns it without depending on the race code.
//
// The finish stage that follows the finish line depends on the player's runner: a firefighter
// gets the fire-hose stage, a police officer the shooting stage. The Model picks the matching
// finish set when the level loads, by asking the runner's scene object for a component that
// implements IRunnerTypeSource (the race's PlayerController does). The interface lives here so
// that game/core never includes game/race.
namespace rr {

enum class PlayerType { Fireman, Policeman };

class IRunnerTypeSource {
public:
    virtual ~IRunnerTypeSource() = default;
    // The type of this runner; chooses its finish stage.
    virtual PlayerType RunnerType() const = 0;
};

} // namespace rr
