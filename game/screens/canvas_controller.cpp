/*
 * Makes a level's canvas known to the model at start, then keeps the progress view of the first
 * direct child that has one.
 */
#include "game/screens/canvas_controller.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "game/core/model.h"
#include "game/screens/progress_view.h"

namespace rr {

void CanvasController::Start() {
    if (Model* model = Model::Instance()) model->SetCanvas(this, transform());
    else LogError("CanvasController: " + ToString() + " found no model to register with");

    // Direct children only, lowest index first.
    for (Transform* child : transform()->children()) {
        // Deeper descendants are not searched.
        if (auto* view = child->gameObject()->GetComponent<ProgressView>()) {
            progress = view;
            return;
        }
    }
}

} // namespace rr
