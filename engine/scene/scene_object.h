#pragma once
// SceneObject: an entity in a scene, with a name, a tag, a layer, an active flag, a transform and
// components. The scene owns it; everyone else keeps a Ref.
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace rr {

class Scene;

class SceneObject : public Object {
public:
    SceneObject(Scene* scene, std::string name);
    ~SceneObject() override;

    // ---- Identity
    const std::string& name() const { return m_name; }
    void               SetName(std::string n) { m_name = std::move(n); }
    const std::string& tag() const { return m_tag; }
    void               SetTag(std::string t) { m_tag = std::move(t); }
    bool               CompareTag(std::string_view t) const { return m_tag == t; }
    int                layer() const { return m_layer; }
    void               SetLayer(int layer); // tells its components (OnLayerChanged)
    Scene*             scene() const { return m_scene; }

    // ---- Activation
    bool activeSelf() const { return m_active; }
    // Its own flag and every parent's: kept up to date by SetActive and re-parenting, which also
    // move the components below in or out of the scene's tick lists.
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool on);

    // ---- Transform and hierarchy
    Transform*       transform() { return &m_transform; }
    const Transform* transform() const { return &m_transform; }

    // ---- Components
    template <class T, class... Args> T*           AddComponent(Args&&... args);
    template <class T> T*                          GetComponent() const;
    template <class T> std::vector<T*>             GetComponents() const;
    template <class T> T*                          GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T*                          GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    bool                                           isDestroyPending() const { return m_dying; }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    Component* Attach(std::unique_ptr<Component> c);
    // Works activeInHierarchy out again here and below (after a flag or a parent changed).
    void UpdateActiveInHierarchy();

    Scene*                                  m_scene;
    std::string                             m_name;
    std::string                             m_tag               = "Untagged";
    int                                     m_layer             = 0;
    bool                                    m_active            = true;
    bool                                    m_dying             = false;
    bool                                    m_activeInHierarchy = true;
    uint64_t                                m_order             = 0; // creation order in its scene
    Transform                               m_transform{this};
    std::vector<std::unique_ptr<Component>> m_components;
};

// ---- Template definitions -------------------------------------------------------------------------
namespace detail {
// Whether T (or a class between it and Component) declares a hook: `&T::Update` names
// Component::Update, of type `void (Component::*)()`, exactly when none does. When it cannot be
// told (an overload, a private override) the hook counts as declared, so it is called.
template <class T>
concept InheritsStart = std::is_same_v<decltype(&T::Start), void (Component::*)()>;
template <class T>
concept InheritsUpdate = std::is_same_v<decltype(&T::Update), void (Component::*)()>;
template <class T>
concept InheritsFixedUpdate = std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
template <class T>
concept InheritsGUI = std::is_same_v<decltype(&T::OnGUI), void (Component::*)()>;

// Whether a component's class is T or derives from it, remembered per class. GetComponent asks
// this of every component it passes, and a dynamic_cast that fails walks the class hierarchy
// comparing type names; a class is looked up in a small table instead (main thread only, as the
// scene is). The answer is the dynamic_cast's, worked out once per class.
template <class T> bool IsKindOf(const Component* c) {
    struct Entry {
        const std::type_info* type = nullptr;
        bool                  is   = false;
    };
    constexpr size_t      kSlots = 64;
    static Entry          table[kSlots];
    const std::type_info* type = &typeid(*c);
    size_t                h    = (reinterpret_cast<uintptr_t>(type) >> 4) % kSlots;
    for (size_t probe = 0; probe < kSlots; ++probe, h = (h + 1) % kSlots) {
        if (table[h].type == type) return table[h].is;
        if (!table[h].type) {
            table[h] = {type, dynamic_cast<const T*>(c) != nullptr};
            return table[h].is;
        }
    }
    return dynamic_cast<const T*>(c) != nullptr; // more classes than slots
}

// The component as a T, once IsKindOf<T> holds.
template <class T> T* AsKind(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return dynamic_cast<T*>(c); // an interface beside Component
}

template <class T> constexpr unsigned char HooksOf() {
    return static_cast<unsigned char>(
        (InheritsStart<T> ? 0 : Component::kHookStart) | (InheritsUpdate<T> ? 0 : Component::kHookUpdate) |
        (InheritsFixedUpdate<T> ? 0 : Component::kHookFixedUpdate) | (InheritsGUI<T> ? 0 : Component::kHookGUI));
}
} // namespace detail

template <class T, class... Args> T* SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c     = std::make_unique<T>(std::forward<Args>(args)...);
    c->m_hooks = detail::HooksOf<T>();
    return static_cast<T*>(Attach(std::move(c)));
}

template <class T> T* SceneObject::GetComponent() const {
    for (auto& c : m_components)
        if (!c->m_dying && detail::IsKindOf<T>(c.get())) return detail::AsKind<T>(c.get());
    return nullptr;
}

template <class T> std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_components)
        if (!c->m_dying && detail::IsKindOf<T>(c.get())) out.push_back(detail::AsKind<T>(c.get()));
    return out;
}

template <class T> T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : m_transform.children())
        if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> T* SceneObject::GetComponentInParent() const {
    for (const Transform* t = &m_transform; t; t = t->parent())
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::GetComponent() const { return m_owner->GetComponent<T>(); }

} // namespace rr
