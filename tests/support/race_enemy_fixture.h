#pragma once
// The race level of the race tests with the opponent in a lane of its own: the model spawns the
// rival from its template at x = kEnemyX, with the rival's walls, stop lines and finish line there.
// The fixture records the rival's animation states as they change.
#include "tests/support/level_harness.h"

#include "engine/core/random.h"
#include "game/race/enemy_controller.h"
#include "game/race/enemy_wall_move.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rr::test {

inline constexpr float kEnemyX = 3.5f; // clear of the player's lane (walls span ±1.5 around x = 0)

struct EnemyLane {
    std::vector<WallAt> walls;
    std::vector<float>  stopLines;
    float               finishZ = -1000.0f; // none when below -100
    float               delay   = 0.0f;     // the controller's `_delay`
};

class RaceEnemyTest : public RaceTest {
protected:
    // The player's lane as `player` says (none of its own by default), the rival's as `lane`.
    void BuildRace(EnemyLane lane, RaceLevel player = {}) {
        enemyWalls.clear();
        enemyStates.clear();
        auto more    = player.extra;
        player.extra = [this, lane, more](Scene& s) {
            SceneObject* point = s.CreateObject("PointForEnemy");
            point->transform()->SetPosition({kEnemyX, 0.0f, 0.0f});
            auto* game          = s.Find("Model")->GetComponent<Model>();
            game->isWithEnemy   = true;
            game->enemies       = {EnemyRunnerTemplate()};
            game->pointFotEnemy = point->transform();
            for (const WallAt& w : lane.walls)
                enemyWalls.emplace_back(
                    Instantiate(WallTemplate(w.type), {kEnemyX, 0.0f, w.z})->GetComponent<WallController>());
            for (float z : lane.stopLines) Instantiate(StopLineTemplate(), {kEnemyX, 0.0f, z});
            if (lane.finishZ > -100.0f) Instantiate(FinishLineTemplate(), {kEnemyX, 0.0f, lane.finishZ});
            if (more) more(s);
        };
        Build(player);
        rivalController()->SetDelay(lane.delay);
    }

    // ---- The rival
    SceneObject*     rival() const { return Model::Instance()->EnemyGO.Value().Get(); }
    PlayerModel*     rivalModel() const { return rival()->GetComponent<PlayerModel>(); }
    Animator*        rivalAnimator() const { return rival()->GetComponent<Animator>(); }
    EnemyController* rivalController() const { return rival()->GetComponent<EnemyController>(); }
    EnemyWallMove*   rivalMove() const { return rival()->GetComponent<EnemyWallMove>(); }
    float            rz() const { return rival()->transform()->position().z; }
    bool             rivalRunning() const { return rivalMove() && rivalMove()->_isRunning; }
    bool             rivalStunned() const { return rivalMove() && EnemyWallMoveProbe::isStun(*rivalMove()); }

    // ---- Frames, with the rival's animation states recorded as they change
    void Tick() {
        Step();
        if (Model::Instance() && rival()) {
            const std::string s(rivalAnimator()->CurrentStateName());
            if (enemyStates.empty() || enemyStates.back().state != s)
                enemyStates.push_back({s, rz(), Time::timeAsDouble()});
        }
    }
    void TickFor(double seconds) {
        const double until = Time::timeAsDouble() + seconds - kFrame * 0.5;
        while (Time::timeAsDouble() < until) Tick();
    }
    bool TickUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            Tick();
            if (done()) return true;
        }
        return false;
    }
    const StateChange* RivalEntry(const std::string& s, double after = -1.0) const {
        for (const StateChange& c : enemyStates)
            if (c.state == s && c.time > after) return &c;
        return nullptr;
    }

    int LogLines(const std::string& needle) const {
        return static_cast<int>(std::count_if(
            log.out.begin(), log.out.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
    }

    std::vector<Ref<WallController>> enemyWalls;
    std::vector<StateChange>         enemyStates;
};

// A seed after which the first draw of Random::Range(a, b) is `want` (found by trying seeds in turn,
// so the tests do not depend on the generator's sequence for one particular seed).
inline uint64_t SeedForFirstDraw(int a, int b, int want) {
    for (uint64_t seed = 1;; ++seed) {
        Random::Seed(seed);
        if (Random::Range(a, b) == want) return seed;
    }
}

} // namespace rr::test
