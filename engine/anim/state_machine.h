#pragma once
// StateMachine: the usual controller. Named states, each playing one clip (a length, a loop flag, a
// sampler that poses the rig, events at times of the clip); transitions between states on a bool,
// a trigger, a float threshold or the clip's end, with an optional cross-fade.
//
//   auto sm = std::make_shared<StateMachine>();
//   sm->AddState("Idle", 1.0f, true, [](Animator& a, float t, float w) { ... })
//      .AddState("Kick", 0.4f, false, poseKick)
//      .AddTransition("Idle", "Kick", {When::Trigger("Kick")}, 0.1f)
//      .AddTransition("Kick", "Idle", {When::ClipEnd()}, 0.1f)
//      .AddEvent("Kick", 0.4f, [](Animator& a) { ... });
//   animator->SetController(sm);
//
// Per frame, for the animator being evaluated:
//   1. the current clip advances by dt (a looping clip wraps, a non-looping one stops at its end);
//      during a cross-fade the outgoing clip advances too;
//   2. the samplers pose the rig: the outgoing clip (if fading) with weight 1, then the current
//      clip with the fade's weight (1 when not fading). A sampler lays its pose over what is
//      already there by `weight` (see Blend in curve.h);
//   3. events of the current clip whose time was crossed fire, in time order: an event at time e
//      fires whenever playback goes from before e to e or past it, once per crossing (every cycle
//      of a looping clip; at the end time of a non-looping clip once). Events at time 0 fire when
//      the state is entered. Events of a clip fading out do not fire;
//   4. the first transition whose conditions all hold is taken (transitions from any state first,
//      then the current state's, each in the order added); its triggers are consumed. The new
//      state starts at time 0, is posed at once (unless it fades in) and its time-0 events fire.
// At most one transition per frame. If an event disables the animator, deactivates its object or
// restarts playback, the rest of that frame's evaluation is dropped.
//
// A StateMachine may be shared by several animators: all playback lives in the animator. Build it
// fully before the first evaluation; states are referred to by name and a bad name is a set-up
// error (logged, the call is ignored).
#include "engine/anim/animator.h"
#include "engine/anim/curve.h" // Blend and Curve, what samplers are written with

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// Poses a rig at time `t` of a clip. Any of these forms may be given:
//   void(Animator& animator, float t, float weight)   void(float t, float weight)   void(float t)
// The one-argument form is for clips that never cross-fade (weight is ignored).
class Sampler {
public:
    using Fn  = std::function<void(Animator&, float, float)>;
    Sampler() = default;
    template <class F>
    requires(!std::same_as<std::decay_t<F>, Sampler>) Sampler(F f) : m_fn(Wrap(std::move(f))) {}

    void operator()(Animator& a, float t, float weight) const {
        if (m_fn) m_fn(a, t, weight);
    }
    explicit operator bool() const { return static_cast<bool>(m_fn); }

private:
    template <class F> static Fn Wrap(F f) {
        if constexpr (std::is_invocable_v<F&, Animator&, float, float>) return Fn(std::move(f));
        else if constexpr (std::is_invocable_v<F&, float, float>)
            return [f = std::move(f)](Animator&, float t, float w) mutable { f(t, w); };
        else {
            static_assert(std::is_invocable_v<F&, float>, "a sampler takes (Animator&, t, weight), (t, weight) or (t)");
            return [f = std::move(f)](Animator&, float t, float) mutable { f(t); };
        }
    }
    Fn m_fn;
};

// What a clip event calls: void(Animator&) or void().
class ClipEventFn {
public:
    using Fn      = std::function<void(Animator&)>;
    ClipEventFn() = default;
    template <class F>
    requires(!std::same_as<std::decay_t<F>, ClipEventFn>) ClipEventFn(F f) : m_fn(Wrap(std::move(f))) {}

    void operator()(Animator& a) const {
        if (m_fn) m_fn(a);
    }
    explicit operator bool() const { return static_cast<bool>(m_fn); }

private:
    template <class F> static Fn Wrap(F f) {
        if constexpr (std::is_invocable_v<F&, Animator&>) return Fn(std::move(f));
        else {
            static_assert(std::is_invocable_v<F&>, "a clip event takes (Animator&) or ()");
            return [f = std::move(f)](Animator&) mutable { f(); };
        }
    }
    Fn m_fn;
};

// One condition of a transition.
struct Condition {
    enum class Kind { Bool, Trigger, FloatAbove, FloatBelow, ClipEnd };
    Kind        kind = Kind::ClipEnd;
    std::string param;
    bool        value     = true; // Bool: the value that lets the transition through
    float       threshold = 0.0f; // FloatAbove: param > threshold; FloatBelow: param < threshold
};

// Condition makers: {When::Bool("Run_b"), When::Trigger("Kick")}.
struct When {
    static Condition Bool(std::string name, bool value = true) {
        return {Condition::Kind::Bool, std::move(name), value, 0.0f};
    }
    // Holds while the trigger is set; taking the transition consumes it.
    static Condition Trigger(std::string name) { return {Condition::Kind::Trigger, std::move(name), true, 0.0f}; }
    static Condition FloatAbove(std::string name, float x) {
        return {Condition::Kind::FloatAbove, std::move(name), true, x};
    }
    static Condition FloatBelow(std::string name, float x) {
        return {Condition::Kind::FloatBelow, std::move(name), true, x};
    }
    // A non-looping clip: it has reached its end. A looping clip: a cycle ended this frame.
    static Condition ClipEnd() { return {}; }
};

class StateMachine : public AnimatorController {
public:
    // ---- Building
    // Adds a state playing a clip of `length` seconds. The first state added is the default state.
    // A clip of length 0 (or less) cannot loop: it is at its end as soon as it starts.
    StateMachine& AddState(std::string name, float length, bool loop, Sampler sample = {});
    // Calls `fn` whenever playback of the state's clip crosses `time` (clamped to the clip).
    StateMachine& AddEvent(std::string_view state, float time, ClipEventFn fn);
    StateMachine& AddTransition(std::string_view from, std::string_view to, std::vector<Condition> when,
                                float fade = 0.0f);
    // A transition from whatever state is playing. It does not restart the state it leads to while
    // that state plays, unless `toSelf`.
    StateMachine& AddAnyStateTransition(std::string_view to, std::vector<Condition> when, float fade = 0.0f,
                                        bool toSelf = false);
    StateMachine& SetDefaultState(std::string_view name);

    // One state, looping or not: the shape of most widget animations ("plays once it is enabled").
    static std::shared_ptr<StateMachine> SingleClip(std::string name, float length, bool loop, Sampler sample);

    // ---- Looking at it
    int                FindState(std::string_view name) const; // -1: none
    int                stateCount() const { return static_cast<int>(m_states.size()); }
    const std::string& StateName(int index) const { return m_states[static_cast<size_t>(index)].name; }
    int                defaultState() const { return m_default; }

    // ---- Per animator
    bool  IsInState(const Animator& a, std::string_view name) const;
    float StateTime(const Animator& a) const { return a.playback().time; }
    // Time into the clip over its length: 0 at the start, 1 at the end of a non-looping clip.
    float NormalizedTime(const Animator& a) const;
    bool  IsFading(const Animator& a) const { return a.playback().prevState >= 0; }
    // Jumps to a state now (optionally fading into it); it is posed at the next evaluation and its
    // time-0 events fire then. Unknown names are logged and ignored. Playback starting over (the
    // animator's first evaluation, or after it was re-enabled) still begins at the default state.
    void Play(Animator& a, std::string_view state, float fade = 0.0f);

    // ---- AnimatorController
    void             Evaluate(Animator& a, float dt) override;
    void             Restart(Animator& a) override;
    std::string_view CurrentStateName(const Animator& a) const override;

private:
    struct Event {
        float       time;
        ClipEventFn fn;
    };
    struct State {
        std::string        name;
        float              length;
        bool               loop;
        Sampler            sample;
        std::vector<Event> events; // by time
    };
    struct Transition {
        int                    from; // -1: any state
        int                    to;
        std::vector<Condition> when;
        float                  fade;
        bool                   toSelf;
    };

    int StateIndex(std::string_view name, const char* what) const;
    // Advances a clip's time; returns whether a looping clip ended a cycle.
    bool Advance(const State& s, float& time, float dt) const;
    bool Holds(const Transition& tr, const Animator& a, bool clipEnded) const;
    void Enter(Animator& a, int state, float fade);
    // Fires the events of state `s` crossed going from `from` to `from + dt` (with the start
    // included when `fromStart`); false if the animator stopped or restarted in a callback.
    bool FireEvents(Animator& a, int s, float from, float dt, bool fromStart) const;
    bool StillOurs(const Animator& a, uint32_t epoch) const;

    std::vector<State>      m_states;
    std::vector<Transition> m_transitions;
    int                     m_default = -1;
};

} // namespace rr
