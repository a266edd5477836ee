#pragma once
// Counts heap allocations of the whole process. Every benchmark program links alloc_counter.cpp,
// which replaces the global operator new and delete.
#include <atomic>

namespace rr::bench {
extern std::atomic<long> g_allocations;
inline long              Allocations() { return g_allocations.load(std::memory_order_relaxed); }
} // namespace rr::bench
