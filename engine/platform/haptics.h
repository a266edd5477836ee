#pragma once
// Device haptics. On a desktop a game controller's rumble stands in for the phone's vibration
// when one is connected; without one (or headless) a call only counts.
namespace rr {

class Haptics {
public:
    // Vibrates for `ms` milliseconds (≤ 0 does nothing and is not counted).
    static void Vibrate(int ms);
    static int  callCount() { return s_calls; }
    static int  lastDuration() { return s_lastMs; }
    static int  totalDuration() { return s_totalMs; }
    static void ResetCount() { s_calls = s_lastMs = s_totalMs = 0; }

private:
    static inline int s_calls = 0, s_lastMs = 0, s_totalMs = 0;
};

} // namespace rr
