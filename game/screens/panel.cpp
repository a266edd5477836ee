/*
 * Links views and presenters on the same scene object and switches a panel's content. Show and
 * Hide both go through TakeChild, which fixes the content on first use, and leave the panel's own
 * object alone. DestroySelf instead hands that whole object to its scene.
 */
#include "game/screens/panel.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"

namespace rr {

// ---- ViewPanel -------------------------------------------------------------------------------------
void ViewPanel::Awake() { presenter = GetComponent<PresenterPanel>(); }

bool ViewPanel::TakeChild() {
    if (_child) return true;
    Transform* self = transform();
    if (self->childCount() == 0) {
        // A panel is built with its content; without one there is nothing to switch.
        LogError("ViewPanel: " + ToString() + " has no content child to show or hide");
        // _child stays empty, so the next Show or Hide looks again and finds content added in the
        // meantime.
        return false;
    }
    _child = self->GetChild(0);
    return true;
}

void ViewPanel::Show() {
    if (!TakeChild()) return;
    SceneObject* content = _child->gameObject();
    if (!content->activeInHierarchy()) content->SetActive(true);
}

void ViewPanel::Hide() {
    if (!TakeChild()) return;
    SceneObject* content = _child->gameObject();
    // Skipped under a switched-off parent, where the content keeps its own active flag.
    if (content->activeInHierarchy()) content->SetActive(false);
}

void ViewPanel::DestroySelf() { gameObject()->scene()->Destroy(gameObject()); }

// ---- PresenterPanel ----------------------------------------------------------------------------------
void PresenterPanel::Awake() { view = GetComponent<ViewPanel>(); }

// ---- The 3D-scene pair ---------------------------------------------------------------------------------
void ViewGO::Awake() { presenter = GetComponent<PresenterGO>(); }
void PresenterGO::Awake() { view = GetComponent<ViewGO>(); }

} // namespace rr
