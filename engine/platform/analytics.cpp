/*
 * Turns progression calls into analytics events and hands them to a background worker, keeping one
 * process-wide client as the shared state. Start sets up the ids and the worker and hooks a pump
 * into the frame loop; from then on an event goes through Send to the listener and then to the
 * worker's queue, while Pump brings the worker's log lines back once per frame. Stop undoes this
 * but keeps the last statistics. The install id lives in the settings store and outlasts the
 * session id, which is new at each Start.
 */
#include "engine/platform/analytics.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/frame_loop.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace rr {
namespace {

// Writes the worker's log lines on the main thread, once per frame.
class LogPump : public EngineSystem {
public:
    void PreUpdate() override { Analytics::Pump(); }
};

// The frame loop is given the address of `pump`, so the client has to stay in one place while
// `pumping` is true.
struct Client {
    std::unique_ptr<AnalyticsWorker> worker;
    LogPump                          pump;
    bool                             pumping       = false;
    bool                             enabled       = false;
    bool                             offInSettings = false;
    std::string                      install, session;
    int64_t                          sequence        = 0;
    int                              initializeCalls = 0;
    Analytics::Listener              listener;
    AnalyticsStats                   lastStats; // of the worker that stopped last
};

Client& TheClient() {
    static Client c;
    return c;
}

uint32_t RandomWord() {
    std::random_device device;
    return device();
}

// Zero-padded to eight digits (255 gives "000000ff"), since KeepKeys cuts the install id into two
// halves of exactly eight; the ninth char is the terminator.
std::string Hex32(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A level may wipe the whole store (a debug switch): put our keys back as they were.
void KeepKeys(Client& c) {
    if (!c.install.empty() && !SettingsStore::HasKey(Analytics::kInstallHiKey)) {
        // The store holds signed ints, so a half such as "80000001" goes in as -2147483647;
        // InstallId casts it back to the same 32 bits.
        SettingsStore::SetInt(Analytics::kInstallHiKey,
                              static_cast<int>(std::stoul(c.install.substr(0, 8), nullptr, 16)));
        SettingsStore::SetInt(Analytics::kInstallLoKey,
                              static_cast<int>(std::stoul(c.install.substr(8, 8), nullptr, 16)));
    }
    if (c.offInSettings && !SettingsStore::HasKey(Analytics::kEnabledKey))
        SettingsStore::SetInt(Analytics::kEnabledKey, 0);
}

void Send(ProgressionStatus status, std::string_view progression, std::optional<int64_t> score) {
    Client&        c = TheClient();
    AnalyticsEvent e;
    e.install     = c.install;
    e.session     = c.session;
    e.status      = static_cast<int>(status);
    e.progression = std::string(progression);
    e.score       = score;
    e.gameTime    = Time::timeAsDouble();
    e.timeMs      = WallClockMs();
    // Without an enabled worker the event keeps an empty id and uses up no sequence number, yet
    // the listener below still gets it.
    if (c.worker && c.enabled) {
        KeepKeys(c);
        e.id = c.session + "-" + std::to_string(++c.sequence);
    }
    if (c.listener) c.listener(e);
    // Last, because the move empties the event the listener has just read.
    if (c.worker && c.enabled) c.worker->Enqueue(std::move(e));
}

} // namespace

void Analytics::Start(AnalyticsConfig config) {
    // Before the new values are set: stopping a running worker clears `enabled` and the session.
    Stop();
    Client& c       = TheClient();
    c.enabled       = config.enabled;
    c.offInSettings = !EnabledInSettings();
    c.install       = config.enabled ? InstallId() : std::string();
    c.session       = config.enabled ? Hex32(RandomWord()) + Hex32(RandomWord()) : std::string();
    c.sequence      = 0;
    // The config is moved from here, so `enabled` has to be read above.
    c.worker        = std::make_unique<AnalyticsWorker>(std::move(config));
    FrameLoop::AddSystem(&c.pump);
    c.pumping = true;
}

void Analytics::Stop() {
    Client& c = TheClient();
    if (!c.worker) return;
    c.worker->Stop();
    // While the worker still exists, as Pump returns early without one: this fetches the lines
    // logged up to its stop.
    Pump();
    c.lastStats = c.worker->stats();
    c.worker.reset();
    if (c.pumping) FrameLoop::RemoveSystem(&c.pump);
    c.pumping = false;
    c.enabled = false;
    c.session.clear();
}

bool Analytics::running() { return TheClient().worker != nullptr; }

void Analytics::Initialize() { TheClient().initializeCalls++; }

void Analytics::AddProgressionEvent(ProgressionStatus status, std::string_view progression) {
    Send(status, progression, std::nullopt);
}

void Analytics::AddProgressionEvent(ProgressionStatus status, std::string_view progression, int score) {
    Send(status, progression, score);
}

bool Analytics::EnabledInSettings() { return SettingsStore::GetInt(kEnabledKey, 1) != 0; }

void Analytics::SetEnabledInSettings(bool enabled) {
    SettingsStore::SetInt(kEnabledKey, enabled ? 1 : 0);
    SettingsStore::Flush();
}

std::string Analytics::InstallId() {
    uint32_t hi = static_cast<uint32_t>(SettingsStore::GetInt(kInstallHiKey, 0));
    uint32_t lo = static_cast<uint32_t>(SettingsStore::GetInt(kInstallLoKey, 0));
    // Both halves zero counts as no id yet, which is why a new low half has its lowest bit set: a
    // drawn 0 becomes 1.
    if ((hi | lo) == 0 || !SettingsStore::HasKey(kInstallLoKey)) {
        hi = RandomWord();
        lo = RandomWord() | 1u; // never all zero
        SettingsStore::SetInt(kInstallHiKey, static_cast<int>(hi));
        SettingsStore::SetInt(kInstallLoKey, static_cast<int>(lo));
        SettingsStore::Flush();
    }
    return Hex32(hi) + Hex32(lo);
}

std::string Analytics::SessionId() { return TheClient().session; }

AnalyticsStats Analytics::stats() {
    Client& c = TheClient();
    return c.worker ? c.worker->stats() : c.lastStats;
}

void Analytics::Pump() {
    Client& c = TheClient();
    if (!c.worker) return;
    c.worker->Poll();
    for (auto& [level, line] : c.worker->TakeLogLines()) Log(line, level);
}

void Analytics::Listen(Listener listener) { TheClient().listener = std::move(listener); }

int Analytics::initializeCount() { return TheClient().initializeCalls; }

} // namespace rr
