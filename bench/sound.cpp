// What the sound costs: defining the game's sounds at start-up (no rendering), rendering each
// effect the first time it plays, the music loop, and one Play on the silent sink.
#include "engine/platform/audio.h"
#include "engine/platform/synth.h"
#include "game/sound/sound_bank.h"

#include <benchmark/benchmark.h>

namespace rr {
namespace {

void BM_DefineGameSounds(benchmark::State& state) {
    for (auto _ : state) DefineGameSounds();
}
BENCHMARK(BM_DefineGameSounds)->Unit(benchmark::kMicrosecond);

// Every effect rendered once, as a run that plays them all would (the music apart).
void BM_RenderAllEffects(benchmark::State& state) {
    const auto sounds = GameSounds();
    for (auto _ : state)
        for (const auto& [name, recipe] : sounds)
            if (name != sound::kMusic) benchmark::DoNotOptimize(RenderSound(recipe, Audio::kSampleRate));
}
BENCHMARK(BM_RenderAllEffects)->Unit(benchmark::kMillisecond);

void BM_RenderMusic(benchmark::State& state) {
    SoundRecipe music;
    for (auto& [name, recipe] : GameSounds())
        if (name == sound::kMusic) music = recipe;
    for (auto _ : state) benchmark::DoNotOptimize(RenderSound(music, Audio::kSampleRate));
}
BENCHMARK(BM_RenderMusic)->Unit(benchmark::kMillisecond);

void BM_PlayOnSilentSink(benchmark::State& state) {
    Audio::Open(false);
    DefineGameSounds();
    for (auto _ : state) {
        Audio::Play("hit_wood", 0.35f, 0.4f);
        if (Audio::playCount() > 4000) Audio::ResetCount();
    }
}
BENCHMARK(BM_PlayOnSilentSink);

} // namespace
} // namespace rr

BENCHMARK_MAIN();
