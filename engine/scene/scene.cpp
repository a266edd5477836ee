// Scene objects, components and their life cycle.
//
// Contents
//   1. Component and SceneObject
//   2. Scene: creation, building, lookup
//   3. Ticks, in the order of the frame contract
//   4. Destruction
//   5. Instantiate and Destroy
#include "engine/scene/scene.h"

#include "engine/core/log.h"
#include "engine/core/time.h"

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>
#include <unordered_set>

namespace rr {

namespace {
std::vector<Scene::Listener*>& Listeners() {
    static std::vector<Scene::Listener*> l;
    return l;
}
} // namespace

// ---- 1. Component and SceneObject -------------------------------------------------------------------
Component::~Component() { SceneShape::StructureChanged(); }

Transform* Component::transform() const { return m_owner->transform(); }

bool Component::isActiveAndEnabled() const { return m_enabled && !m_dying && m_owner->activeInHierarchy(); }

std::string Component::TypeName() const {
    int         status = 0;
    const char* raw    = typeid(*this).name();
    char*       dem    = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name   = status == 0 && dem ? dem : raw;
    std::free(dem);
    if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

std::string Component::ToString() const { return m_owner->name() + " (" + TypeName() + ")"; }

SceneObject::SceneObject(Scene* scene, std::string name) : m_scene(scene), m_name(std::move(name)) {}
SceneObject::~SceneObject() = default;

bool SceneObject::WorkOutActiveInHierarchy() const {
    bool on = true;
    for (const Transform* t = &m_transform; t && on; t = t->parent()) on = t->gameObject()->m_active;
    m_activeInHierarchy = on;
    m_activeAt          = SceneShape::activation();
    return on;
}

Component* SceneObject::Attach(std::unique_ptr<Component> c) {
    c->m_owner     = this;
    Component* raw = c.get();
    m_components.push_back(std::move(c));
    SceneShape::StructureChanged();
    m_scene->ComponentAttached(raw);
    return raw;
}

// ---- 2. Scene: creation, building, lookup -------------------------------------------------------------
Scene::Scene(std::string name, int buildIndex) : m_name(std::move(name)), m_buildIndex(buildIndex) {
    m_components.reserve(1024);
    m_pendingDestroy.reserve(64);
}

namespace {
uint64_t HandleKey(Handle h) { return (static_cast<uint64_t>(h.generation) << 32) | h.index; }
} // namespace

Scene::~Scene() {
    m_tearingDown = true;
    // The routines of all the scene's components end together first; FireOnDestroy then finds
    // none left to look for, component by component.
    {
        std::unordered_set<uint64_t> handles;
        handles.reserve(m_components.size());
        for (Component* c : m_components)
            if (c) handles.insert(HandleKey(c->handle()));
        Routines::StopOwnedBy([&](Handle h) { return handles.count(HandleKey(h)) != 0; });
    }
    for (Component* c : m_components)
        if (c) FireOnDestroy(c);
    for (Component* c : m_components)
        if (c)
            for (auto* l : Listeners()) l->OnComponentRemoved(c);
    m_components.clear();
    // Children before parents, so no transform outlives its parent's bookkeeping.
    while (!m_objects.empty()) m_objects.pop_back();
    SceneShape::StructureChanged();
    if (s_active == this) s_active = nullptr;
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
    m_objects.push_back(std::make_unique<SceneObject>(this, std::move(name)));
    SceneObject* obj = m_objects.back().get();
    if (parent) obj->transform()->SetParent(parent, false);
    return obj;
}

void Scene::ComponentAttached(Component* c) {
    m_components.push_back(c);
    if (c->m_hooks & Component::kHookUpdate) m_updaters.push_back(c);
    if (c->m_hooks & Component::kHookFixedUpdate) m_fixedUpdaters.push_back(c);
    if (c->m_hooks & Component::kHookGUI) m_guiDrawers.push_back(c);
    // Being started only matters to the hooks: a component with none has nothing to start.
    if (c->m_hooks & Component::kAllHooks) m_unstarted.push_back(c);
    for (auto* l : Listeners()) l->OnComponentAdded(c);
    if (m_buildDepth > 0) {
        m_awakeQueue.push_back(c);
        return;
    }
    c->m_awoken = true;
    c->Awake();
}

void Scene::EndBuild() {
    const size_t start = m_buildStarts.back();
    m_buildStarts.pop_back();
    if (--m_buildDepth > 0) return;
    // Wake what this build queued. A copy instantiated from an Awake of a scene load wakes at once,
    // before the rest of the scene's queue, which the outer wake goes on with afterwards.
    for (size_t i = start; i < m_awakeQueue.size(); ++i) {
        Component* c = m_awakeQueue[i];
        if (c->m_dying || c->m_awoken) continue;
        c->m_awoken = true;
        c->Awake();
    }
    m_awakeQueue.resize(start);
    SceneShape::StructureChanged(); // what woke may start now
}

SceneObject* Scene::Find(std::string_view name, bool includeInactive) const {
    for (auto& o : m_objects)
        if (!o->m_dying && o->name() == name && (includeInactive || o->activeInHierarchy())) return o.get();
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    for (auto& o : m_objects)
        if (!o->m_dying && o->tag() == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    for (auto& o : m_objects)
        if (!o->transform()->parent()) out.push_back(o.get());
    return out;
}

// ---- 3. Ticks -----------------------------------------------------------------------------------------
void Scene::Forget(Component* c) {
    auto drop = [c](std::vector<Component*>& list) {
        auto it = std::find(list.begin(), list.end(), c);
        if (it != list.end()) *it = nullptr;
    };
    if (c->m_hooks & Component::kHookUpdate) drop(m_updaters);
    if (c->m_hooks & Component::kHookFixedUpdate) drop(m_fixedUpdaters);
    if (c->m_hooks & Component::kHookGUI) drop(m_guiDrawers);
    if (c->m_hooks & Component::kAllHooks) drop(m_unstarted);
}

bool Scene::Ticks(const Component* c) const {
    return c && c->m_started && c->m_enabled && !c->m_dying && c->m_owner->activeInHierarchy();
}

// Calls `hook` on every member of `list` that ticks, in list order, as a walk over all of them
// would: what ticks is looked at again at each call, and once a flag, the shape of the scene or
// the Starts change during the pass (a hook switched something), the rest of the list is walked
// in full. Members added during the pass wait for the next one.
template <class Hook> void Scene::RunPass(std::vector<Component*>& list, Ticking& ticking, Hook hook) {
    const size_t   n        = list.size();
    const uint64_t switches = SceneShape::switches();
    if (ticking.switches != switches || ticking.starts != m_starts || ticking.size != n) {
        ticking.indices.clear();
        for (size_t i = 0; i < n; ++i)
            if (Ticks(list[i])) ticking.indices.push_back(static_cast<uint32_t>(i));
        ticking.switches = switches;
        ticking.starts   = m_starts;
        ticking.size     = n;
    }
    size_t next = 0; // the first member not looked at yet
    for (size_t k = 0; k < ticking.indices.size(); ++k) {
        if (SceneShape::switches() != switches || m_starts != ticking.starts) break;
        const size_t i = ticking.indices[k];
        next           = i + 1;
        if (Ticks(list[i])) hook(list[i]);
    }
    if (SceneShape::switches() == switches && m_starts == ticking.starts) return;
    for (size_t i = next; i < n; ++i)
        if (Ticks(list[i])) hook(list[i]);
}

void Scene::RunFixedUpdates() { RunPass(m_fixedUpdaters, m_ticking[1], [](Component* c) { c->FixedUpdate(); }); }

void Scene::RunStarts() {
    // Nothing can become ready to start while no flag and nothing in the scene's shape changed
    // since a pass that left nothing to start.
    const uint64_t switches = SceneShape::switches();
    if (switches == m_startsSettled) return;
    const size_t n       = m_unstarted.size();
    bool         started = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_unstarted[i];
        if (!c || c->m_started || !c->m_awoken || c->m_dying || !c->m_enabled) continue;
        if (!c->m_owner->activeInHierarchy()) continue;
        c->m_started = true;
        started      = true;
        ++m_starts;
        c->Start();
    }
    if (started) std::erase_if(m_unstarted, [](const Component* c) { return !c || c->m_started; });
    m_startsSettled = switches;
}

void Scene::RunUpdates() { RunPass(m_updaters, m_ticking[0], [](Component* c) { c->Update(); }); }

void Scene::RunGUI() { RunPass(m_guiDrawers, m_ticking[2], [](Component* c) { c->OnGUI(); }); }

// ---- 4. Destruction -----------------------------------------------------------------------------------
void Scene::Destroy(Object* target, float delay) {
    if (!target) return;
    if (delay > 0.0f) {
        m_delayedDestroy.push_back({target->handle(), Time::timeAsDouble() + delay});
        return;
    }
    m_pendingDestroy.push_back(target->handle());
}

void Scene::FireOnDestroy(Component* c) {
    if (c->m_dying && c->m_onDestroy.empty() && !c->m_awoken) return;
    if (!c->m_dying) SceneShape::StructureChanged(); // GetComponent passes over it from now on
    c->m_dying = true;
    Routines::StopOwned(c->handle());
    if (c->m_awoken) {
        c->m_awoken = false; // OnDestroy once
        c->OnDestroy();
    }
    auto actions = std::move(c->m_onDestroy);
    c->m_onDestroy.clear();
    for (auto& a : actions) a();
}

void Scene::DestroyNow(Component* c) {
    FireOnDestroy(c);
    for (auto* l : Listeners()) l->OnComponentRemoved(c);
    auto it = std::find(m_components.begin(), m_components.end(), c);
    if (it != m_components.end()) {
        *it        = nullptr;
        m_hasHoles = true;
        Forget(c);
    }
    auto& list = c->m_owner->m_components;
    list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
    SceneShape::StructureChanged();
}

void Scene::DestroyNow(SceneObject* obj) {
    obj->m_dying = true;
    SceneShape::StructureChanged();
    while (!obj->transform()->children().empty())
        DestroyNow(obj->transform()->children().back()->gameObject());
    for (auto& c : obj->m_components) FireOnDestroy(c.get());
    while (!obj->m_components.empty()) DestroyNow(obj->m_components.back().get());
    obj->transform()->DetachFromParent();
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != m_objects.end()) m_objects.erase(it);
}

void Scene::ProcessDestroys() {
    const double now = Time::timeAsDouble();
    for (size_t i = 0; i < m_delayedDestroy.size();) {
        if (now + 1e-6 >= m_delayedDestroy[i].due) {
            m_pendingDestroy.push_back(m_delayedDestroy[i].target);
            m_delayedDestroy[i] = m_delayedDestroy.back();
            m_delayedDestroy.pop_back();
        } else {
            ++i;
        }
    }
    // OnDestroy may destroy more; keep going until the list is empty.
    for (size_t i = 0; i < m_pendingDestroy.size(); ++i) {
        Object* target = HandleTable::Resolve(m_pendingDestroy[i]);
        if (!target) continue;
        if (auto* obj = dynamic_cast<SceneObject*>(target)) DestroyNow(obj);
        else if (auto* c = dynamic_cast<Component*>(target)) DestroyNow(c);
    }
    m_pendingDestroy.clear();
    if (m_hasHoles) {
        for (auto* list : {&m_components, &m_updaters, &m_fixedUpdaters, &m_guiDrawers, &m_unstarted})
            list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
        m_hasHoles = false;
    }
}

void Scene::AddListener(Listener* l) { Listeners().push_back(l); }
void Scene::RemoveListener(Listener* l) {
    auto& v = Listeners();
    v.erase(std::remove(v.begin(), v.end(), l), v.end());
}

// ---- 5. Instantiate and Destroy ---------------------------------------------------------------------
SceneObject* Instantiate(const Template& tpl, Vec3 position, Quat rotation, Transform* parent) {
    Scene* scene = Scene::Active();
    if (!scene || !tpl.valid()) {
        LogError("Instantiate: " + std::string(scene ? "empty template" : "no active scene"));
        return nullptr;
    }
    scene->BeginBuild();
    SceneObject* obj = scene->CreateObject(tpl.name(), parent);
    obj->transform()->SetPosition(position);
    obj->transform()->SetRotation(rotation);
    tpl.Build(*obj);
    scene->EndBuild();
    return obj;
}

void Destroy(Object* target, float delay) {
    if (Scene* scene = Scene::Active()) scene->Destroy(target, delay);
}

} // namespace rr
