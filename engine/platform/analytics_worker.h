#pragma once
// The analytics worker: a thread that writes queued events to analytics.db and sends them in
// batches to the collector. The main thread only hands events over (a short lock, no disk, no
// network), so no frame ever waits on either.
//
// Delivery: the oldest events first, `batchSize` at a time, as JSON (BatchJson) in a POST to
// URL/v1/events. An event leaves the queue only after a 2xx answer; any other answer, a refused
// or cut connection or a timeout is retried after an exponential back-off (retryFirst doubling
// up to retryMax, each wait a random 50-100 % of that, so a fleet does not retry in step).
// Stop first lets the worker send what it can for 0.3 s (the last level's events usually go
// out then), then ends a request in flight; it returns within half a second whatever the
// network does, and what was not delivered stays in analytics.db for the next run.
#include "engine/core/log.h"
#include "engine/platform/analytics_event.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rr {

struct AnalyticsConfig {
    std::string queuePath = ":memory:"; // DIR/analytics.db
    // The collector: nullopt uses the URL remembered in the queue; a value is remembered for
    // later runs ("" forgets it). Without a URL events stay in the queue.
    std::optional<std::string> url;
    bool                       enabled        = true;  // false: empty the queue, queue and send nothing
    size_t                     capacity       = 10000; // events kept at most; the oldest go first
    size_t                     batchSize      = 100;
    double                     retryFirst     = 2.0;   // s, first back-off
    double                     retryMax       = 300.0; // s, longest back-off
    double                     connectTimeout = 5.0;   // s
    double                     requestTimeout = 20.0;  // s, per read or write of a request
};

// Counts for the overlay, the log and tests; safe to read from any thread.
struct AnalyticsStats {
    size_t queued    = 0; // in analytics.db (as last seen by the worker)
    size_t handed    = 0; // events handed to the worker in this run
    size_t written   = 0; // of those, written to analytics.db
    size_t delivered = 0; // acknowledged by the collector in this run
    size_t dropped   = 0; // dropped from a full queue in this run
    size_t attempts  = 0; // requests made
    size_t failures  = 0; // requests that did not end in 2xx
};

class AnalyticsWorker {
public:
    explicit AnalyticsWorker(AnalyticsConfig config);
    // Stops (see Stop).
    ~AnalyticsWorker();
    AnalyticsWorker(const AnalyticsWorker&)            = delete;
    AnalyticsWorker& operator=(const AnalyticsWorker&) = delete;

    // Main thread: hands one event over. Never blocks on disk or network.
    void Enqueue(AnalyticsEvent event);
    // Ends the worker within 0.45 s. Events not yet written are written to the queue
    // (by this thread if the worker is stuck in a system call that cannot be cut short).
    void Stop();

    // Main thread, once per frame: in the web build (no thread) writes what was handed over and
    // sends the next batch with the browser's fetch, never waiting for it. Nothing on the desktop.
    void Poll();

    AnalyticsStats stats() const;
    // Log lines from the worker, taken off to be written on the main thread.
    std::vector<std::pair<LogLevel, std::string>> TakeLogLines();

    struct State; // shared with the thread, which may outlive this object if it is stuck

private:
    std::shared_ptr<State> m_state;
    std::thread            m_thread;
};

} // namespace rr
