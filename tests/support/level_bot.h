#pragma once
// LevelBot: a scripted player of a level scene, playing through the pointer the way a person
// would: press "b_Start", wait for the tap hint, tap, then for each wall hold until the charge
// matches the hit points of the walls ahead and release. The level harness (level_harness.h)
// plays levels with it, the benchmarks (bench/race_bot.h) time it, and the whole-level digest of
// every shipped level (tests/content/level_digest_test.cpp) is played by it: a change of what it does
// changes those digests.
//
// Feed it every message of the hub (OnMessage) and call Drive before each frame. Its own work
// (reading the runner, casting for walls) happens in Drive, between frames.
//
// By default its hand is exact: it holds until the runner's damage matches the walls ahead. Given a
// Judgement it plays like a person who misjudges the charge: each hold aims at the middle of the
// charge that matches the walls ahead (in units walked back) and is released at that distance
// times (1 + e), e drawn from a normal spread of `spread` (0.15: about two releases in three within
// 15 %), or evenly from -spread to +spread with `uniform`, by a generator of its own, seeded per run, so the runs stay
// repeatable. A release past the charge cap is a full charge (the runner stands at the cap until the finger lifts).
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

#include "content/level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace rr::test {

class LevelBot {
public:
    enum class Phase { Menu, WaitTap, Race, Done };

    struct Judgement {
        double   spread  = 0.0;   // the standard deviation of e (uniform: its bound); 0: exact
        bool     uniform = false; // e even from -spread to +spread instead of normal
        uint64_t seed    = 1;
    };

    LevelBot() { m_walls.reserve(8); }
    explicit LevelBot(Judgement judgement) : m_judgement(judgement), m_rng(judgement.seed) { m_walls.reserve(8); }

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
            const float back = pm->defPos.z - runner->transform()->position().z;
            const bool  enough =
                m_releaseBack ? back >= *m_releaseBack || back * back > pm->maxDistance : pm->damage >= m_target;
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
        m_target = target;
        if (m_judgement.spread > 0.0) {
            const WallType right = MaterialFor(target);
            const float    mid =
                0.5f * (LayoutRules::MatchLow(right, pm->maxDistance) + LayoutRules::MatchHigh(right, pm->maxDistance));
            const double e = m_judgement.uniform ? 2.0 * Uniform() - 1.0 : Normal();
            m_releaseBack  = mid * static_cast<float>(1.0 + m_judgement.spread * e);
        }
        m_holding   = true;
        m_holdStart = Time::timeAsDouble();
        Input::FeedDown(at);
    }

    // The weakest material whose hit points reach `hp` (a wall weakened by a bounce keeps hit points
    // of its own, which the next step up breaks).
    static WallType MaterialFor(int hp) {
        for (WallType t : kMaterials)
            if (HitPointsOf(t) >= hp) return t;
        return kMaterials[kMaterialCount - 1];
    }

    // A standard normal draw (Box-Muller over a 64-bit generator of its own: the same numbers on
    // every machine and library, and the engine's generator, which the opponent draws from, is left alone).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; } // [0, 1)
    double Normal() {
        const double u1 = (static_cast<double>(Next() >> 11) + 1.0) * 0x1.0p-53; // (0, 1]
        const double u2 = static_cast<double>(Next() >> 11) * 0x1.0p-53;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    uint64_t Next() { // splitmix64
        uint64_t z = (m_rng += 0x9e3779b97f4a7c15ull);
        z          = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z          = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    Judgement                        m_judgement;
    uint64_t                         m_rng = 1;
    std::optional<float>             m_releaseBack; // with a judgement: where this hold ends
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
