/*
 * All draws share one generator, so an extra call anywhere shifts every later result until the
 * next Seed.
 */
#include "engine/core/random.h"

#include <chrono>
#include <random>

namespace rr {
namespace {
// Must stay above g_gen, which is initialised from it in order of declaration.
uint64_t        g_seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
std::mt19937_64 g_gen{g_seed};
} // namespace

int Random::Range(int a, int b) {
    if (b <= a) return a;
    // This distribution includes both ends: Range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> dist(a, b - 1);
    return dist(g_gen);
}

float Random::Range(float a, float b) {
    if (b <= a) return a;
    std::uniform_real_distribution<float> dist(a, b);
    return dist(g_gen);
}

float Random::Value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(g_gen); }

void Random::Seed(uint64_t seed) {
    g_seed = seed;
    g_gen.seed(seed);
}

uint64_t Random::SeedUsed() { return g_seed; }

} // namespace rr
