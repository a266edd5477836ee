/*
 * Listens for colliders entering the object's trigger and switches its box collider off when one
 * comes from the layer it watches.
 */
#include "game/screens/disable_object.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"

namespace rr {

void DisableObject::Start() {
    OnTriggerEnterAsObservable(this)
        .Where([](const TriggerContact& c) {
            // A contact without an object is ignored.
            const SceneObject* other = c.otherObject();
            return other && other->layer() == kLayer;
        })
        .Subscribe([this](const TriggerContact&) { DisableMe(); })
        .AddTo(this);
}

void DisableObject::DisableMe() {
    if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
}

} // namespace rr
