#pragma once
// Device haptics. On a desktop a game controller's rumble stands in for the phone's vibration
// when one is connected; without one (or headless) a call only counts. Vibration switched off
// (the player's setting) vibrates and counts nothing.
namespace rr {

class Haptics {
public:
    // Vibrates for `ms` milliseconds at `strength` 0 .. 1 of the device's rumble (≤ 0 ms does
    // nothing and is not counted).
    static void  Vibrate(int ms, float strength = 1.0f);
    static int   callCount() { return s_calls; }
    static int   lastDuration() { return s_lastMs; }
    static float lastStrength() { return s_lastStrength; }
    static int   totalDuration() { return s_totalMs; }
    static void  ResetCount() { s_calls = s_lastMs = s_totalMs = 0, s_lastStrength = 0.0f; }
    static void  SetEnabled(bool on) { s_enabled = on; }
    static bool  enabled() { return s_enabled; }

private:
    static inline int   s_calls = 0, s_lastMs = 0, s_totalMs = 0;
    static inline float s_lastStrength = 0.0f;
    static inline bool  s_enabled      = true;
};

} // namespace rr
