#pragma once
// The analytics client of the process: progression events for the game, a worker behind them.
//
// The game calls Initialize and AddProgressionEvent (main thread). Each event gets the install
// id (random, kept in the settings store), this run's session id, an event id unique per
// install, the game time and the wall-clock time, and is handed to the worker, which keeps it in
// DIR/analytics.db until the collector has it (see AnalyticsWorker). Before Start, after Stop or
// with analytics switched off, an event goes nowhere.
//
// Switching off: Start with enabled = false (the --no-analytics option, or the settings key
// "AnalyticsEnabled" = 0, see SetEnabledInSettings) queues and sends nothing and empties the queue.
#include "engine/platform/analytics_event.h"
#include "engine/platform/analytics_worker.h"

#include <functional>
#include <string>
#include <string_view>

namespace rr {

class Analytics {
public:
    // Settings-store keys: the install id in two halves, and the switch.
    static constexpr const char* kInstallHiKey = "AnalyticsInstallHi";
    static constexpr const char* kInstallLoKey = "AnalyticsInstallLo";
    static constexpr const char* kEnabledKey   = "AnalyticsEnabled";

    // Starts the worker (stopping one already running). The install id comes from the settings
    // store, which must be open; one is made the first time.
    static void Start(AnalyticsConfig config);
    // Stops the worker within half a second; writes its last log lines.
    static void Stop();
    static bool running();

    // ---- The client calls of the game
    static void Initialize();
    static void AddProgressionEvent(ProgressionStatus status, std::string_view progression);
    static void AddProgressionEvent(ProgressionStatus status, std::string_view progression, int score);

    // ---- Settings
    static bool        EnabledInSettings(); // "AnalyticsEnabled", absent reads as on
    static void        SetEnabledInSettings(bool enabled);
    static std::string InstallId(); // 16 hex digits; made and stored when absent
    static std::string SessionId(); // of the running worker ("" when none)

    // ---- Observing
    static AnalyticsStats stats(); // of the running worker, else of the last one
    // Writes the worker's log lines (also done once per frame while running).
    static void Pump();
    // Every event the game sends, as made (tests and tools); empty to stop.
    using Listener = std::function<void(const AnalyticsEvent&)>;
    static void Listen(Listener listener);
    static int  initializeCount();
};

} // namespace rr
