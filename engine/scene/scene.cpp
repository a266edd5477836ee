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
#include "engine/scene/scene_shape.h"

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>
#include <unordered_set>

namespace rr {

namespace {
// The hooks of the three tick lists, in the order of Scene::TickList.
constexpr unsigned char kPassHooks[3] = {Component::kHookUpdate, Component::kHookFixedUpdate, Component::kHookGUI};

std::vector<Scene::Listener*>& Listeners() {
    static std::vector<Scene::Listener*> l;
    return l;
}
} // namespace

// ---- 1. Component and SceneObject -------------------------------------------------------------------
Component::~Component() { SceneShape::StructureChanged(); }

Transform* Component::transform() const { return m_owner->transform(); }

bool Component::isActiveAndEnabled() const { return m_enabled && !m_dying && m_owner->activeInHierarchy(); }

void Component::SetEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    SceneShape::EnabledChanged();
    if (!m_owner) return;
    if (on) m_owner->m_scene->m_mayStart = true;
    m_owner->m_scene->Retick(this);
}

void Component::SetSleeping(bool on) {
    if (on == m_sleeping) return;
    m_sleeping = on;
    if (m_owner) m_owner->m_scene->Relist(this);
}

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

void SceneObject::SetActive(bool on) {
    if (on == m_active) return;
    m_active = on;
    SceneShape::ActivationChanged();
    UpdateActiveInHierarchy();
}

void SceneObject::UpdateActiveInHierarchy() {
    const Transform* parent = m_transform.parent();
    const bool       on     = m_active && (!parent || parent->gameObject()->m_activeInHierarchy);
    if (on == m_activeInHierarchy) return; // nor does anything below change
    m_activeInHierarchy = on;
    if (on) m_scene->m_mayStart = true;
    for (auto& c : m_components) m_scene->Retick(c.get());
    for (Transform* child : m_transform.children()) child->gameObject()->UpdateActiveInHierarchy();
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
    c->m_order = m_nextOrder++;
    m_components.push_back(c);
    // Room on the tick lists for every component that may enter them, made now: entering one
    // (a switch in a steady frame) then never allocates.
    for (int k = 0; k < 3; ++k) {
        if (!(c->m_hooks & kPassHooks[k])) continue;
        std::vector<Component*>& list = TickList(k);
        if (++m_hooked[k] > list.capacity()) list.reserve(std::max(m_hooked[k], 2 * list.capacity()));
    }
    // Being started only matters to the hooks: a component with none has nothing to start (and
    // never ticks).
    if (c->m_hooks & Component::kAllHooks) m_unstarted.push_back(c);
    for (auto* l : Listeners()) l->OnComponentAdded(c);
    if (m_buildDepth > 0) {
        m_awakeQueue.push_back(c);
        return;
    }
    c->m_awoken = true;
    m_mayStart  = true;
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
    m_mayStart = true; // what woke may start now
    SceneShape::StructureChanged();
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
namespace {
// Where a component of creation order `order` stands or would stand in a tick list.
std::vector<Component*>::iterator PlaceOf(std::vector<Component*>& list, uint64_t order,
                                          uint64_t (*orderOf)(const Component*)) {
    return std::lower_bound(list.begin(), list.end(), order,
                            [orderOf](const Component* c, uint64_t o) { return orderOf(c) < o; });
}
} // namespace

void Scene::Retick(Component* c) {
    if (m_tearingDown) return;
    c->OnSwitched();
    Relist(c);
}

void Scene::Relist(Component* c) {
    if (m_tearingDown) return;
    const bool on = c->m_started && c->m_enabled && !c->m_sleeping && !c->m_dying && c->m_owner->m_activeInHierarchy;
    if (on == c->m_ticking) return;
    c->m_ticking    = on;
    auto orderOf    = [](const Component* x) { return x->m_order; };
    auto enterLeave = [&](std::vector<Component*>& list) {
        if (on) {
            // Mostly the newest: at the end.
            if (list.empty() || list.back()->m_order < c->m_order) list.push_back(c);
            else list.insert(PlaceOf(list, c->m_order, orderOf), c);
        } else {
            auto it = PlaceOf(list, c->m_order, orderOf);
            if (it != list.end() && *it == c) list.erase(it);
        }
    };
    for (int k = 0; k < 3; ++k)
        if (c->m_hooks & kPassHooks[k]) enterLeave(TickList(k));
    ++m_tickListChanges;
}

void Scene::Forget(Component* c) {
    c->m_dying = true;
    Retick(c);
    for (int k = 0; k < 3; ++k)
        if (c->m_hooks & kPassHooks[k]) --m_hooked[k];
    if (c->m_hooks & Component::kAllHooks) {
        auto it = std::find(m_unstarted.begin(), m_unstarted.end(), c);
        if (it != m_unstarted.end()) *it = nullptr;
    }
}

// Calls `hook` on every member of a tick list in creation order. A hook may switch things: a
// member that leaves before it is reached is not called, one that enters behind the one just
// called is called in this pass, one that enters before it waits for the next.
template <class Hook> void Scene::RunPass(std::vector<Component*>& list, Hook hook) {
    auto orderOf = [](const Component* x) { return x->m_order; };
    for (size_t i = 0; i < list.size();) {
        Component*     c       = list[i];
        const uint64_t order   = c->m_order;
        const uint64_t changes = m_tickListChanges;
        hook(c);
        if (m_tickListChanges == changes) ++i;
        else i = static_cast<size_t>(PlaceOf(list, order + 1, orderOf) - list.begin());
    }
}

void Scene::RunFixedUpdates() {
    RunPass(m_fixedUpdaters, [](Component* c) { c->FixedUpdate(); });
}

void Scene::RunStarts() {
    // Nothing can have become ready to start unless something was woken, enabled or activated
    // since the last pass.
    if (!m_mayStart) return;
    m_mayStart           = false;
    const size_t n       = m_unstarted.size();
    bool         started = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_unstarted[i];
        if (!c || c->m_started || !c->m_awoken || c->m_dying || !c->m_enabled) continue;
        if (!c->m_owner->activeInHierarchy()) continue;
        c->m_started = true;
        started      = true;
        Retick(c);
        c->Start();
    }
    if (started) std::erase_if(m_unstarted, [](const Component* c) { return !c || c->m_started; });
}

void Scene::RunUpdates() {
    for (size_t i = 0; i < m_beforeUpdates.size(); ++i) m_beforeUpdates[i]();
    RunPass(m_updaters, [](Component* c) { c->Update(); });
}

void Scene::RunGUI() {
    RunPass(m_guiDrawers, [](Component* c) { c->OnGUI(); });
}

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
    Retick(c); // off the tick lists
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
    while (!obj->transform()->children().empty()) DestroyNow(obj->transform()->children().back()->gameObject());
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
        for (auto* list : {&m_components, &m_unstarted})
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

namespace {
SceneObject* CopyTree(Scene& scene, const SceneObject& from, Transform* parent) {
    // Taken first: a copy made under the original itself must not be copied again.
    const std::vector<Transform*> children = from.transform()->children();
    SceneObject*                  to       = scene.CreateObject(from.name(), parent);
    to->SetTag(from.tag());
    to->SetLayer(from.layer());
    to->SetActive(from.activeSelf());
    const Transform* t = from.transform();
    to->transform()->SetLocalPosition(t->localPosition());
    to->transform()->SetLocalRotation(t->localRotation());
    to->transform()->SetLocalScale(t->localScale());
    for (const auto& c : from.components()) {
        if (Component* copy = c->CopyTo(*to)) copy->SetEnabled(c->enabled());
        else
            LogWarning("Instantiate: " + c->ToString() + " cannot be copied; the copy of " + from.name() +
                       " goes without it");
    }
    for (const Transform* child : children)
        if (!child->gameObject()->isDestroyPending()) CopyTree(scene, *child->gameObject(), to->transform());
    return to;
}
} // namespace

SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
    Scene* scene = Scene::Active();
    if (!scene || original.scene() != scene) {
        LogError("Instantiate: " +
                 std::string(scene ? original.name() + " is not an object of the active scene" : "no active scene"));
        return nullptr;
    }
    scene->BeginBuild();
    SceneObject* copy = CopyTree(*scene, original, parent);
    scene->EndBuild();
    return copy;
}

void Destroy(Object* target, float delay) {
    if (Scene* scene = Scene::Active()) scene->Destroy(target, delay);
}

} // namespace rr
