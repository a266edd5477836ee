/*
 * Advances the game clocks and drives the active scene and the registered systems through one
 * frame. Game time moves first, the physics clock then chases it in fixed steps, and the
 * once-per-frame passes follow. Systems are held as raw pointers, so each must be removed before
 * it is destroyed.
 */
#include "engine/scene/frame_loop.h"

#include "engine/core/frame_hooks.h"
#include "engine/core/time.h"
#include "engine/scene/scene_manager.h"

#include <algorithm>

namespace rr {
namespace {
std::vector<EngineSystem*>& Systems() {
    static std::vector<EngineSystem*> s;
    return s;
}
} // namespace

void FrameLoop::AddSystem(EngineSystem* s) { Systems().push_back(s); }
void FrameLoop::RemoveSystem(EngineSystem* s) {
    auto& v = Systems();
    v.erase(std::remove(v.begin(), v.end(), s), v.end());
}

// Both clocks go back together: with s_time alone at zero, no physics tick would run until it
// caught up with s_fixedTime.
void FrameLoop::ResetTime() {
    Time::s_time = Time::s_fixedTime = 0.0;
    Time::s_deltaTime = Time::s_unscaledDeltaTime = 0.0f;
    Time::s_frameCount                            = 0;
}

void FrameLoop::Frame(double realDelta) {
    // 1. Time and pointer flags.
    realDelta                 = std::clamp(realDelta, 0.0, kMaxDelta);
    // The clamp comes before the scaling, so at time scale 2 a long stall still advances game time
    // by 2/3 s.
    const double delta        = realDelta * Time::s_timeScale;
    Time::s_unscaledDeltaTime = static_cast<float>(realDelta);
    Time::s_deltaTime         = static_cast<float>(delta);
    Time::s_time += delta;
    ++Time::s_frameCount;
    FrameHooks::Run(FrameHook::FrameStart);

    Scene* scene = SceneManager::activeScene();

    // 2. Physics ticks.
    const double fixed = Time::s_fixedDeltaTime;
    // With a step of 0.02 and 0.05 s to cover, this ticks at 0.02 and 0.04; the remaining 0.01
    // carries over. The 1e-9 keeps rounding from delaying a tick that is just due.
    while (Time::s_fixedTime + fixed <= Time::s_time + 1e-9) {
        Time::s_fixedTime += fixed;
        if (scene) scene->RunFixedUpdates();
        for (EngineSystem* s : Systems()) s->PhysicsStep(static_cast<float>(fixed));
        FrameHooks::Run(FrameHook::PhysicsTickEnd);
        scene = SceneManager::activeScene();
    }

    // 3. Starts, frame ticks, routines.
    if (scene) scene->RunStarts();
    for (EngineSystem* s : Systems()) s->PreUpdate(); // pointer to widgets, before the Updates
    if (scene) scene->RunUpdates();
    FrameHooks::Run(FrameHook::UpdatesEnd);

    // 4. Watches, animation, rendering, GUI pass.
    FrameHooks::Run(FrameHook::AnimateStart);
    for (EngineSystem* s : Systems()) s->Animate(Time::s_deltaTime);
    for (EngineSystem* s : Systems()) s->Render();
    for (EngineSystem* s : Systems()) s->BeginGUI();
    if (scene) scene->RunGUI();
    for (EngineSystem* s : Systems()) s->EndGUI();

    // 5. Deferred destroys, then a pending scene load.
    if (Scene* active = SceneManager::activeScene()) active->ProcessDestroys();
    SceneManager::ProcessPendingLoad();
}

} // namespace rr
