#pragma once
// ShowOnStart: switches on every graphic of its object when it starts. A coin is made in the middle
// of a frame with its image off and must not be drawn before its flight (MoveToUI, which starts in
// the same pass) has put it where the wall broke.
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"

namespace rr {

class ShowOnStart : public Component {
public:
    void Start() override {
        for (Graphic* g : gameObject()->GetComponents<Graphic>()) g->SetEnabled(true);
    }
};

} // namespace rr
