// The analytics client against a collector on 127.0.0.1 that takes batches, fails, hangs, cuts
// its answers short and comes back: nothing is lost, nothing is stored twice, no frame waits,
// and the client stops in time whatever the collector does.
#include "tests/support/collector_fixture.h"
#include "tests/support/fault_proxy.h"
#include "tests/support/scene_fixture.h"

#include "engine/platform/analytics.h"
#include "engine/platform/analytics_queue.h"

#include <chrono>
#include <cstdio>

namespace rr::test {
namespace {

using Mode   = FaultProxy::Mode;
using Clock  = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

class AnalyticsClientTest : public testing::Test {
protected:
    void SetUp() override {
        Analytics::Listen([this](const AnalyticsEvent& e) { sentIds.insert(e.id); });
    }
    void TearDown() override {
        Analytics::Stop();
        Analytics::Listen({});
        FrameLoop::ResetTime();
    }
    // Quick retries and a short request timeout, so that a hang costs a second, not minutes.
    AnalyticsConfig Config(std::optional<std::string> url) const {
        AnalyticsConfig c;
        c.queuePath      = dir / "analytics.db";
        c.url            = std::move(url);
        c.retryFirst     = 0.05;
        c.retryMax       = 0.2;
        c.connectTimeout = 1.0;
        c.requestTimeout = 1.0;
        c.batchSize      = 4;
        return c;
    }
    void Send(int n) {
        for (int i = 0; i < n; ++i)
            Analytics::AddProgressionEvent(ProgressionStatus::Start, "Level" + std::to_string(i % 3 + 1));
    }
    // Polls until `done` holds (true) or 15 s pass (false).
    template <class F> static bool WaitFor(F done) {
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    size_t Queued() {
        AnalyticsQueue q;
        std::string    note;
        q.Open(dir / "analytics.db", note);
        return q.Count();
    }
    static std::set<std::string> Unique(const std::multiset<std::string>& ids) { return {ids.begin(), ids.end()}; }

    TempDir               dir{"analytics"};
    LogCapture            log;
    std::set<std::string> sentIds;
};

TEST_F(AnalyticsClientTest, EveryEventArrivesOnceThroughErrorsHangsAndCutAnswersAndNoFrameWaits) {
    LocalCollector collector(dir / "collector.db");
    FaultProxy     proxy(collector.port());
    Analytics::Start(Config(proxy.Url()));

    Send(5);
    ASSERT_TRUE(WaitFor([] { return Analytics::stats().delivered == 5; }));

    proxy.SetMode(Mode::Error500);
    Send(5);
    ASSERT_TRUE(WaitFor([] { return Analytics::stats().failures >= 2; }));

    // A hang: the worker sits in a request until its timeout, again and again. The game goes
    // on making frames and events meanwhile.
    proxy.SetMode(Mode::Hang);
    ASSERT_TRUE(WaitFor([&] { return proxy.requests(Mode::Hang) >= 1; }));
    double     longestMs = 0.0;
    const auto hangEnd   = Clock::now() + std::chrono::milliseconds(1500);
    int        frames    = 0;
    while (Clock::now() < hangEnd) {
        const auto start = Clock::now();
        Analytics::AddProgressionEvent(ProgressionStatus::Complete, "Level4", frames);
        FrameLoop::Frame(1.0 / 60.0);
        longestMs = std::max(longestMs, Millis(Clock::now() - start).count());
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    std::printf("longest frame while the collector hangs: %.3f ms over %d frames\n", longestMs, frames);
    RecordProperty("longest_frame_ms_while_hanging", std::to_string(longestMs));
    EXPECT_LT(longestMs, 100.0) << "a frame waited on the worker (the hang lasts a second at a time)";

    // Stored by the collector, but the answer is cut: the client must send it again.
    proxy.SetMode(Mode::CutAfterForward);
    ASSERT_TRUE(WaitFor([&] { return proxy.requests(Mode::CutAfterForward) >= 2; }));

    proxy.SetMode(Mode::Pass);
    const size_t total = 10 + static_cast<size_t>(frames);
    ASSERT_TRUE(WaitFor([&] { return Analytics::stats().queued == 0 && Analytics::stats().written == total; }));
    Analytics::Stop();

    const auto stored = collector.StoredIds();
    EXPECT_EQ(stored.size(), total) << "an event was lost or stored twice";
    EXPECT_EQ(Unique(stored), sentIds);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(log.err.size(), 1u) << "one warning for the whole outage";
    EXPECT_TRUE(log.Contains("the collector takes events again"));
}

TEST_F(AnalyticsClientTest, StopEndsAHangingUploadInTimeAndTheQueueIsSentByTheNextRun) {
    LocalCollector collector(dir / "collector.db");
    FaultProxy     proxy(collector.port());
    proxy.SetMode(Mode::Hang);
    AnalyticsConfig config = Config(proxy.Url());
    config.requestTimeout  = 30.0; // the stop must not rely on the timeout
    Analytics::Start(config);
    Send(6);
    ASSERT_TRUE(WaitFor([&] { return proxy.requests(Mode::Hang) >= 1; }));
    Send(2); // handed over while the worker hangs

    const auto start = Clock::now();
    Analytics::Stop();
    const double stopMs = Millis(Clock::now() - start).count();
    std::printf("stop while the collector hangs: %.1f ms\n", stopMs);
    EXPECT_LT(stopMs, 500.0);
    EXPECT_EQ(Queued(), 8u);

    proxy.SetMode(Mode::Pass);
    Analytics::Start(Config(proxy.Url()));
    ASSERT_TRUE(WaitFor([] { return Analytics::stats().delivered == 8; }));
    Analytics::Stop();
    EXPECT_EQ(collector.StoredIds().size(), 8u);
    EXPECT_EQ(Unique(collector.StoredIds()), sentIds);
}

// A connect to an address nobody answers (TEST-NET-1) cannot be cut short: the worker is left
// behind and the events it holds are written by the stopping thread.
TEST_F(AnalyticsClientTest, StopReturnsInTimeWhileAConnectHangsAndKeepsEveryEvent) {
    AnalyticsConfig config = Config("https://192.0.2.1:443");
    config.connectTimeout  = 5.0;
    Analytics::Start(config);
    Send(3);
    ASSERT_TRUE(WaitFor([] { return Analytics::stats().attempts >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send(2); // handed over while the worker waits on its connect
    const auto start = Clock::now();
    Analytics::Stop();
    const double stopMs = Millis(Clock::now() - start).count();
    std::printf("stop while a connect hangs: %.1f ms\n", stopMs);
    EXPECT_LT(stopMs, 500.0);
    EXPECT_EQ(Queued(), 5u);
}

TEST_F(AnalyticsClientTest, AFullQueueDropsTheOldestAndSaysSoOnce) {
    AnalyticsConfig config = Config(std::nullopt); // no collector: everything stays queued
    config.capacity        = 5;
    Analytics::Start(config);
    for (int i = 1; i <= 8; ++i) Analytics::AddProgressionEvent(ProgressionStatus::Start, "Level" + std::to_string(i));
    Analytics::Stop(); // writes what was handed over
    EXPECT_EQ(Analytics::stats().dropped, 3u);

    AnalyticsQueue q;
    std::string    note;
    q.Open(dir / "analytics.db", note);
    std::vector<int64_t>     keys;
    std::vector<std::string> names;
    for (const AnalyticsEvent& e : q.Oldest(10, keys)) names.push_back(e.progression);
    EXPECT_EQ(names, (std::vector<std::string>{"Level4", "Level5", "Level6", "Level7", "Level8"}));
    int full = 0;
    for (const auto& line : log.err) full += line.find("queue is full") != std::string::npos;
    EXPECT_EQ(full, 1);
}

TEST_F(AnalyticsClientTest, SwitchedOffNothingIsQueuedOrSentAndTheQueueIsEmptied) {
    Analytics::Start(Config(std::nullopt));
    Send(3);
    ASSERT_TRUE(WaitFor([] { return Analytics::stats().written == 3; }));
    Analytics::Stop();
    ASSERT_EQ(Queued(), 3u);

    LocalCollector  collector(dir / "collector.db");
    AnalyticsConfig off = Config(collector.Url());
    off.enabled         = false;
    Analytics::Start(off);
    Send(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Analytics::Stop();
    EXPECT_EQ(Queued(), 0u);
    EXPECT_TRUE(collector.StoredIds().empty());
}

TEST_F(AnalyticsClientTest, PlainHttpToAnotherMachineIsRefusedAndEventsStayQueued) {
    Analytics::Start(Config("http://192.0.2.7:8765"));
    Send(2);
    ASSERT_TRUE(WaitFor([] { return Analytics::stats().written == 2; }));
    EXPECT_EQ(Analytics::stats().attempts, 0u);
    Analytics::Stop();
    EXPECT_EQ(Queued(), 2u);
    EXPECT_TRUE(log.Contains("must use https"));
}

} // namespace
} // namespace rr::test
