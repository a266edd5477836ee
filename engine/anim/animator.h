#pragma once
// Animator: the animation component of a scene object. It holds the parameters the game sets
// (bools, floats, triggers by name), a playback speed and a controller that turns those
// parameters into a pose every frame.
//
// The AnimationSystem evaluates every started, active and enabled animator once per frame, in the
// animation step of the frame (after the watches, before rendering), with the frame's delta time
// times `speed`. A disabled or inactive animator evaluates nothing: its clip time stands still and
// its clip events do not fire. Each time an animator starts playing (its first evaluation, after it
// was enabled or its object re-activated, after a new controller) the controller starts over from
// its default state at time 0. Parameters are kept across that.
#include "engine/scene/component.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/transform.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

class Animator;

// The animation logic of one kind of rig (runner, camera rig, a screen widget). One controller may
// drive several animators: keep per-animator playback in Animator::playback(), not in the controller.
class AnimatorController {
public:
    virtual ~AnimatorController() = default;

    // Advances `animator` by `dt` seconds (already scaled by its speed, never negative) and poses
    // its rig.
    virtual void Evaluate(Animator& animator, float dt) = 0;
    // Playback starts over: go back to the default state at time 0. Called before the evaluation
    // of the frame in which the animator starts playing; playback() is already reset.
    virtual void Restart(Animator& /*animator*/) {}
    // Name of the state `animator` is in, for logs and tests (empty when the controller has none).
    virtual std::string_view CurrentStateName(const Animator& /*animator*/) const { return {}; }
};

// Per-animator playback, owned by whichever controller drives the animator (StateMachine uses all
// of it; a hand-written controller may use `time` alone). Reset to these values on every restart.
struct AnimatorPlayback {
    int      state       = -1;   // current state index; -1: not entered yet
    float    time        = 0.0f; // seconds into the current state's clip
    int      prevState   = -1;   // state fading out during a cross-fade; -1: none
    float    prevTime    = 0.0f;
    float    fadeLength  = 0.0f;
    float    fadeElapsed = 0.0f;
    bool     entering    = true; // the current state's time-0 events are still to fire
    uint32_t epoch       = 0;    // bumped on every restart or forced jump, so callbacks can notice
};

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    // ---- Parameters. Kinds are separate: a bool "X" and a float "X" are two parameters. Reading a
    // parameter that was never set gives false / 0. Lookups do not allocate.
    void  SetBool(std::string_view name, bool value);
    bool  GetBool(std::string_view name) const;
    void  SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    // A trigger stays set until a controller consumes it (or ResetTrigger clears it).
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetTrigger(std::string_view name) const;
    // Clears the trigger and tells whether it was set.
    bool ConsumeTrigger(std::string_view name);
    // Back to "never set" for every parameter.
    void ResetParameters();

    // Playback speed: the controller is evaluated with deltaTime * speed. 0 freezes the clip;
    // negative values count as 0 (clips play forward only).
    float speed = 1.0f;

    // ---- Controller
    void                                       SetController(std::shared_ptr<AnimatorController> controller);
    AnimatorController*                        controller() const { return m_controller.get(); }
    const std::shared_ptr<AnimatorController>& sharedController() const { return m_controller; }
    std::string_view                           CurrentStateName() const {
                                  return m_controller ? m_controller->CurrentStateName(*this) : std::string_view{};
    }

    // Starts playback over at the next evaluation (default state, time 0).
    void Restart() {
        m_playing = false;
        ++m_playback.epoch;
    }
    AnimatorPlayback&       playback() { return m_playback; }
    const AnimatorPlayback& playback() const { return m_playback; }

    // ---- Rig helpers for samplers
    // A transform anywhere under this animator's object (itself included) with that name, found
    // depth first; remembered after the first look-up. nullptr when there is none.
    Transform* Child(std::string_view name);

    // The bones a controller's samplers pose, by the controller's own indices (an enum of its rig):
    // SetBones names them once, Bone(i) is the transform of that name under this animator (as
    // Child), bound at its first use and again once it is gone or while it is missing, and
    // BoneTurn(i, euler) the rotation of those angles (degrees, as QuatFromEuler), made again only
    // when they change: a limb at rest or the lean of a state repeats frame after frame.
    void       SetBones(std::span<const char* const> names);
    size_t     boneCount() const { return m_rig.size(); }
    Transform* Bone(size_t index);
    Quat       BoneTurn(size_t index, Vec3 euler);

    // Whether the animation step would evaluate it this frame.
    bool isPlaying() const { return m_started && isActiveAndEnabled(); }

    void Start() override { m_started = true; }

private:
    friend class AnimationSystem;
    // One frame of the animation step: restarts playback if it just began, then evaluates.
    void Step(float deltaTime);

    template <class T> struct Param {
        std::string name;
        T           value{};
    };
    std::vector<Param<bool>>  m_bools;
    std::vector<Param<float>> m_floats;
    std::vector<Param<bool>>  m_triggers;

    struct NamedChild {
        std::string    name;
        Ref<Transform> transform;
    };
    std::vector<NamedChild> m_children; // found by Child

    struct RigBone {
        const char*    name = nullptr;
        Ref<Transform> transform;
        Vec3           euler{0.0f};
        Quat           turn   = QuatIdentity();
        bool           turned = false;
    };
    std::vector<RigBone> m_rig;

    std::shared_ptr<AnimatorController> m_controller;
    AnimatorPlayback                    m_playback;
    bool                                m_started = false;
    bool                                m_playing = false;

    // The animation step's list (animator.cpp): every animator but those found switched off and
    // not switched since, in creation order (m_order). Parked: off the list; Parking: found
    // switched off in this step, leaves the list at its end.
    void OnSwitched() override;
    enum class Listed : unsigned char { Awake, Parking, Parked };
    Listed   m_listed = Listed::Awake;
    uint64_t m_order  = 0;
};

// The server that evaluates animators in the animation step of each frame.
class AnimationSystem : public EngineSystem {
public:
    // Adds the one animation system to the frame loop (again: no effect) / takes it out.
    static AnimationSystem& Install();
    static void             Uninstall();
    static bool             installed();

    void Animate(float dt) override;

private:
    std::vector<Handle> m_scratch; // this frame's animators, reused so a frame does not allocate
};

} // namespace rr
