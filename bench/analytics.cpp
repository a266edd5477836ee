// What an analytics event costs the frame that makes it: the hand-over to the worker (the worker
// writes analytics.db meanwhile, on its own thread), with and without a collector that hangs.
#include "engine/platform/analytics.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace {

std::string TempQueue() {
    const auto dir = std::filesystem::temp_directory_path() / ("ramrun-bench-analytics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "analytics.db").string();
}

void BM_AddProgressionEvent(benchmark::State& state, bool hangingCollector) {
    // A listening socket that never accepts: every upload waits until its timeout.
    int         listener = -1;
    std::string url;
    if (hangingCollector) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    rr::AnalyticsConfig config;
    config.queuePath = TempQueue();
    config.url       = url;
    config.capacity  = 1000;
    rr::Analytics::Start(config);
    int n = 0;
    for (auto _ : state) rr::Analytics::AddProgressionEvent(rr::ProgressionStatus::Complete, "Level12", ++n);
    rr::Analytics::Stop();
    if (listener >= 0) ::close(listener);
    std::filesystem::remove_all(std::filesystem::path(config.queuePath).parent_path());
}

BENCHMARK_CAPTURE(BM_AddProgressionEvent, no_collector, false);
BENCHMARK_CAPTURE(BM_AddProgressionEvent, hanging_collector, true);

} // namespace

BENCHMARK_MAIN();
