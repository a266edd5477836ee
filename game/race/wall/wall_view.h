#pragma once
// WallView: the wall's HP label in the world and the scale of its crack overlay.
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"

namespace rr {

class WallModel;

class WallView : public Component {
public:
    Ref<WallModel> model; // empty: taken from the same scene object at activation
    Ref<Text>      t_hp;  // remaining hit points as a percentage
    Ref<Image>     i_hp;  // the label's backing; nothing reads or writes it

    void Start() override;

    // Redraws the label and the crack scale from the model.
    void RefreshHP();

private:
    void InitialWall();
};

} // namespace rr
