#pragma once
// Component: a script on a scene object, called by the engine through its life-cycle hooks.
//
//   Awake          when it is made (for a scene load or an instantiated copy: after the whole
//                  scene or copy exists, so every Awake of a scene runs before any Start)
//   Start          once, before its first frame tick, and only once its object is active
//   Update         every frame tick while active and enabled
//   FixedUpdate    every physics tick while active and enabled
//   OnDestroy      when it or its object is destroyed (at the end of the frame)
//   OnGUI          in the GUI pass of every frame while active and enabled
//   OnTriggerEnter when another collider starts to overlap a trigger it takes part in
//
// Who ticks: the scene keeps one list per frame hook (Update, FixedUpdate, OnGUI) of the components
// that tick now: started, enabled, not being destroyed, on an object active in the hierarchy, and
// of a class that declares the hook (see the Inherits concepts in scene_object.h). SetEnabled,
// SceneObject::SetActive, re-parenting, Start and Destroy move a component in or out at once; a
// pass walks its list in creation order.
#include "engine/routine/routine.h"
#include "engine/scene/ref.h"

#include <functional>
#include <string>
#include <vector>

namespace rr {

class SceneObject;
class Transform;
class Collider;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    // ---- Life-cycle hooks
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnGUI() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}

    // ---- Where it lives
    SceneObject*          gameObject() const { return m_owner; }
    Transform*            transform() const;
    template <class T> T* GetComponent() const;

    // ---- Switches
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool on); // in or out of the tick lists at once
    bool isActiveAndEnabled() const;

    // ---- Sleep: off the tick lists while enabled, until woken
    // For a component that knows its ticks would change nothing for a while (a label far out of
    // sight): its Update, FixedUpdate and OnGUI are not called until WakeUp, and nothing else sees
    // a difference (it stays enabled, isActiveAndEnabled() and every system's view of it are as
    // before; Start still runs at its time). Whoever puts it to sleep must wake it before its
    // ticks matter again. A wake during a pass counts as a switch does: called in this pass when
    // it comes after the one being called, else from the next frame on.
    void Sleep() { SetSleeping(true); }
    void WakeUp() { SetSleeping(false); }
    bool isSleeping() const { return m_sleeping; }

    // ---- Routines that end with this component
    RoutineHandle StartRoutine(Routine routine) { return Routines::StartOwned(std::move(routine), handle()); }
    void          StopAllRoutines() { Routines::StopOwned(handle()); }

    // Copying a scene object (Instantiate of an object, see scene.h): adds a copy of this
    // component with its settings to `target` and returns it, or nullptr when its class cannot be
    // copied (the default). Only what a class copies here goes with the copy: not its routines,
    // subscriptions or run-time state.
    virtual Component* CopyTo(SceneObject& target) const {
        (void)target;
        return nullptr;
    }

    // Runs `action` when this component is destroyed (subscriptions bound to its life use this).
    void OnDestroyDo(std::function<void()> action) { m_onDestroy.push_back(std::move(action)); }

    // "objectName (TypeName)": the text form of a component in log lines.
    std::string ToString() const;
    std::string TypeName() const;

    // The frame hooks a component's class declares (AddComponent works them out from its type).
    // A component is on the tick lists of these only: the base versions do nothing, and a pass
    // over every component of a level to call nothing would be most of its cost.
    enum Hook : unsigned char {
        kHookStart       = 1,
        kHookUpdate      = 2,
        kHookFixedUpdate = 4,
        kHookGUI         = 8,
        kAllHooks        = 15,
    };

private:
    friend class SceneObject;
    friend class Scene;
    // Called by the scene whenever something that decides isActiveAndEnabled() may have changed for
    // this component (its enabled flag, its object's active state in the hierarchy, its destruction;
    // also its start): the same moments that move it on or off the tick lists. For the engine's
    // systems that keep their own lists of the components that take part (the physics' colliders
    // and bodies, the animators), so that what is switched off costs them nothing until it is
    // switched on again. Game code has its own hooks and does not override this.
    virtual void OnSwitched() {}
    // Called by the object when its layer changes: for the systems that read the layer into their
    // own records (the physics' collision filter) instead of asking for it at every step.
    virtual void                       OnLayerChanged() {}
    void                               SetSleeping(bool on);
    SceneObject*                       m_owner       = nullptr;
    bool                               m_enabled     = true;
    bool                               m_awoken      = false;
    bool                               m_started     = false;
    bool                               m_dying       = false;
    bool                               m_ticking     = false; // on the tick lists of its hooks
    bool                               m_sleeping    = false; // off them while enabled (Sleep)
    bool                               m_startQueued = false; // on the scene's list for the next Start pass
    unsigned char                      m_hooks       = kAllHooks;
    uint64_t                           m_order       = 0; // creation order in its scene: the order of every pass
    std::vector<std::function<void()>> m_onDestroy;
};

} // namespace rr
