// Frame cost of the game logic and physics, headless: the first level of the build played by a
// scripted player (bench/race_bot.h) at a fixed 1/60 s frame. Over the race frames (from the press
// that starts the race to the finish line) it reports the time of FrameLoop::Frame (median, 90th
// percentile, max, in ms) and, over the steady race frames (nothing spawned, let go or announced
// in them or next to them; see FrameSample::steady), the heap allocations per frame (median, max
// and the share of frames with none). The other race frames (coins, wall pieces, ratings, hits,
// the opponent's start) are counted apart as event frames. One untimed level runs first (WarmUp).
#include "alloc_counter.h"
#include "race_bot.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace rr {
namespace {

void BM_RaceFrame(benchmark::State& state) {
    bench::SilenceLog();
    bench::WarmUp();
    std::vector<double> raceMs;
    std::vector<double> steadyAllocs;
    long                eventFrames = 0, eventAllocs = 0, runs = 0, finished = 0, totalFrames = 0;
    long                maxBodies = 0;

    for (auto _ : state) {
        bench::LevelSession session(0);
        for (const bench::FrameSample& s : session.PlayToFinish(240.0)) {
            ++totalFrames;
            if (!s.race) continue;
            raceMs.push_back(s.seconds * 1e3);
            if (s.steady) {
                steadyAllocs.push_back(static_cast<double>(s.allocations));
            } else {
                ++eventFrames;
                eventAllocs += s.allocations;
            }
            maxBodies = std::max<long>(maxBodies, s.bodies);
        }
        ++runs;
        if (session.finishedRace()) ++finished;
    }

    long zero = 0;
    for (double a : steadyAllocs)
        if (a == 0.0) ++zero;
    const double medianMs = bench::Quantile(raceMs, 0.5);
    const double p90Ms    = bench::Quantile(raceMs, 0.9);
    const double maxMs    = bench::Quantile(raceMs, 1.0);
    const double allocMed = bench::Quantile(steadyAllocs, 0.5);
    const double allocMax = bench::Quantile(steadyAllocs, 1.0);
    const double zeroShare =
        steadyAllocs.empty() ? 0.0 : static_cast<double>(zero) / static_cast<double>(steadyAllocs.size());

    state.counters["race_frames"]       = static_cast<double>(raceMs.size()) / static_cast<double>(runs);
    state.counters["median_ms"]         = medianMs;
    state.counters["p90_ms"]            = p90Ms;
    state.counters["max_ms"]            = maxMs;
    state.counters["steady_frames"]     = static_cast<double>(steadyAllocs.size()) / static_cast<double>(runs);
    state.counters["steady_allocs_med"] = allocMed;
    state.counters["steady_allocs_max"] = allocMax;
    state.counters["steady_zero_share"] = zeroShare;
    state.counters["event_frames"]      = static_cast<double>(eventFrames) / static_cast<double>(runs);
    state.counters["event_allocs_frame"] =
        eventFrames ? static_cast<double>(eventAllocs) / static_cast<double>(eventFrames) : 0.0;
    state.counters["finished_share"] = static_cast<double>(finished) / static_cast<double>(runs);

    std::printf("race frame (level 1, %ld runs, %zu race frames): median %.4f ms, p90 %.4f ms, max %.3f ms\n", runs,
                raceMs.size(), medianMs, p90Ms, maxMs);
    std::printf("steady frames: %zu, allocations per frame median %.0f, max %.0f, %.1f%% with none; "
                "event frames: %ld, %.1f allocations each; finish line reached in %ld of %ld runs; "
                "up to %ld dynamic bodies\n",
                steadyAllocs.size(), allocMed, allocMax, zeroShare * 100.0, eventFrames,
                eventFrames ? static_cast<double>(eventAllocs) / static_cast<double>(eventFrames) : 0.0, finished, runs,
                maxBodies);
    std::fflush(stdout);
}
BENCHMARK(BM_RaceFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rr

BENCHMARK_MAIN();
