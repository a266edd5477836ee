#pragma once
// The view/presenter pair every screen panel is made of.
//
// A panel is one scene object under the canvas carrying a view (derived from ViewPanel: owns the
// widgets, shows, hides and removes the panel) and a presenter (derived from PresenterPanel: the
// logic and the subscriptions). The two find each other in Awake. What the player sees is the
// panel's first child, its content: Show and Hide switch that child on and off while the panel's
// own object and both components stay alive, so subscriptions keep working while hidden.
//
// ViewGO / PresenterGO are the same pair for views that live in the 3D scene instead of on the
// canvas. A derived class that overrides Awake must call the base's Awake.
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace rr {

class PresenterPanel;
class PresenterGO;

// ---- Panels on the canvas ----------------------------------------------------------------------
class IView {
public:
    virtual ~IView()           = default;
    virtual void Show()        = 0;
    virtual void Hide()        = 0;
    virtual void DestroySelf() = 0;
};

class ViewPanel : public Component, public IView {
public:
    Ref<PresenterPanel> presenter; // the presenter on the same scene object; set in Awake

    void Awake() override;

    // Switches the content on; nothing happens when it is already active in the hierarchy.
    void Show() override;
    // Switches the content off; nothing happens when it is not active in the hierarchy.
    void Hide() override;
    // Removes the whole panel (view, presenter, content) at the end of the frame.
    void DestroySelf() override;

protected:
    ViewPanel() = default;

private:
    // Takes the content (child 0) the first time it is needed and keeps that object from then on,
    // whatever is inserted before it later. False when the panel has no child.
    bool TakeChild();

    Ref<Transform> _child; // the panel content
};

class PresenterPanel : public Component {
public:
    Ref<ViewPanel> view; // the view on the same scene object; set in Awake

    void Awake() override;

protected:
    PresenterPanel() = default;
};

// ---- Views in the 3D scene ----------------------------------------------------------------------
class IViewGO {
public:
    virtual ~IViewGO()                 = default;
    virtual void SetDamage(int damage) = 0;
    virtual void Refresh()             = 0;
};

class IPresenterGO {
public:
    virtual ~IPresenterGO() = default;
};

class ViewGO : public Component {
public:
    Ref<PresenterGO> presenter; // the presenter on the same scene object; set in Awake

    void Awake() override;

protected:
    ViewGO() = default;
};

class PresenterGO : public Component {
public:
    Ref<ViewGO> view; // the view on the same scene object; set in Awake

    void Awake() override;

protected:
    PresenterGO() = default;
};

} // namespace rr
