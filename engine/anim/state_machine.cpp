/*
 * Plays named clips on an animator and moves between them on conditions. The Add calls fill two
 * tables, states and transitions, where names are resolved to indices once. Evaluate then runs
 * each frame in a fixed order: advance the clock, pose, fire events, take a transition. Samplers
 * and events are user callbacks that may call Play or disable the animator, so after a callback
 * StillOurs compares an epoch number and the rest of the frame is dropped if it changed. Current
 * state, times and fade progress sit in the animator's playback, which is why the evaluation
 * helpers can be const.
 */
#include "engine/anim/state_machine.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>

namespace rr {

// ---- Building -------------------------------------------------------------------------------------
StateMachine& StateMachine::AddState(std::string name, float length, bool loop, Sampler sample) {
    // FindState returns the first match, so a second state of the same name could not be reached
    // by name.
    if (FindState(name) >= 0) {
        LogError("StateMachine: a state \"" + name + "\" already exists; the second one is ignored");
        return *this;
    }
    // Written as a negated test so that NaN lands here too. Forcing loop off matters: Advance
    // would take fmod by zero, and the cycle loop in FireEvents would never end, as cycle * 0
    // stays at or below the window's end.
    if (!(length > 0.0f)) {
        if (loop) LogWarning("StateMachine: state \"" + name + "\" has no length and cannot loop");
        length = 0.0f;
        loop   = false;
    }
    m_states.push_back(State{std::move(name), length, loop, std::move(sample), {}});
    if (m_default < 0) m_default = 0;
    return *this;
}

StateMachine& StateMachine::AddEvent(std::string_view state, float time, ClipEventFn fn) {
    const int s = StateIndex(state, "AddEvent");
    if (s < 0) return *this;
    State& st = m_states[static_cast<size_t>(s)];
    // An event placed past the end still fires: at 0.5 on a 0.4 s clip it moves to 0.4, the last
    // instant playback reaches.
    time      = std::clamp(time, 0.0f, st.length);
    // Kept in time order; events at the same time fire in the order they were added.
    auto at =
        std::upper_bound(st.events.begin(), st.events.end(), time, [](float t, const Event& e) { return t < e.time; });
    st.events.insert(at, Event{time, std::move(fn)});
    return *this;
}

StateMachine& StateMachine::AddTransition(std::string_view from, std::string_view to, std::vector<Condition> when,
                                          float fade) {
    // Both names are looked up before either result is tested, so two bad names give two log
    // lines.
    const int f = StateIndex(from, "AddTransition");
    const int t = StateIndex(to, "AddTransition");
    if (f < 0 || t < 0) return *this;
    // Here toSelf has no effect, since Evaluate reads it only for any-state entries; a state may
    // therefore lead back to itself. A negative fade becomes a plain cut.
    m_transitions.push_back(Transition{f, t, std::move(when), std::max(fade, 0.0f), true});
    return *this;
}

StateMachine& StateMachine::AddAnyStateTransition(std::string_view to, std::vector<Condition> when, float fade,
                                                  bool toSelf) {
    const int t = StateIndex(to, "AddAnyStateTransition");
    if (t < 0) return *this;
    m_transitions.push_back(Transition{-1, t, std::move(when), std::max(fade, 0.0f), toSelf});
    return *this;
}

StateMachine& StateMachine::SetDefaultState(std::string_view name) {
    const int s = StateIndex(name, "SetDefaultState");
    // An unknown name leaves the earlier default in place.
    if (s >= 0) m_default = s;
    return *this;
}

std::shared_ptr<StateMachine> StateMachine::SingleClip(std::string name, float length, bool loop, Sampler sample) {
    auto sm = std::make_shared<StateMachine>();
    sm->AddState(std::move(name), length, loop, std::move(sample));
    return sm;
}

int StateMachine::FindState(std::string_view name) const {
    for (size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].name == name) return static_cast<int>(i);
    return -1;
}

int StateMachine::StateIndex(std::string_view name, const char* what) const {
    const int s = FindState(name);
    if (s < 0) LogError(std::string("StateMachine::") + what + ": no state \"" + std::string(name) + "\"; ignored");
    return s;
}

// ---- Per animator -----------------------------------------------------------------------------------
bool StateMachine::IsInState(const Animator& a, std::string_view name) const {
    const int s = a.playback().state;
    // The index is -1 until playback has entered a state, so it is range-checked before use.
    return s >= 0 && s < stateCount() && m_states[static_cast<size_t>(s)].name == name;
}

std::string_view StateMachine::CurrentStateName(const Animator& a) const {
    const int s = a.playback().state;
    if (s < 0 || s >= stateCount()) return {};
    return m_states[static_cast<size_t>(s)].name;
}

float StateMachine::NormalizedTime(const Animator& a) const {
    const int s = a.playback().state;
    if (s < 0 || s >= stateCount()) return 0.0f;
    const float length = m_states[static_cast<size_t>(s)].length;
    // A clip without length counts as finished, hence 1. A looping clip stays below 1 because
    // Advance wraps its time.
    return length > 0.0f ? a.playback().time / length : 1.0f;
}

void StateMachine::Play(Animator& a, std::string_view state, float fade) {
    const int s = StateIndex(state, "Play");
    if (s < 0) return;
    // An evaluation running now (this is called from one of its callbacks) must not go on with
    // the state it was playing.
    ++a.playback().epoch;
    Enter(a, s, fade);
}

void StateMachine::Restart(Animator& /*a*/) {
    // Nothing kept here: the reset playback (state -1) makes the next evaluation enter the default.
}

// ---- Evaluation -------------------------------------------------------------------------------------
bool StateMachine::Advance(const State& s, float& time, float dt) const {
    // For a loop of length 1.0 at 0.9, a dt of 0.3 gives 1.2, stored as 0.2, and the result is
    // true. Landing exactly on the length wraps to 0. A long step over several cycles still
    // reports a single true.
    float t = time + dt;
    if (!s.loop) {
        time = std::min(t, s.length);
        return false;
    }
    if (t < s.length) {
        time = t;
        return false;
    }
    time = std::fmod(t, s.length);
    return true;
}

bool StateMachine::StillOurs(const Animator& a, uint32_t epoch) const {
    return a.playback().epoch == epoch && a.isActiveAndEnabled();
}

bool StateMachine::FireEvents(Animator& a, int s, float from, float dt, bool fromStart) const {
    // Building must be over by now: this reference, like the one Evaluate holds, points into
    // m_states, and adding a state from a callback could move the storage.
    const State& st = m_states[static_cast<size_t>(s)];
    if (st.events.empty()) return true;
    const uint32_t epoch = a.playback().epoch;
    // Crossing window (from, to], or [from, to] when the state was just entered.
    auto crossed = [&](float t, float lo, float hi, bool closedLow) {
        return (closedLow ? t >= lo : t > lo) && t <= hi;
    };
    if (!st.loop) {
        // Once the clip rests at its end, from equals to and the half-open window is empty, so an
        // end event does not repeat each frame.
        const float to = std::min(from + dt, st.length);
        for (const Event& e : st.events)
            if (crossed(e.time, from, to, fromStart)) {
                e.fn(a);
                if (!StillOurs(a, epoch)) return false;
            }
        return true;
    }
    // Looping: the window may span cycle ends (and, with a short clip, several cycles).
    const float to = from + dt;
    // The end of the window is left unwrapped. With length 1.0, from 0.9 and dt 0.3, the window is
    // (0.9, 1.2]: cycle 0 covers events up to 1.0, and cycle 1 shifts an event at 0.1 to 1.1,
    // which fires. Cycle 2 would begin at 2.0, so the loop stops.
    for (int cycle = 0; static_cast<float>(cycle) * st.length <= to; ++cycle) {
        const float base = static_cast<float>(cycle) * st.length;
        for (const Event& e : st.events)
            if (crossed(base + e.time, from, to, fromStart && cycle == 0)) {
                e.fn(a);
                if (!StillOurs(a, epoch)) return false;
            }
    }
    return true;
}

// Conditions are joined by "and"; an empty list holds at once. Triggers are only read here, so a
// transition that fails on another condition leaves its trigger set.
bool StateMachine::Holds(const Transition& tr, const Animator& a, bool clipEnded) const {
    for (const Condition& c : tr.when) switch (c.kind) {
        case Condition::Kind::Bool:
            if (a.GetBool(c.param) != c.value) return false;
            break;
        case Condition::Kind::Trigger:
            if (!a.GetTrigger(c.param)) return false;
            break;
        case Condition::Kind::FloatAbove:
            // Both float tests are strict: a value equal to the threshold is neither above nor
            // below it, and NaN fails both.
            if (!(a.GetFloat(c.param) > c.threshold)) return false;
            break;
        case Condition::Kind::FloatBelow:
            if (!(a.GetFloat(c.param) < c.threshold)) return false;
            break;
        // A non-looping clip keeps this true on each frame it rests at its end, while a loop gives
        // it only on the frame that wraps.
        case Condition::Kind::ClipEnd:
            if (!clipEnded) return false;
            break;
        }
    return true;
}

void StateMachine::Enter(Animator& a, int state, float fade) {
    AnimatorPlayback& p = a.playback();
    // The state being left becomes the outgoing one and keeps its time. Only one outgoing clip is
    // held, so a fade already under way is replaced. With nothing playing there is nothing to fade
    // from, and the change is a cut.
    if (fade > 0.0f && p.state >= 0) {
        p.prevState   = p.state;
        p.prevTime    = p.time;
        p.fadeLength  = fade;
        p.fadeElapsed = 0.0f;
    } else {
        p.prevState = -1;
    }
    p.state    = state;
    p.time     = 0.0f;
    p.entering = true;
}

void StateMachine::Evaluate(Animator& a, float dt) {
    if (m_states.empty()) return;
    AnimatorPlayback& p     = a.playback();
    // Taken before any callback runs; the StillOurs checks below compare against it.
    const uint32_t    epoch = p.epoch;
    if (p.state < 0 || p.state >= stateCount()) {
        p       = AnimatorPlayback{};
        // The reset would wipe the epoch too, and the checks below would then mistake that for a
        // call to Play.
        p.epoch = epoch;
        p.state = m_default;
    }

    // 1. Advance.
    const State& cur       = m_states[static_cast<size_t>(p.state)];
    // Kept from before Advance, which may wrap the time; FireEvents needs the true start of the
    // step.
    const float  from      = p.time;
    const bool   fromStart = p.entering;
    // Cleared before the callbacks, so that a Play made in one of them can set it again for the
    // next evaluation.
    p.entering             = false;
    const bool cycleEnded  = Advance(cur, p.time, dt);
    float      weight      = 1.0f;
    if (p.prevState >= 0) {
        Advance(m_states[static_cast<size_t>(p.prevState)], p.prevTime, dt);
        p.fadeElapsed += dt;
        // With a fade of 0.2 s and 0.05 s elapsed the weight is 0.25.
        weight = p.fadeLength > 0.0f ? std::min(p.fadeElapsed / p.fadeLength, 1.0f) : 1.0f;
    }

    // 2. Pose.
    if (p.prevState >= 0) {
        m_states[static_cast<size_t>(p.prevState)].sample(a, p.prevTime, 1.0f);
        if (!StillOurs(a, epoch)) return;
        // Must follow the StillOurs check: a Play with a fade inside the sampler has just stored a
        // new outgoing state here.
        if (weight >= 1.0f) p.prevState = -1;
    }
    cur.sample(a, p.time, weight);
    if (!StillOurs(a, epoch)) return;

    // 3. Events of the current clip.
    if (!FireEvents(a, p.state, from, dt, fromStart)) return;

    // 4. One transition at most: from any state first, then from this one.
    const bool        clipEnded = cur.loop ? cycleEnded : p.time >= cur.length;
    const Transition* taken     = nullptr;
    for (int pass = 0; pass < 2 && !taken; ++pass)
        for (const Transition& tr : m_transitions) {
            // Without the toSelf test, a bool that stays true would restart its target on every
            // frame.
            const bool applies = pass == 0 ? tr.from < 0 && (tr.to != p.state || tr.toSelf) : tr.from == p.state;
            if (applies && Holds(tr, a, clipEnded)) {
                taken = &tr;
                break;
            }
        }
    if (!taken) return;
    // Consumed before the new state's callbacks run, so a trigger they set again survives to the
    // next evaluation.
    for (const Condition& c : taken->when)
        if (c.kind == Condition::Kind::Trigger) a.ConsumeTrigger(c.param);
    Enter(a, taken->to, taken->fade);
    const State& next = m_states[static_cast<size_t>(taken->to)];
    // On a cut the new pose is laid down now, or this frame would still show the old state. A fade
    // begins at weight 0, so its first pose can wait for the next frame.
    if (p.prevState < 0) {
        next.sample(a, 0.0f, 1.0f);
        if (!StillOurs(a, epoch)) return;
    }
    p.entering = false;
    // A zero-length window with its start included, [0, 0], picks out just the events at time 0.
    FireEvents(a, taken->to, 0.0f, 0.0f, true);
}

} // namespace rr
