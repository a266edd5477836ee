#pragma once
// Game time, as the frame loop advances it. Read anywhere; written only by the loop.
#include <cstdint>

namespace rr {

class Time {
public:
    static float    time() { return static_cast<float>(s_time); } // game time, s
    static double   timeAsDouble() { return s_time; }
    static float    deltaTime() { return s_deltaTime; }                 // scaled frame delta
    static float    unscaledDeltaTime() { return s_unscaledDeltaTime; } // real frame delta
    static float    fixedDeltaTime() { return s_fixedDeltaTime; }       // physics step
    static double   fixedTime() { return s_fixedTime; }                 // time of the last physics tick
    static float    timeScale() { return s_timeScale; }
    static uint64_t frameCount() { return s_frameCount; }

    static void SetFixedDeltaTime(float dt) { s_fixedDeltaTime = dt; }
    static void SetTimeScale(float scale) { s_timeScale = scale; }

private:
    friend class FrameLoop;
    friend struct TimeTestAccess;
    static inline double   s_time              = 0.0;
    static inline double   s_fixedTime         = 0.0;
    static inline float    s_deltaTime         = 0.0f;
    static inline float    s_unscaledDeltaTime = 0.0f;
    static inline float    s_fixedDeltaTime    = 0.02f;
    static inline float    s_timeScale         = 1.0f;
    static inline uint64_t s_frameCount        = 0;
};

} // namespace rr
