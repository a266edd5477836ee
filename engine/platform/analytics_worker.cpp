/*
 * Runs the desktop worker: events pass from the caller's thread through a locked deque to the
 * worker thread, which writes them to the queue and posts the oldest rows to the collector. Both
 * sides share one State, with flags and condition variables for waking, draining and stopping. The
 * thread is the normal user of the queue; Stop opens one itself just when it has to leave the
 * thread behind. Rows are deleted after the collector has accepted them, so a failed request costs
 * no events.
 */
#include "engine/platform/analytics_worker.h"

// The desktop worker, a thread of its own; the web build has one thread and sends from the frame
// loop instead (analytics_worker_web.cpp).
#ifndef __EMSCRIPTEN__
#include "engine/platform/analytics_queue.h"
#include "engine/platform/http_url.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>

namespace rr {

using Clock = std::chrono::steady_clock;

// Owned jointly by the AnalyticsWorker and its thread, so a thread that was left behind still has
// valid state. The config is const and is therefore read without the lock.
struct AnalyticsWorker::State {
    explicit State(AnalyticsConfig c) : config(std::move(c)) {}
    const AnalyticsConfig config;

    std::mutex                                    mutex;  // guards everything below but the counters
    std::condition_variable                       wake;   // an event was handed over, or stop
    std::condition_variable                       done;   // the thread has finished
    std::deque<AnalyticsEvent>                    handed; // at most `capacity`: the oldest go first here too
    bool                                          draining   = false; // shutting down: send what can be sent, then end
    bool                                          stop       = false; // end now, cutting a request in flight
    bool                                          finished   = false;
    bool                                          loggedFull = false; // the warning of a full queue, once
    std::shared_ptr<httplib::Client>              client;             // the request in flight
    std::vector<std::pair<LogLevel, std::string>> logLines;

    // Atomic so that stats() needs no lock; the numbers of one snapshot may come from slightly
    // different moments.
    std::atomic<size_t> queued{0}, handedCount{0}, written{0}, delivered{0}, dropped{0}, attempts{0}, failures{0};

    // Takes the mutex itself, and std::mutex is not recursive: code already holding it must append
    // to logLines directly.
    void Log(LogLevel level, std::string line) {
        std::lock_guard lock(mutex);
        logLines.emplace_back(level, std::move(line));
    }
};

namespace {

using State = AnalyticsWorker::State;

std::string FullQueueWarning(const AnalyticsConfig& c) {
    return "analytics: the queue is full (" + std::to_string(c.capacity) +
           " events); the oldest are dropped (counted in this run's stats)";
}

void SetTimeout(httplib::Client& c, void (httplib::Client::*set)(time_t, time_t), double seconds) {
    // Splits seconds into whole seconds and microseconds: 2.5 becomes 2500000, then 2 and 500000.
    const auto us = static_cast<long long>(seconds * 1e6);
    (c.*set)(static_cast<time_t>(us / 1000000), static_cast<time_t>(us % 1000000));
}

// One POST of a batch. Empty on a 2xx answer, else why not.
std::optional<std::string> Upload(State& s, const HttpUrl& url, const std::vector<AnalyticsEvent>& batch) {
    // Shared ownership lets the helper thread in Stop go on using the client after this function
    // has let go of it.
    auto client = std::make_shared<httplib::Client>(url.Origin());
    SetTimeout(*client, &httplib::Client::set_connection_timeout, s.config.connectTimeout);
    SetTimeout(*client, &httplib::Client::set_read_timeout, s.config.requestTimeout);
    SetTimeout(*client, &httplib::Client::set_write_timeout, s.config.requestTimeout);
    if (url.scheme == "https") {
        client->enable_server_certificate_verification(true);
        const char*     bundle = "/etc/ssl/certs/ca-certificates.crt";
        std::error_code ec;
        if (std::filesystem::exists(bundle, ec)) client->set_ca_cert_path(bundle);
    }
    {
        // Testing `stop` and publishing the client under one lock closes a gap: either this sees
        // the stop, or Stop finds the client and cuts it.
        std::lock_guard lock(s.mutex);
        if (s.stop) return "stopping";
        s.client = client;
    }
    s.attempts++;
    const std::string body = BatchJson(batch);
    auto              res  = client->Post((url.path + "/v1/events").c_str(), body, "application/json");
    {
        std::lock_guard lock(s.mutex);
        s.client.reset();
    }
    if (!res) return "no answer: " + httplib::to_string(res.error());
    // Integer division accepts 200 to 299; a 301 gives 3 and counts as a failure.
    if (res->status / 100 == 2) return std::nullopt;
    return "answer " + std::to_string(res->status);
}

// The thread's main function. The shared_ptr comes by value, which keeps the state alive for as
// long as the thread runs.
void Run(std::shared_ptr<State> sp) {
    State&         s = *sp;
    const auto&    c = s.config;
    AnalyticsQueue queue;
    std::string    note;
    queue.Open(c.queuePath, note);
    if (!note.empty()) s.Log(LogLevel::Warning, note);

    // The queue is closed before `finished` is set, so whoever Stop returns to finds the database
    // file released.
    auto finish = [&] {
        queue.Close();
        std::lock_guard lock(s.mutex);
        s.finished = true;
        s.done.notify_all();
    };
    if (!c.enabled) {
        queue.Clear();
        s.queued = 0;
        finish();
        return;
    }

    // A configured URL wins over the stored one. An empty one deletes the stored URL and leaves
    // `url` unset, so events are written but not sent.
    std::string urlText = c.url ? *c.url : queue.Config("collector_url");
    if (c.url) queue.SetConfig("collector_url", *c.url);
    std::optional<HttpUrl> url;
    if (!urlText.empty()) {
        std::string error;
        url = ParseCollectorUrl(urlText, error);
        if (!url)
            s.Log(LogLevel::Error, "analytics: collector URL refused: " + error + "; events stay in the local queue");
    }
    // Rows left by earlier runs count too, so sending can begin before a new event arrives.
    s.queued = queue.Count();

    std::mt19937_64             rng{std::random_device{}()};
    std::vector<AnalyticsEvent> unwritten; // handed over but not yet in the queue (a failed write)
    int                         failuresInRow = 0;
    bool                        loggedWrite = false, loggedOutage = false;
    Clock::time_point           nextTry = Clock::now();

    // On success the batch is emptied; on failure it stays as it is and is tried again on the next
    // pass.
    auto writeHanded = [&](std::vector<AnalyticsEvent>& batch) {
        if (batch.empty()) return;
        bool         ok      = false;
        const size_t dropped = queue.Push(batch, c.capacity, ok);
        if (!ok) {
            if (!loggedWrite)
                s.Log(LogLevel::Warning,
                      "analytics: cannot write the queue (disk full or read-only?); holding events in memory");
            loggedWrite = true;
            // Bounded in memory too: the oldest go first.
            if (batch.size() > c.capacity) {
                // With a capacity of 10000 and 10020 events held, the first 20 are erased and
                // counted as dropped.
                s.dropped += batch.size() - c.capacity;
                batch.erase(batch.begin(), batch.end() - static_cast<std::ptrdiff_t>(c.capacity));
            }
            return;
        }
        s.written += batch.size();
        if (dropped > 0) {
            s.dropped += dropped;
            std::lock_guard lock(s.mutex);
            if (!s.loggedFull) s.logLines.emplace_back(LogLevel::Warning, FullQueueWarning(c));
            s.loggedFull = true;
        }
        batch.clear();
        s.queued = queue.Count();
    };

    // One pass takes over new events, writes them, sends at most one batch, and then waits unless
    // there is more to do at once.
    for (;;) {
        bool stopping = false, draining = false;
        {
            std::lock_guard lock(s.mutex);
            // Appended behind events from a failed write, so the queue still receives them in the
            // order they were made.
            unwritten.insert(unwritten.end(), std::make_move_iterator(s.handed.begin()),
                             std::make_move_iterator(s.handed.end()));
            s.handed.clear();
            stopping = s.stop;
            draining = s.draining;
        }
        writeHanded(unwritten);
        // Tested after the write, so events handed over before a stop get their chance to reach
        // the queue.
        if (stopping) break;
        const bool canSend = url && s.queued > 0 && Clock::now() >= nextTry;
        // Draining ends as soon as nothing can be sent: no URL, an empty queue, or a back-off
        // still running.
        if (draining && !canSend) break;

        if (canSend) {
            std::vector<int64_t> keys;
            auto                 batch = queue.Oldest(c.batchSize, keys);
            if (auto why = Upload(s, *url, batch); !why) {
                // If the delete fails, the rows stay and go out again under the same event ids,
                // and they are not counted as delivered.
                if (queue.Remove(keys)) s.delivered += batch.size();
                s.queued = queue.Count();
                if (loggedOutage) s.Log(LogLevel::Info, "analytics: the collector takes events again");
                loggedOutage  = false;
                failuresInRow = 0;
                // Skips the wait, so a backlog goes out batch after batch.
                continue;
            } else {
                std::lock_guard lock(s.mutex);
                // Back to the top, which writes what is left and then leaves the loop; this is not
                // counted as a failure and starts no back-off.
                if (s.stop) continue; // the cut was ours
            }
            s.failures++;
            ++failuresInRow;
            // With the defaults the full wait is 2, 4, 8 seconds and so on, 256 at the eighth
            // failure in a row and 300 from the ninth. After the third, the random draw lies
            // between 4 and 8. Capping the exponent at 30 keeps the power bounded in a long
            // outage.
            const double full  = std::min(c.retryMax, c.retryFirst * std::pow(2.0, std::min(failuresInRow - 1, 30)));
            const double delay = std::uniform_real_distribution<double>(0.5 * full, full)(rng);
            nextTry = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
            if (!loggedOutage)
                s.Log(LogLevel::Warning, "analytics: the collector at " + url->Origin() +
                                             " did not take a batch; retrying with back-off (events stay queued)");
            loggedOutage = true;
        }

        std::unique_lock lock(s.mutex);
        // The condition is checked under the lock before sleeping, so an event or stop that
        // arrived during the upload is not missed.
        auto             woken = [&] { return s.stop || s.draining || !s.handed.empty(); };
        // With rows to send, sleep until the next try. With just a failed write pending, look
        // again after a second. Otherwise sleep until woken.
        if (url && s.queued > 0) s.wake.wait_until(lock, nextTry, woken);
        else if (!unwritten.empty()) s.wake.wait_for(lock, std::chrono::seconds(1), woken);
        else s.wake.wait(lock, woken);
    }
    finish();
}

} // namespace

AnalyticsWorker::AnalyticsWorker(AnalyticsConfig config) : m_state(std::make_shared<State>(std::move(config))) {
    // The thread gets its own copy of the shared_ptr.
    m_thread = std::thread(Run, m_state);
}

// A std::thread destroyed while joinable ends the program; Stop leaves it joined or detached.
AnalyticsWorker::~AnalyticsWorker() { Stop(); }

void AnalyticsWorker::Enqueue(AnalyticsEvent event) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stop || !m_state->config.enabled) return;
        // Makes room before adding, so the deque does not grow past the capacity while the worker
        // is busy with a request.
        if (m_state->handed.size() >= m_state->config.capacity) {
            m_state->handed.pop_front();
            m_state->dropped++;
            if (!m_state->loggedFull)
                m_state->logLines.emplace_back(LogLevel::Warning, FullQueueWarning(m_state->config));
            m_state->loggedFull = true;
        }
        m_state->handed.push_back(std::move(event));
    }
    m_state->handedCount++;
    m_state->wake.notify_one();
}

void AnalyticsWorker::Stop() {
    // A second call, such as the destructor after an explicit Stop, finds the thread already
    // joined or detached and returns.
    if (!m_thread.joinable()) return;
    auto finished = [&] { return m_state->finished; };
    // First a chance to deliver the last level's events (a collector that answers takes
    // milliseconds), then a hard stop; half a second in all.
    std::unique_lock lock(m_state->mutex);
    m_state->draining = true;
    m_state->wake.notify_one();
    // Waiting releases the mutex, which the worker needs in order to see `draining` and to finish.
    bool done = m_state->done.wait_for(lock, std::chrono::milliseconds(300), finished);
    if (!done) {
        m_state->stop = true;
        m_state->wake.notify_one();
        // httplib's stop() waits while a connection is being made; that must not hold up the game.
        if (auto inFlight = m_state->client) std::thread([inFlight] { inFlight->stop(); }).detach();
        done = m_state->done.wait_for(lock, std::chrono::milliseconds(150), finished);
    }
    // Setting `finished` is the last thing Run does, so the join is short.
    if (done) {
        lock.unlock();
        m_thread.join();
        return;
    }
    // Stuck in a name lookup or a connect: leave it behind (it owns its state) and keep what
    // was handed over since its last write ourselves.
    std::vector<AnalyticsEvent> rest(std::make_move_iterator(m_state->handed.begin()),
                                     std::make_move_iterator(m_state->handed.end()));
    // Emptied under the lock: if the abandoned thread comes back to its loop, it finds none of
    // these events and cannot write them a second time.
    m_state->handed.clear();
    m_state->logLines.emplace_back(LogLevel::Warning, "analytics: the worker did not stop in time; left it behind");
    lock.unlock();
    m_thread.detach();
    if (!rest.empty()) {
        AnalyticsQueue queue;
        std::string    note;
        bool           ok = false;
        if (queue.Open(m_state->config.queuePath, note)) queue.Push(rest, m_state->config.capacity, ok);
    }
}

AnalyticsStats AnalyticsWorker::stats() const {
    const State& s = *m_state;
    return {s.queued, s.handedCount, s.written, s.delivered, s.dropped, s.attempts, s.failures};
}

std::vector<std::pair<LogLevel, std::string>> AnalyticsWorker::TakeLogLines() {
    std::lock_guard lock(m_state->mutex);
    // Leaves an empty list behind, so each line is handed out once.
    return std::exchange(m_state->logLines, {});
}

void AnalyticsWorker::Poll() {} // the thread does the work

} // namespace rr
#endif
