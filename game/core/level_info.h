#pragma once
// LevelInfo: the values a level file gives the runners, kept on the level's Model object so that
// the parts that start later in the race (the opponent's controller) can read what the level
// asked for. The runners' PlayerModels already carry their tuning values from the moment they are
// spawned; this is the level's own record of them, plus the opponent's start delay.
#include "engine/scene/component.h"
#include "engine/scene/scene.h"

#include <string>

namespace rr {

// The tuning values of one runner, as a level sets them (the PlayerModel defaults otherwise).
struct RunnerTuning {
    float SpeedForRun      = 8.0f;
    float SpeedForCharging = 2.0f;
    float stunTime         = 2.3f;
    float maxDistance      = 163.0f;
};

class LevelInfo : public Component {
public:
    std::string  levelName;       // the level's name
    std::string  file;            // the level file it was built from, as named in the build
    float        _delay = 0.0f;   // seconds between the race start and the opponent's start
    RunnerTuning playerRunner;    // the values the player's runner was spawned with
    RunnerTuning enemyRunner;     // the values the opponent was spawned with
    float        playerFinishZ = 0.0f;
    float        enemyFinishZ  = 0.0f;

    // The LevelInfo of the active scene (inactive objects included), or nullptr.
    static LevelInfo* Current() {
        Scene* scene = Scene::Active();
        return scene ? scene->FindObjectOfType<LevelInfo>(true) : nullptr;
    }
};

} // namespace rr
