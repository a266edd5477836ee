#pragma once
// Scene: owns its scene objects and their components, and runs their hooks in the order of the
// frame contract. Templates and Instantiate copy stored set-ups into the active scene.
#include "engine/core/math.h"
#include "engine/scene/scene_object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rr {

// ---- Templates: named builders of a scene-object set-up -------------------------------------------
class Template {
public:
    using Builder = std::function<void(SceneObject& root)>;
    Template()    = default;
    Template(std::string name, Builder build)
        : m_name(std::move(name)), m_build(std::make_shared<Builder>(std::move(build))) {}

    const std::string& name() const { return m_name; }
    bool               valid() const { return m_build != nullptr; }
    void               Build(SceneObject& root) const { (*m_build)(root); }

private:
    std::string              m_name;
    std::shared_ptr<Builder> m_build;
};

// ---- Scene --------------------------------------------------------------------------------------
class Scene {
public:
    Scene(std::string name, int buildIndex);
    ~Scene(); // destroys every object; every OnDestroy runs before anything is freed
    Scene(const Scene&)            = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return m_name; }
    int                buildIndex() const { return m_buildIndex; }
    static Scene*      Active() { return s_active; }
    static void        SetActive(Scene* s) { s_active = s; }

    // ---- Objects
    SceneObject*              CreateObject(std::string name, Transform* parent = nullptr);
    SceneObject*              Find(std::string_view name, bool includeInactive = false) const; // any depth
    SceneObject*              FindWithTag(std::string_view tag) const;
    template <class T> T*     FindObjectOfType(bool includeInactive = false) const;
    std::vector<SceneObject*> RootObjects() const;
    size_t                    objectCount() const { return m_objects.size() - m_objectHoles; }

    // ---- Building: components added in between get Awake together at EndBuild
    void BeginBuild() {
        m_buildStarts.push_back(m_awakeQueue.size());
        ++m_buildDepth;
    }
    void EndBuild();

    // ---- Destruction, deferred to the end of the frame
    void Destroy(Object* target, float delay = 0.0f);

    // ---- Steps at the head of every Update pass, in the order added, before any component's
    // Update: for what decides which sleeping components wake this frame (Component::Sleep), so
    // that they tick in the same pass and read the frame as they would have. They live as long as
    // the scene.
    void BeforeUpdates(std::function<void()> step) { m_beforeUpdates.push_back(std::move(step)); }

    // ---- Called by the frame loop
    void RunFixedUpdates();
    void RunStarts();
    void RunUpdates();
    void RunGUI();
    void ProcessDestroys();

    // Hook for the engine's servers to see every component as it comes and goes.
    struct Listener {
        virtual ~Listener()                         = default;
        virtual void OnComponentAdded(Component*)   = 0;
        virtual void OnComponentRemoved(Component*) = 0;
    };
    static void AddListener(Listener* l);
    static void RemoveListener(Listener* l);

private:
    friend class SceneObject;
    friend class Component;
    void ComponentAttached(Component* c);
    void DestroyNow(SceneObject* obj);
    void DestroyNow(Component* c);
    void FireOnDestroy(Component* c);
    void Forget(Component* c); // out of every list below
    // Puts `c` on the tick lists of its hooks or takes it off, as it now ticks or not (started,
    // enabled, not dying, active in the hierarchy). Called by everything that changes one of these.
    void                       Retick(Component* c);
    void                       Relist(Component* c); // Retick without OnSwitched (a sleep or a wake)
    template <class Hook> void RunPass(std::vector<Component*>& list, Hook hook);

    struct Delayed {
        Handle target;
        double due;
    };

    std::string                               m_name;
    int                                       m_buildIndex;
    std::vector<std::unique_ptr<SceneObject>> m_objects;      // creation order; nullptr = gone
    std::vector<uint64_t>                     m_objectOrders; // as m_componentOrders, below
    size_t                                    m_objectHoles = 0;
    uint64_t                                  m_nextObject  = 0;
    std::vector<Component*>                   m_components; // creation order; nullptr = gone
    // Each one's creation order beside it (also for the gone): a component is found by binary
    // search, and the holes are closed only once they are a quarter of the list, so destroying a
    // component costs the same in a scene of any size.
    std::vector<uint64_t> m_componentOrders;
    size_t                m_holes = 0;
    // The tick lists: the components that tick now and whose class declares the pass's hook, in
    // creation order (Retick keeps them).
    std::vector<Component*>  m_updaters, m_fixedUpdaters, m_guiDrawers;
    size_t                   m_hooked[3] = {}; // live components declaring each list's hook
    std::vector<Component*>& TickList(int k) { return k == 0 ? m_updaters : k == 1 ? m_fixedUpdaters : m_guiDrawers; }
    // Components not started yet (of a class with a hook) that were woken, enabled or had their
    // object activated since the last Start pass: only these can have become ready to start, so
    // the pass looks at them alone (in creation order), not at every component never started.
    std::vector<Component*>            m_mayStart, m_starting; // m_starting: the pass's own list
    void                               MayStart(Component* c);
    void                               StartLater(size_t from, uint64_t after, uint64_t before, size_t at);
    uint64_t                           m_nextOrder       = 0;
    uint64_t                           m_tickListChanges = 0; // entries and exits so far
    std::vector<Component*>            m_awakeQueue;
    std::vector<std::function<void()>> m_beforeUpdates;
    std::vector<size_t>                m_buildStarts; // queue index where each open build began
    std::vector<Handle>                m_pendingDestroy;
    std::vector<Delayed>               m_delayedDestroy;
    int                                m_buildDepth  = 0;
    bool                               m_tearingDown = false;
    static inline Scene*               s_active      = nullptr;
};

template <class T> T* Scene::FindObjectOfType(bool includeInactive) const {
    for (Component* c : m_components)
        if (c && !c->m_dying && (includeInactive || c->gameObject()->activeInHierarchy()))
            if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

// ---- Scene-wide helpers on the active scene ---------------------------------------------------------
// Copies a template into the active scene at a world position and rotation, under a parent.
SceneObject* Instantiate(const Template& tpl, Vec3 position = Vec3(0.0f), Quat rotation = QuatIdentity(),
                         Transform* parent = nullptr);
// Copies a scene object of the active scene and everything under it as a child of `parent`
// (nullptr: a root object), keeping the original's local pose: names, tags, layers, active flags,
// local poses and every component whose class can be copied (Component::CopyTo); a component
// that cannot be copied is left out with a warning naming it. References that the copied
// components hold are copied as they are, also those into the original's own subtree. The copy's
// components get Awake together once the whole copy exists. Returns the copy (nullptr and an
// error line without an active scene or when `original` belongs to another scene).
SceneObject* Instantiate(const SceneObject& original, Transform* parent);
// Destroys a scene object or a component at the end of the frame (or after a delay).
void Destroy(Object* target, float delay = 0.0f);

} // namespace rr
