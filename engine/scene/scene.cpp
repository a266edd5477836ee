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
    if (on) m_owner->m_scene->MayStart(this);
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

void SceneObject::SetLayer(int layer) {
    if (layer == m_layer) return;
    m_layer = layer;
    for (auto& c : m_components)
        if (c) c->OnLayerChanged();
}

void SceneObject::UpdateActiveInHierarchy() {
    const Transform* parent = m_transform.parent();
    const bool       on     = m_active && (!parent || parent->gameObject()->m_activeInHierarchy);
    if (on == m_activeInHierarchy) return; // nor does anything below change
    m_activeInHierarchy = on;
    for (auto& c : m_components) {
        if (on) m_scene->MayStart(c.get());
        m_scene->Retick(c.get());
    }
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
    m_componentOrders.reserve(1024);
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
    m_componentOrders.clear();
    // Children before parents, so no transform outlives its parent's bookkeeping.
    while (!m_objects.empty()) m_objects.pop_back();
    SceneShape::StructureChanged();
    if (s_active == this) s_active = nullptr;
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
    m_objects.push_back(std::make_unique<SceneObject>(this, std::move(name)));
    SceneObject* obj = m_objects.back().get();
    obj->m_order     = m_nextObject++;
    m_objectOrders.push_back(obj->m_order);
    if (parent) obj->transform()->SetParent(parent, false);
    return obj;
}

void Scene::ComponentAttached(Component* c) {
    c->m_order = m_nextOrder++;
    m_components.push_back(c);
    m_componentOrders.push_back(c->m_order);
    // Room on the tick lists for every component that may enter them, made now: entering one
    // (a switch in a steady frame) then never allocates.
    for (int k = 0; k < 3; ++k) {
        if (!(c->m_hooks & kPassHooks[k])) continue;
        std::vector<Component*>& list = TickList(k);
        if (++m_hooked[k] > list.capacity()) list.reserve(std::max(m_hooked[k], 2 * list.capacity()));
    }
    for (auto* l : Listeners()) l->OnComponentAdded(c);
    if (m_buildDepth > 0) {
        m_awakeQueue.push_back(c);
        return;
    }
    c->m_awoken = true;
    MayStart(c);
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
        MayStart(c); // what woke may start now
        c->Awake();
    }
    m_awakeQueue.resize(start);
    SceneShape::StructureChanged();
}

SceneObject* Scene::Find(std::string_view name, bool includeInactive) const {
    for (auto& o : m_objects)
        if (o && !o->m_dying && o->name() == name && (includeInactive || o->activeInHierarchy())) return o.get();
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    for (auto& o : m_objects)
        if (o && !o->m_dying && o->tag() == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    for (auto& o : m_objects)
        if (o && !o->transform()->parent()) out.push_back(o.get());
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

// The place of creation order `order` in a list's orders (the scene's objects or components, gaps
// included, so the orders stay sorted).
size_t IndexOf(const std::vector<uint64_t>& orders, uint64_t order) {
    return static_cast<size_t>(std::lower_bound(orders.begin(), orders.end(), order) - orders.begin());
}

// Closes the gaps (nullptr) of a list in creation order and of its orders beside it, once there
// are enough of them to be worth the walk: more than 64 and a quarter of the list.
template <class T> void CloseHoles(std::vector<T>& list, std::vector<uint64_t>& orders, size_t& holes) {
    if (holes <= 64 || 4 * holes <= list.size()) return;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) {
            list[kept]   = std::move(list[i]);
            orders[kept] = orders[i];
            ++kept;
        }
    list.resize(kept);
    orders.resize(kept);
    holes = 0;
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
    if (c->m_startQueued) std::erase(m_mayStart, c);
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

// Starts what is ready among the components that may have become ready since the last pass, in
// creation order. As in a walk over every component never started: one that a Start readies and
// that comes later (and was there when the pass began) starts in this pass; one that comes
// earlier, or was made during the pass, waits for the next.
void Scene::MayStart(Component* c) {
    if (c->m_started || c->m_startQueued || !(c->m_hooks & Component::kAllHooks)) return;
    c->m_startQueued = true;
    m_mayStart.push_back(c);
}

void Scene::RunStarts() {
    if (m_mayStart.empty()) return;
    std::swap(m_starting, m_mayStart);
    auto byOrder = [](const Component* a, const Component* b) { return a->m_order < b->m_order; };
    if (8 * m_starting.size() > m_components.size()) {
        // Many (a level's first frame): in creation order straight from the scene's list.
        m_starting.clear();
        for (Component* c : m_components)
            if (c && c->m_startQueued) m_starting.push_back(c);
    } else if (!std::is_sorted(m_starting.begin(), m_starting.end(), byOrder)) {
        std::sort(m_starting.begin(), m_starting.end(), byOrder);
    }
    const uint64_t madeBefore = m_nextOrder;
    for (size_t i = 0; i < m_starting.size(); ++i) {
        Component* c     = m_starting[i];
        c->m_startQueued = false;
        if (c->m_started || !c->m_awoken || c->m_dying || !c->m_enabled) continue;
        if (!c->m_owner->activeInHierarchy()) continue;
        c->m_started         = true;
        const size_t readied = m_mayStart.size();
        Retick(c);
        c->Start();
        if (m_mayStart.size() > readied) StartLater(readied, c->m_order, madeBefore, i);
    }
    m_starting.clear();
}

// Moves the components readied from m_mayStart[from] on that come after `after` and were made
// before `before` into this pass's list, behind place `at`.
void Scene::StartLater(size_t from, uint64_t after, uint64_t before, size_t at) {
    size_t kept = from;
    for (size_t k = from; k < m_mayStart.size(); ++k) {
        Component* c = m_mayStart[k];
        if (c->m_order <= after || c->m_order >= before) {
            m_mayStart[kept++] = c;
            continue;
        }
        auto place = std::lower_bound(m_starting.begin() + static_cast<std::ptrdiff_t>(at) + 1, m_starting.end(), c,
                                      [](const Component* a, const Component* b) { return a->m_order < b->m_order; });
        if (place == m_starting.end() || *place != c) m_starting.insert(place, c);
    }
    m_mayStart.resize(kept);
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
    const size_t at = IndexOf(m_componentOrders, c->m_order);
    if (at < m_components.size() && m_components[at] == c) {
        m_components[at] = nullptr;
        ++m_holes;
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
    const size_t at = IndexOf(m_objectOrders, obj->m_order);
    if (at < m_objects.size() && m_objects[at].get() == obj) {
        m_objects[at].reset();
        ++m_objectHoles;
    }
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
    CloseHoles(m_objects, m_objectOrders, m_objectHoles);
    CloseHoles(m_components, m_componentOrders, m_holes);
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
