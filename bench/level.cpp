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

    const double simSpeed      = wallSeconds > 0 ? simSeconds / wallSeconds : 0.0;
    const double frameSimSpeed = frameSeconds > 0 ? simSeconds / frameSeconds : 0.0;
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

} // namespace
} // namespace rr

BENCHMARK_MAIN();
