#pragma once
// CanvasController: the interface canvas of a level. When it starts it registers itself as the
// model's Canvas and finds the race HUD's view among the canvas's direct children, so the walls
// can put their coins on the canvas and the coins can fly to the HUD's counter.
#include "engine/scene/component.h"

namespace rr {

class ProgressView;

class CanvasController : public Component {
public:
    Ref<ProgressView> progress; // the HUD's view: the first direct child that carries one

    void Start() override;
};

} // namespace rr
