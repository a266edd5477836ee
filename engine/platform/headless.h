#pragma once
// The headless driver: runs the frame loop with a fixed frame time and no window, until a game
// time or until something asks to quit.
#include <functional>

namespace rr {

class HeadlessDriver {
public:
    explicit HeadlessDriver(int fps = 60) : m_frameTime(1.0 / fps) {}

    // Called before each frame with the game time that frame will have (input scripts feed here).
    void SetBeforeFrame(std::function<void(double frameTime)> f) { m_beforeFrame = std::move(f); }

    double frameTime() const { return m_frameTime; }
    // One frame.
    void Step();
    // Frames until game time reaches `seconds` (< 0: no limit), `maxFrames` frames have run
    // (< 0: no limit) or a quit is requested. Returns the number of frames run.
    long RunUntil(double seconds, long maxFrames = -1);

private:
    double                      m_frameTime;
    std::function<void(double)> m_beforeFrame;
};

} // namespace rr
