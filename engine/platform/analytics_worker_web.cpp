// The analytics worker of the web build. A page has one thread, so the worker is a part of the
// frame loop: Enqueue writes the event to analytics.db (an in-memory file, written back to
// IndexedDB after), and Poll, once per frame, starts the next POST with the browser's fetch when
// none is in flight and the back-off allows; the answer comes back in a later frame. Delivery,
// batching and back-off follow the desktop worker (analytics_worker.h).
#ifdef __EMSCRIPTEN__
#include "engine/platform/analytics_queue.h"
#include "engine/platform/analytics_worker.h"
#include "engine/platform/http_url.h"
#include "engine/platform/web_storage.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

namespace rr {

struct AnalyticsWorker::State {
    explicit State(AnalyticsConfig c) : config(std::move(c)) {}
    const AnalyticsConfig config;

    AnalyticsQueue                                queue;
    std::optional<HttpUrl>                        url;
    std::vector<std::pair<LogLevel, std::string>> logLines;
    std::mt19937_64                               rng{std::random_device{}()};
    bool                                          stopped = false, loggedFull = false, loggedWrite = false;
    bool                                          loggedOutage  = false;
    int                                           failuresInRow = 0;
    double                                        nextTryMs     = 0.0;
    // The request in flight and the queue rows it carries.
    emscripten_fetch_t*  inFlight = nullptr;
    std::vector<int64_t> inFlightKeys;
    std::string          body;
    AnalyticsStats       counts;

    void Log(LogLevel level, std::string line) { logLines.emplace_back(level, std::move(line)); }
    void Write(const std::vector<AnalyticsEvent>& events);
    void SendNext();
    void Answered(emscripten_fetch_t* fetch, bool ok);
};

namespace {

using State = AnalyticsWorker::State;

// The fetch callbacks find their state through the fetch's user data: a heap copy of the owner's
// pointer, so a worker that stopped (and closed its fetch) is never reached through a dangling one.
State* StateOf(emscripten_fetch_t* fetch) { return *static_cast<State**>(fetch->userData); }

void OnAnswer(emscripten_fetch_t* fetch, bool ok) {
    auto* holder = static_cast<State**>(fetch->userData);
    if (State* s = *holder) s->Answered(fetch, ok);
    delete holder;
    emscripten_fetch_close(fetch);
}
void OnSuccess(emscripten_fetch_t* fetch) { OnAnswer(fetch, true); }
void OnError(emscripten_fetch_t* fetch) {
    // emscripten_fetch_close of a request in flight (Stop) calls this from inside the close.
    if (StateOf(fetch) == nullptr) return;
    OnAnswer(fetch, false);
}

} // namespace

void State::Write(const std::vector<AnalyticsEvent>& events) {
    bool         ok      = false;
    const size_t dropped = queue.Push(events, config.capacity, ok);
    if (!ok) {
        if (!loggedWrite) Log(LogLevel::Warning, "analytics: cannot write the queue; these events are lost");
        loggedWrite = true;
        counts.dropped += events.size();
        return;
    }
    counts.written += events.size();
    if (dropped > 0) {
        counts.dropped += dropped;
        if (!loggedFull)
            Log(LogLevel::Warning, "analytics: the queue is full (" + std::to_string(config.capacity) +
                                       " events); the oldest are dropped (counted in this run's stats)");
        loggedFull = true;
    }
    counts.queued = queue.Count();
    WebStorage::Persist();
}

void State::SendNext() {
    std::vector<AnalyticsEvent> batch = queue.Oldest(config.batchSize, inFlightKeys);
    if (batch.empty()) return;
    body = BatchJson(batch);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes              = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    static const char* headers[] = {"Content-Type", "application/json", nullptr};
    attr.requestHeaders          = headers;
    attr.requestData             = body.data();
    attr.requestDataSize         = body.size();
    attr.timeoutMSecs            = static_cast<unsigned>((config.connectTimeout + config.requestTimeout) * 1000.0);
    attr.onsuccess               = OnSuccess;
    attr.onerror                 = OnError;
    attr.userData                = new State*(this);
    counts.attempts++;
    const std::string target = url->Origin() + url->path + "/v1/events";
    inFlight                 = emscripten_fetch(&attr, target.c_str());
}

void State::Answered(emscripten_fetch_t* fetch, bool ok) {
    inFlight = nullptr;
    if (ok) {
        if (queue.Remove(inFlightKeys)) counts.delivered += inFlightKeys.size();
        counts.queued = queue.Count();
        WebStorage::Persist();
        if (loggedOutage) Log(LogLevel::Info, "analytics: the collector takes events again");
        loggedOutage  = false;
        failuresInRow = 0;
        nextTryMs     = 0.0;
    } else {
        counts.failures++;
        ++failuresInRow;
        const double full =
            std::min(config.retryMax, config.retryFirst * std::pow(2.0, std::min(failuresInRow - 1, 30)));
        const double delay = std::uniform_real_distribution<double>(0.5 * full, full)(rng);
        nextTryMs          = emscripten_get_now() + delay * 1000.0;
        if (!loggedOutage)
            Log(LogLevel::Warning,
                "analytics: the collector at " + url->Origin() + " did not take a batch (" +
                    (fetch->status == 0 ? std::string("no answer") : "answer " + std::to_string(fetch->status)) +
                    "); retrying with back-off (events stay queued)");
        loggedOutage = true;
    }
    inFlightKeys.clear();
}

AnalyticsWorker::AnalyticsWorker(AnalyticsConfig config) : m_state(std::make_shared<State>(std::move(config))) {
    State&      s = *m_state;
    const auto& c = s.config;
    std::string note;
    s.queue.Open(c.queuePath, note);
    if (!note.empty()) s.Log(LogLevel::Warning, note);
    if (!c.enabled) {
        s.queue.Clear();
        s.stopped = true;
        WebStorage::Persist();
        return;
    }
    const std::string urlText = c.url ? *c.url : s.queue.Config("collector_url");
    if (c.url) s.queue.SetConfig("collector_url", *c.url);
    if (!urlText.empty()) {
        std::string error;
        s.url = ParseCollectorUrl(urlText, error);
        if (!s.url)
            s.Log(LogLevel::Error, "analytics: collector URL refused: " + error + "; events stay in the local queue");
    }
    s.counts.queued = s.queue.Count();
    s.Log(LogLevel::Info, "analytics: no worker thread in the browser; events go out from the frame loop");
}

AnalyticsWorker::~AnalyticsWorker() { Stop(); }

void AnalyticsWorker::Enqueue(AnalyticsEvent event) {
    State& s = *m_state;
    if (s.stopped) return;
    s.counts.handed++;
    s.Write({std::move(event)});
}

void AnalyticsWorker::Poll() {
    State& s = *m_state;
    if (s.stopped || s.inFlight || !s.url || s.counts.queued == 0 || emscripten_get_now() < s.nextTryMs) return;
    s.SendNext();
}

void AnalyticsWorker::Stop() {
    State& s = *m_state;
    if (s.stopped && !s.inFlight) return;
    s.stopped = true;
    // What is not acknowledged stays queued for the next visit; the request in flight is cut.
    if (emscripten_fetch_t* f = std::exchange(s.inFlight, nullptr)) {
        auto* holder = static_cast<State**>(f->userData);
        *holder      = nullptr;
        emscripten_fetch_close(f);
        delete holder;
    }
    s.queue.Close();
}

AnalyticsStats AnalyticsWorker::stats() const { return m_state->counts; }

std::vector<std::pair<LogLevel, std::string>> AnalyticsWorker::TakeLogLines() {
    return std::exchange(m_state->logLines, {});
}

} // namespace rr
#endif
