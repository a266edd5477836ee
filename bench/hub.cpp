// Publishing one record with empty data to 20 subscribers that filter on the identifier.
// Reports ns per publish and heap allocations per publish.
#include "alloc_counter.h"

#include "game/core/message.h"

#include <benchmark/benchmark.h>

namespace rr {
namespace {

void BM_HubPublish(benchmark::State& state) {
    SubscriptionSet subs;
    long            received = 0;
    for (int i = 0; i < 20; ++i)
        Messages(i % MessageService::kCount).Subscribe([&](const MessageController&) { ++received; }).AddTo(subs);

    const long before    = bench::Allocations();
    long       publishes = 0;
    for (auto _ : state) {
        Publish(MessageController::Create(nullptr, MessageService::run));
        ++publishes;
    }
    const long allocations = bench::Allocations() - before;
    benchmark::DoNotOptimize(received);
    state.counters["allocs_per_publish"]    = static_cast<double>(allocations) / static_cast<double>(publishes);
    state.counters["delivered_per_publish"] = static_cast<double>(received) / static_cast<double>(publishes);
}
BENCHMARK(BM_HubPublish);

} // namespace
} // namespace rr

BENCHMARK_MAIN();
