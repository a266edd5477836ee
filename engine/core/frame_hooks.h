#pragma once
// Points of the frame at which engine parts below the scene run: the pointer's flags, routines
// waiting for a tick or a frame, per-frame watches. They cannot call up into the frame loop
// (engine/scene/frame_loop.h), so each registers its function here, once, from its own source
// file, and the loop runs the functions of each point where the frame order puts them. The loop
// itself names none of them.
namespace rr {

enum class FrameHook {
    FrameStart,     // step 1, after time advanced: the pointer's pressed/released-this-frame flags
    PhysicsTickEnd, // step 2, after each physics tick: routines waiting for the next tick
    UpdatesEnd,     // step 3, after every Update: routines waiting for the next frame or a time
    AnimateStart,   // step 4, before the animation step: per-frame watches sample
    kCount,
};

class FrameHooks {
public:
    using Fn = void (*)();
    // Adds `fn` to `point` (in the order added). Returns true, so a source file can register
    // with `const bool kRegistered = FrameHooks::Add(...)`.
    static bool Add(FrameHook point, Fn fn);
    static void Run(FrameHook point);
};

} // namespace rr
