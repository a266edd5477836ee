#pragma once
// The global random generator. Seeded from the clock in play and from --seed in tests.
#include <cstdint>

namespace rr {

class Random {
public:
    // An integer from a inclusive to b exclusive; a when the range is empty (b <= a).
    static int Range(int a, int b);
    // A float from a to b inclusive.
    static float Range(float a, float b);
    // A float in [0, 1).
    static float    Value();
    static void     Seed(uint64_t seed);
    static uint64_t SeedUsed();
};

} // namespace rr
