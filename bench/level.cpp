// A whole level headless, from the scene load to the finish line: the first level of the build
// played by the scripted player of bench/race_bot.h at a fixed 1/60 s frame, with the start
// screen, the opening camera flight, the tap hint and the race. Reports simulated seconds per
// wall-clock second (sim_speed: game time at the finish line over the wall-clock time of the
// load and every frame), the same without the load (frames_sim_speed) and the load time. One
// untimed level runs first (WarmUp).
#include "alloc_counter.h"
#include "race_bot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace rr {
namespace {

void BM_WholeLevel(benchmark::State& state) {
    bench::SilenceLog();
    bench::WarmUp();
    double simSeconds = 0.0, wallSeconds = 0.0, frameSeconds = 0.0, loadSeconds = 0.0;
    long   frames = 0, runs = 0, finished = 0;

    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            bench::LevelSession session(0);
            const auto          t1 = std::chrono::steady_clock::now();
            for (const bench::FrameSample& s : session.PlayToFinish(240.0)) {
                frameSeconds += s.seconds;
                ++frames;
            }
            const auto t2 = std::chrono::steady_clock::now();
            simSeconds += Time::timeAsDouble();
            loadSeconds += std::chrono::duration<double>(t1 - t0).count();
            wallSeconds += std::chrono::duration<double>(t2 - t0).count();
            if (session.finishedRace()) ++finished;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ++runs;
    }

    const double simSpeed              = wallSeconds > 0 ? simSeconds / wallSeconds : 0.0;
    const double frameSimSpeed         = frameSeconds > 0 ? simSeconds / frameSeconds : 0.0;
    state.counters["sim_speed"]        = simSpeed;
    state.counters["frames_sim_speed"] = frameSimSpeed;
    state.counters["sim_seconds"]      = simSeconds / static_cast<double>(runs);
    state.counters["frames"]           = static_cast<double>(frames) / static_cast<double>(runs);
    state.counters["load_ms"]          = loadSeconds * 1e3 / static_cast<double>(runs);
    state.counters["finished_share"]   = static_cast<double>(finished) / static_cast<double>(runs);

    std::printf("whole level 1 (%ld runs): %.2f simulated s in %.1f ms (load %.2f ms): %.0f simulated s per "
                "wall-clock s (%.0f without the load); finish line reached in %ld of %ld runs\n",
                runs, simSeconds / static_cast<double>(runs), wallSeconds * 1e3 / static_cast<double>(runs),
                loadSeconds * 1e3 / static_cast<double>(runs), simSpeed, frameSimSpeed, finished, runs);
    std::fflush(stdout);
}
BENCHMARK(BM_WholeLevel)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Level 1 with `walls` walls in each lane, 3 units apart, cycling through the materials. The
// checker allows up to kMaxWallsPerLane; larger counts show how the cost grows.
LevelSpec ManyWalls(int walls) {
    LevelSpec lv = bench::BuildLevels()[0];
    for (LaneSpec* lane : {&lv.player, &lv.enemy}) {
        lane->walls.clear();
        lane->stopLines.clear();
        for (int i = 0; i < walls; ++i) {
            WallSpec w;
            w.z                 = 10.0f + 3.0f * static_cast<float>(i);
            w.wallType          = static_cast<WallType>(i % 5);
            w.canShowInProgress = lane == &lv.player && i % 10 == 0;
            lane->walls.push_back(w);
        }
        lane->finishLine = 10.0f + 3.0f * static_cast<float>(walls) + 5.0f;
    }
    lv.pointEnd         = lv.player.finishLine + 2.0f;
    lv.pointForFinisher = lv.pointEnd + 6.0f;
    return lv;
}

// Per-frame logic and physics by walls per lane: level 1 with ManyWalls(walls) played by the bot,
// (300 is the most a level file may hold), the FrameLoop::Frame time of its race frames (the first 1200 at most: the
// same stretch of road whatever the length of the level). The goal is a flat cost: a frame at 1,000 walls within twice
// one at 10, since only the walls near the runners do anything.
void BM_RaceFrameManyWalls(benchmark::State& state) {
    bench::SilenceLog();
    bench::WarmUp();
    const int                    walls = static_cast<int>(state.range(0));
    const std::vector<LevelSpec> levels{ManyWalls(walls)};
    std::vector<double>          raceMs;
    double                       loadMs = 0.0;
    long                         runs   = 0;
    for (auto _ : state) {
        const auto          t0 = std::chrono::steady_clock::now();
        bench::LevelSession session(0, levels);
        loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        long race = 0;
        while (session.phase() != bench::LevelSession::Phase::Done && race < 1200 && Time::timeAsDouble() < 240.0) {
            const bench::FrameSample s = session.Step();
            if (s.race) raceMs.push_back(s.seconds * 1e3), ++race;
        }
        ++runs;
    }
    const double median = bench::Quantile(raceMs, 0.5), p90 = bench::Quantile(raceMs, 0.9);
    state.counters["race_frames"] = static_cast<double>(raceMs.size()) / static_cast<double>(runs);
    state.counters["median_ms"]   = median;
    state.counters["p90_ms"]      = p90;
    state.counters["load_ms"]     = loadMs / static_cast<double>(runs);
    std::printf("%d walls per lane: race frame median %.4f ms, p90 %.4f ms over %zu race frames; scene load %.2f ms\n",
                walls, median, p90, raceMs.size(), loadMs / static_cast<double>(runs));
    std::fflush(stdout);
}
BENCHMARK(BM_RaceFrameManyWalls)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Loading and unloading a level by its walls per lane: both linear in the walls (load_ms and
// unload_ms per wall stay flat from 100 to 9990, the count that once took 47 s to load).
void BM_LoadManyWalls(benchmark::State& state) {
    bench::SilenceLog();
    const int                    walls = static_cast<int>(state.range(0));
    const std::vector<LevelSpec> levels{ManyWalls(walls)};
    double                       load = 0.0, unload = 0.0;
    long                         runs = 0;
    for (auto _ : state) {
        Random::Seed(1);
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
        FrameLoop::ResetTime();
        PhysicsWorld::Install();
        AnimationSystem::Install();
        UiSystem::Install();
        SceneManager::SetBuildList(LevelBuildList(levels));
        const auto t0 = std::chrono::steady_clock::now();
        SceneManager::LoadScene(0);
        SceneManager::ProcessPendingLoad();
        FrameLoop::Frame(bench::kFrame); // the first frame: every Start runs
        const auto t1 = std::chrono::steady_clock::now();
        SceneManager::UnloadActive();
        Routines::StopAll();
        Watches::Clear();
        UiSystem::Uninstall();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        const auto t2 = std::chrono::steady_clock::now();
        load += std::chrono::duration<double>(t1 - t0).count();
        unload += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        ++runs;
    }
    state.counters["load_ms"]            = load * 1e3 / static_cast<double>(runs);
    state.counters["unload_ms"]          = unload * 1e3 / static_cast<double>(runs);
    state.counters["load_us_per_wall"]   = load * 1e6 / static_cast<double>(runs) / (2.0 * walls);
    state.counters["unload_us_per_wall"] = unload * 1e6 / static_cast<double>(runs) / (2.0 * walls);
}
BENCHMARK(BM_LoadManyWalls)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(9990)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rr

BENCHMARK_MAIN();
