#include "engine/platform/headless.h"

#include "engine/core/time.h"
#include "engine/scene/frame_loop.h"

namespace rr {

void HeadlessDriver::Step() {
    if (m_beforeFrame) m_beforeFrame(Time::timeAsDouble() + m_frameTime * Time::timeScale());
    FrameLoop::Frame(m_frameTime);
}

long HeadlessDriver::RunUntil(double seconds, long maxFrames) {
    long frames = 0;
    // Half a frame of slack: the last frame is the one at (or just past) the time asked for.
    while (!FrameLoop::quitRequested() && (seconds < 0 || Time::timeAsDouble() + m_frameTime * 0.5 < seconds) &&
           (maxFrames < 0 || frames < maxFrames)) {
        Step();
        ++frames;
    }
    return frames;
}

} // namespace rr
