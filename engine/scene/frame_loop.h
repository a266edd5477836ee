#pragma once
// The frame loop. One frame, in this order (the game's timings rely on it):
//   1. time advances; the pointer's pressed/released-this-frame flags are computed
//   2. zero or more physics ticks at the fixed step: every FixedUpdate, then the servers' physics
//      step (Bullet step, trigger-enter events), then routines waiting for the next physics tick
//   3. Start of components not yet started; the servers' PreUpdate (the interface delivers the
//      pointer to its widgets: button clicks); every Update; then routines waiting for the next
//      frame and timed waits whose time has come
//   4. per-frame watches sample; animation controllers evaluate; render; OnGUI
//   5. deferred destroys, then a pending scene load
#include <vector>

namespace rr {

// A server the loop drives (physics, animation, rendering, interface). Hooks run in the order
// the servers were added.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void PhysicsStep(float /*dt*/) {} // step 2, after every FixedUpdate
    virtual void PreUpdate() {}               // step 3, after the Starts, before every Update
    virtual void Animate(float /*dt*/) {}     // step 4, after the watches
    virtual void Render() {}                  // step 4
    virtual void BeginGUI() {}                // step 4, around every OnGUI
    virtual void EndGUI() {}
};

class FrameLoop {
public:
    static void AddSystem(EngineSystem* s);
    static void RemoveSystem(EngineSystem* s);

    // Runs one whole frame of `realDelta` seconds (scaled by the time scale for game time).
    static void Frame(double realDelta);
    // Puts game time, the frame count and the physics clock back to zero.
    static void ResetTime();

    static void RequestQuit() { s_quit = true; }
    static bool quitRequested() { return s_quit; }
    static void ClearQuit() { s_quit = false; }

    // Longest frame that game time follows; a longer stall is cut to this.
    static constexpr double kMaxDelta = 1.0 / 3.0;

private:
    static inline bool s_quit = false;
};

} // namespace rr
