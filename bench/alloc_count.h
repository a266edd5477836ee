#pragma once
// The process's count of heap allocations. It only moves in a program that includes
// alloc_counter.h (which replaces the global operator new); elsewhere it stays at 0, so code that
// reads it (the bot of race_bot.h) also runs in the tests.
#include <atomic>

namespace rr::bench {
inline std::atomic<long> g_allocations{0};
inline long              Allocations() { return g_allocations.load(std::memory_order_relaxed); }
} // namespace rr::bench
