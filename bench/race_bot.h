#pragma once
// The shared part of the frame and level benchmarks: the first level of the shipped build, set up
// as the ramrun program sets it up (physics, animation and interface servers; no window, no
// renderer), played by the level harness's bot (tests/support/level_bot.h: press "b_Start", wait for
// the tap hint, tap, then for each wall hold until the charge matches the wall's hit points and
// release). Each FrameLoop::Frame call is timed with a steady clock and its heap allocations are
// counted (in a program that includes alloc_counter.h; 0 elsewhere).
//
// The bot's own work (reading the runner, casting for walls) runs between frames, outside what is
// timed and counted.
#include "alloc_count.h"

#include "content/level.h"
#include "content/level_scene.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/settings_store.h"
#include "engine/routine/routine.h"
#include "engine/rx/watch.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/runner_moves.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall_move.h"
#include "tests/support/level_bot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace rr::bench {

constexpr double kFrame = 1.0 / 60.0;

// The levels of the shipped build; exits the program when the build does not load (a benchmark
// of a level that is not there measures nothing).
inline const std::vector<LevelSpec>& BuildLevels() {
    static const std::vector<LevelSpec> levels = [] {
        LevelIssues issues;
        auto        loaded = LoadBuildLevels(BuildFilePath(), issues);
        if (!loaded || loaded->empty()) {
            for (const LevelIssue& i : issues) std::fprintf(stderr, "%s\n", i.Text().c_str());
            std::fprintf(stderr, "bench: the build at %s does not load\n", BuildFilePath().c_str());
            std::exit(2);
        }
        return std::move(*loaded);
    }();
    return levels;
}

// The debug log would dominate the measurement (and allocate for its lines): a no-op sink.
inline void SilenceLog() {
    SetLogSink([](LogLevel, std::string_view) {});
}

// One timed frame.
struct FrameSample {
    double seconds     = 0.0;   // wall-clock time of the FrameLoop::Frame call
    long   allocations = 0;     // operator new calls during it
    bool   race        = false; // between `run` and the finish line (or the end of the level)
    int    bodies      = 0;     // dynamic bodies in the simulation after it
    // Nothing came or went in it: no object made or destroyed, no component added or removed, no
    // rigid body or collider joining or leaving the simulation (no coin, no wall piece, no move
    // component), and nothing was announced on the hub (no rating, no wall hit).
    bool quiet = false;
    // A race frame that is quiet, as are the frames before and after it: what comes in during a
    // frame gets its Start in the next one, and what a wall lets go joins the simulation at the
    // next physics tick. Set by PlayToFinish.
    bool steady = false;
};

// How a session plays: the engine's seed (the opponent's draws), the bot's hand, and whether the
// level opens with the camera flight (as the first level of a process does) or goes straight to
// the tap hint (as every later one).
struct SessionOptions {
    uint64_t                  seed = 1;
    test::LevelBot::Judgement hand{};
    bool                      openingFlight = true;
};

// A level of the build, set up, played by the bot and torn down again.
class LevelSession {
public:
    using Phase = test::LevelBot::Phase;

    using Options = SessionOptions;

    // The levels default to the shipped build's; a benchmark may play levels made in code.
    explicit LevelSession(int sceneIndex = 0, const std::vector<LevelSpec>& levels = BuildLevels(),
                          Options options = {})
        : m_bot(options.hand) {
        Random::Seed(options.seed);
        // Fresh process state: the first level of a process shows the opening camera flight.
        Model::ResetProcessStatics();
        Model::CamToPlayer = !options.openingFlight;
        SettingsStore::DeleteAll();
        FrameLoop::ResetTime();
        Input::Reset();
        PhysicsWorld::Install();
        AnimationSystem::Install();
        UiSystem::Install();
        SceneManager::SetBuildList(LevelBuildList(levels));

        m_hub = Messages().Subscribe([this](const MessageController& m) { OnMessage(m); });
        Scene::AddListener(&m_events);

        SceneManager::LoadScene(sceneIndex);
        SceneManager::ProcessPendingLoad();
    }

    ~LevelSession() {
        m_hub.Dispose();
        Scene::RemoveListener(&m_events);
        SceneManager::UnloadActive();
        Routines::StopAll();
        Watches::Clear();
        UiSystem::Uninstall();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        FrameLoop::ResetTime();
        Input::Reset();
        Model::ResetProcessStatics();
    }
    LevelSession(const LevelSession&)            = delete;
    LevelSession& operator=(const LevelSession&) = delete;

    Phase phase() const { return m_bot.phase(); }
    bool  finishedRace() const { return m_bot.finishedRace(); }

    // Feeds the pointer, runs one frame and returns its sample.
    FrameSample Step() {
        m_bot.Drive();
        FrameSample s;
        s.race = m_bot.phase() == Phase::Race;

        const Census before      = Count();
        const long   events      = m_events.count + m_messages;
        const long   allocBefore = Allocations();
        const auto   t0          = std::chrono::steady_clock::now();
        FrameLoop::Frame(kFrame);
        const auto t1 = std::chrono::steady_clock::now();
        s.allocations = Allocations() - allocBefore;
        s.seconds     = std::chrono::duration<double>(t1 - t0).count();

        const Census after = Count();
        s.bodies           = after.bodies;
        s.quiet            = after == before && m_events.count + m_messages == events;
        return s;
    }

    // Frames until the race is over or `maxSeconds` of game time have passed; every sample, in order.
    std::vector<FrameSample> PlayToFinish(double maxSeconds) {
        std::vector<FrameSample> samples;
        samples.reserve(static_cast<size_t>(maxSeconds / kFrame) + 1);
        while (m_bot.phase() != Phase::Done && Time::timeAsDouble() < maxSeconds) samples.push_back(Step());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i].steady = samples[i].race && samples[i].quiet && (i == 0 || samples[i - 1].quiet) &&
                                (i + 1 == samples.size() || samples[i + 1].quiet);
        return samples;
    }

private:
    struct Census {
        size_t objects = 0;
        int    bodies = 0, colliders = 0;
        bool   operator==(const Census&) const = default;
    };
    static Census Count() {
        Census c;
        if (Scene* scene = SceneManager::activeScene()) c.objects = scene->objectCount();
        if (PhysicsWorld* w = PhysicsWorld::Instance()) c.bodies = w->bodyCount(), c.colliders = w->colliderCount();
        return c;
    }
    // Components as they come and go (the scene has no count of its own).
    struct ComponentEvents : Scene::Listener {
        long count = 0;
        void OnComponentAdded(Component*) override { ++count; }
        void OnComponentRemoved(Component*) override { ++count; }
    };

    void OnMessage(const MessageController& m) {
        ++m_messages;
        m_bot.OnMessage(m);
    }

    test::LevelBot  m_bot;
    long            m_messages = 0;
    Subscription    m_hub;
    ComponentEvents m_events;
};

// One whole level, untimed, before measuring: what a process does once (function-local tables
// and curves made at their first use, the first pages of every pool) is not a frame's cost.
inline void WarmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    LevelSession session(0);
    (void)session.PlayToFinish(240.0);
}

// The q-quantile (0..1) of `values` (copied, sorted; nearest rank).
// nth_element rather than a whole sort: the same value, and GCC 12 at -O3 inlined std::sort on this
// copy into a false -Wfree-nonheap-object.
inline double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    const size_t i = std::min(static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5), values.size() - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values.end());
    return values[i];
}

} // namespace rr::bench
