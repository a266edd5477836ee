#pragma once
// LevelBot: a scripted player of a level scene, playing through the pointer the way a person
// would: press "b_Start", wait for the tap hint, tap, then for each wall hold until the charge
// matches the hit points of the walls ahead and release. The level harness (level_harness.h)
// plays levels with it, the benchmarks (bench/race_bot.h) time it, and the whole-level digest of
// the eight levels (tests/content/level_digest_test.cpp) is played by it: a change of what it does
// changes those digests.
//
// Feed it every message of the hub (OnMessage) and call Drive before each frame. Its own work
// (reading the runner, casting for walls) happens in Drive, between frames.
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/runner_moves.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall_move.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace rr::test {

class LevelBot {
public:
    enum class Phase { Menu, WaitTap, Race, Done };

    LevelBot() { m_walls.reserve(8); }

    Phase phase() const { return m_phase; }
    // The player's runner reached the finish stage (the race was not lost on the way).
    bool finishedRace() const { return m_finished; }

    void OnMessage(const MessageController& m) {
        switch (m.ID()) {
        case MessageService::showTap:
            if (m_phase == Phase::Menu || m_phase == Phase::WaitTap) m_tapPending = true;
            break;
        case MessageService::run: m_phase = Phase::Race; break;
        case MessageService::viewToFire:
        case MessageService::viewToShot:
            m_finished = true;
            m_phase    = Phase::Done;
            break;
        case MessageService::stopGame:
            if (m_phase == Phase::Race) m_phase = Phase::Done;
            break;
        default: break;
        }
    }

    // Feeds the pointer for the coming frame.
    void Drive() {
        if (m_releaseAt) {
            Input::FeedUp(*m_releaseAt);
            m_releaseAt.reset();
            return;
        }
        switch (m_phase) {
        case Phase::Menu:
            // The interface is laid out in the first frame; then the start button is pressed.
            if (Time::frameCount() >= 1) {
                if (auto centre = UiSystem::ElementCenter("b_Start")) {
                    Tap(*centre);
                    m_phase = Phase::WaitTap;
                }
            }
            break;
        case Phase::WaitTap:
            if (m_tapPending) {
                m_tapPending = false;
                Tap(Vec2(Screen::width() * 0.5f, Screen::height() * 0.4f));
            }
            break;
        case Phase::Race: Charge(); break;
        case Phase::Done: break;
        }
    }

private:
    // A press this frame, a release the next (what a tap is).
    void Tap(Vec2 at) {
        Input::FeedDown(at);
        m_releaseAt = at;
    }

    // Hold while the charge is below the hit points of the walls ahead; release when it matches.
    void Charge() {
        Model* model = Model::Instance();
        if (!model) return;
        SceneObject* runner = model->PlayerGO.Value().Get();
        if (!runner) return;
        auto* move = runner->GetComponent<WallMove>();
        auto* pm   = runner->GetComponent<PlayerModel>();
        if (!move || !pm) return;
        const Vec2 at(Screen::width() * 0.5f, Screen::height() * 0.4f);

        if (m_holding) {
            const bool enough  = pm->damage >= m_target;
            const bool tooLong = Time::timeAsDouble() - m_holdStart > 6.0;
            if (enough || tooLong) {
                Input::FeedUp(at);
                m_holding = false;
            }
            return;
        }
        if (WallMoveProbe::isRunning(*move) || WallMoveProbe::isStun(*move)) return;

        Ray ray;
        runner::CastForWalls(*runner->transform(), race::kPlayerReach, race::kWallMask, ray, m_walls);
        int target = 0;
        for (auto& wall : m_walls)
            if (wall && wall->model && !wall->model->IsDie()) target = std::max(target, wall->model->HP());
        if (target <= 0) return;
        m_target    = target;
        m_holding   = true;
        m_holdStart = Time::timeAsDouble();
        Input::FeedDown(at);
    }

    Phase                            m_phase      = Phase::Menu;
    bool                             m_finished   = false;
    bool                             m_tapPending = false;
    bool                             m_holding    = false;
    int                              m_target     = 0;
    double                           m_holdStart  = 0.0;
    std::optional<Vec2>              m_releaseAt;
    std::vector<Ref<WallController>> m_walls;
};

} // namespace rr::test
