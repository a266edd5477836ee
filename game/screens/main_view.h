#pragma once
// MainView: the start screen's view. It shows its content when it starts and hands every click
// of the start button to its presenter.
#include "engine/ui/graphic.h"
#include "engine/ui/widgets.h"
#include "game/screens/panel.h"

namespace rr {

class MainView : public ViewPanel {
public:
    Ref<Button> b_Start;      // the start button
    Ref<Text>   t_level;      // "N LVL", written by the presenter
    Ref<Text>   t_MedalCount; // scene content; no code writes it

    void Start() override;
};

} // namespace rr
