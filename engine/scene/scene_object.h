#pragma once
// SceneObject: an entity in a scene, with a name, a tag, a layer, an active flag, a transform and
// components. The scene owns it; everyone else keeps a Ref.
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

#include <memory>
#include <string>
#include <type_traits>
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
    void               SetLayer(int layer) { m_layer = layer; }
    Scene*             scene() const { return m_scene; }

    // ---- Activation
    bool activeSelf() const { return m_active; }
    bool activeInHierarchy() const;
    void SetActive(bool on) { m_active = on; }

    // ---- Transform and hierarchy
    Transform*   transform() { return &m_transform; }
    const Transform* transform() const { return &m_transform; }

    // ---- Components
    template <class T, class... Args> T* AddComponent(Args&&... args);
    template <class T> T*                GetComponent() const;
    template <class T> std::vector<T*>   GetComponents() const;
    template <class T> T*                GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T*                GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    bool isDestroyPending() const { return m_dying; }

private:
    friend class Scene;
    Component* Attach(std::unique_ptr<Component> c);

    Scene*                                  m_scene;
    std::string                             m_name;
    std::string                             m_tag = "Untagged";
    int                                     m_layer  = 0;
    bool                                    m_active = true;
    bool                                    m_dying  = false;
    Transform                               m_transform{this};
    std::vector<std::unique_ptr<Component>> m_components;
};

// ---- Template definitions -------------------------------------------------------------------------
template <class T, class... Args> T* SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T> T* SceneObject::GetComponent() const {
    for (auto& c : m_components)
        if (c->m_dying) continue;
        else if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_dying) out.push_back(t);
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
