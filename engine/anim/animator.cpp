#include "engine/anim/animator.h"

#include "engine/scene/scene_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rr {
namespace {

// The animators the animation step evaluates, in creation order: every live one but those it found
// switched off (disabled, or on an inactive object) after a step that found it not playing, and that
// have not been switched since. Such an animator's step would only note again that it does not
// play, so leaving it out changes nothing; the scene's OnSwitched puts it back when it may play again. A
// level has an animator on the hit effect of every wall, switched off until the wall is hit: a
// walk over all of them at every frame was a cost that grew with the level.
std::vector<Animator*>& Registry() {
    static std::vector<Animator*> awake;
    return awake;
}
uint64_t s_nextOrder = 0;

template <class P> P* FindParam(std::vector<P>& list, std::string_view name) {
    for (P& p : list)
        if (p.name == name) return &p;
    return nullptr;
}
template <class P> const P* FindParam(const std::vector<P>& list, std::string_view name) {
    for (const P& p : list)
        if (p.name == name) return &p;
    return nullptr;
}
template <class P, class T> void Store(std::vector<P>& list, std::string_view name, T value) {
    if (P* p = FindParam(list, name)) p->value = value;
    else list.push_back(P{std::string(name), value});
}

Transform* FindDepthFirst(Transform* t, std::string_view name) {
    if (t->gameObject()->name() == name) return t;
    for (Transform* child : t->children())
        if (Transform* hit = FindDepthFirst(child, name)) return hit;
    return nullptr;
}

AnimationSystem* s_system = nullptr;

} // namespace

// ---- Animator -------------------------------------------------------------------------------------
Animator::Animator() {
    m_order = ++s_nextOrder;
    Registry().push_back(this); // the newest
    // Room for the parameters a controller usually has, taken when the animator is made: the
    // first time a runner charges or kicks in a race then costs no allocation.
    m_bools.reserve(4);
    m_floats.reserve(4);
    m_triggers.reserve(4);
}

Animator::~Animator() {
    if (m_listed != Listed::Parked) std::erase(Registry(), this);
}

void Animator::OnSwitched() {
    if (m_listed == Listed::Parking) m_listed = Listed::Awake; // still on the list
    if (m_listed != Listed::Parked) return;
    m_listed    = Listed::Awake;
    auto& awake = Registry();
    awake.insert(std::lower_bound(awake.begin(), awake.end(), m_order,
                                  [](const Animator* a, uint64_t order) { return a->m_order < order; }),
                 this);
}

void Animator::SetBool(std::string_view name, bool value) { Store(m_bools, name, value); }
bool Animator::GetBool(std::string_view name) const {
    const auto* p = FindParam(m_bools, name);
    return p && p->value;
}
void  Animator::SetFloat(std::string_view name, float value) { Store(m_floats, name, value); }
float Animator::GetFloat(std::string_view name) const {
    const auto* p = FindParam(m_floats, name);
    return p ? p->value : 0.0f;
}
void Animator::SetTrigger(std::string_view name) { Store(m_triggers, name, true); }
void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = FindParam(m_triggers, name)) p->value = false;
}
bool Animator::GetTrigger(std::string_view name) const {
    const auto* p = FindParam(m_triggers, name);
    return p && p->value;
}
bool Animator::ConsumeTrigger(std::string_view name) {
    auto* p = FindParam(m_triggers, name);
    if (!p || !p->value) return false;
    p->value = false;
    return true;
}
void Animator::ResetParameters() {
    // Values go back to "never set"; the names stay so setting them again does not allocate.
    for (auto& p : m_bools) p.value = false;
    for (auto& p : m_floats) p.value = 0.0f;
    for (auto& p : m_triggers) p.value = false;
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    m_controller = std::move(controller);
    Restart();
}

Transform* Animator::Child(std::string_view name) {
    for (NamedChild& b : m_children)
        if (b.name == name) {
            if (Transform* t = b.transform.Get()) return t;
            b.transform = FindDepthFirst(transform(), name);
            return b.transform.Get();
        }
    Transform* t = FindDepthFirst(transform(), name);
    // Misses are not remembered: the child may be made later.
    if (t) m_children.push_back(NamedChild{std::string(name), t});
    return t;
}

void Animator::SetBones(std::span<const char* const> names) {
    m_rig.assign(names.size(), RigBone{});
    for (size_t i = 0; i < names.size(); ++i) m_rig[i].name = names[i];
}

Transform* Animator::Bone(size_t index) {
    RigBone& b = m_rig[index];
    if (Transform* t = b.transform.Get()) return t;
    Transform* t = Child(b.name);
    b.transform  = t;
    return t;
}

Quat Animator::BoneTurn(size_t index, Vec3 euler) {
    RigBone& b = m_rig[index];
    // Compared bit for bit: the same angles give the same rotation as before.
    if (!b.turned || std::memcmp(&b.euler, &euler, sizeof(Vec3)) != 0) {
        b.euler  = euler;
        b.turn   = QuatFromEuler(euler);
        b.turned = true;
    }
    return b.turn;
}

void Animator::Step(float deltaTime) {
    if (!isPlaying() || !m_controller) {
        m_playing = false; // the next time it plays, it starts over
        return;
    }
    // Held for the call: a callback may replace the controller.
    std::shared_ptr<AnimatorController> controller = m_controller;
    if (!m_playing) {
        m_playing                = true;
        const uint32_t nextEpoch = m_playback.epoch + 1;
        m_playback               = AnimatorPlayback{};
        m_playback.epoch         = nextEpoch;
        controller->Restart(*this);
    }
    float dt = deltaTime * speed;
    if (!(dt > 0.0f) || !std::isfinite(dt)) dt = 0.0f; // forward only; NaN and negatives freeze
    controller->Evaluate(*this, dt);
}

// ---- AnimationSystem --------------------------------------------------------------------------------
AnimationSystem& AnimationSystem::Install() {
    if (!s_system) {
        s_system = new AnimationSystem();
        FrameLoop::AddSystem(s_system);
    }
    return *s_system;
}

void AnimationSystem::Uninstall() {
    if (!s_system) return;
    FrameLoop::RemoveSystem(s_system);
    delete s_system;
    s_system = nullptr;
}

bool AnimationSystem::installed() { return s_system != nullptr; }

void AnimationSystem::Animate(float dt) {
    // A controller may make or destroy animators while it runs: walk a copy of the handles and
    // skip those that are gone. Animators made during this step wait for the next frame.
    m_scratch.clear();
    for (Animator* a : Registry()) m_scratch.push_back(a->handle());
    bool parking = false;
    for (Handle h : m_scratch)
        if (auto* a = static_cast<Animator*>(HandleTable::Resolve(h))) {
            a->Step(dt);
            // (Not when it was switched off during its own evaluation: its next step notes that
            // it stopped playing, so that it starts over when it comes back.)
            if (!a->m_playing && !a->isActiveAndEnabled() && a->m_listed == Animator::Listed::Awake)
                a->m_listed = Animator::Listed::Parking, parking = true;
        }
    if (!parking) return;
    std::erase_if(Registry(), [](Animator* a) {
        if (a->m_listed != Animator::Listed::Parking) return false;
        a->m_listed = Animator::Listed::Parked;
        return true;
    });
}

} // namespace rr
