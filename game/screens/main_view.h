#pragma once
// MainView: the start screen's view. It shows its content when it starts and hands every click
// of the start button to its presenter; the presenter has it light the stars the save holds for
// the level (ShowStars), the others drawn unlit.
#include "engine/ui/graphic.h"
#include "engine/ui/widgets.h"
#include "game/screens/panel.h"

#include <vector>

namespace rr {

class MainView : public ViewPanel {
public:
    Ref<Button>             b_Start;         // the start button
    Ref<Text>               t_level;         // "N LVL", written by the presenter
    Ref<Text>               t_MedalCount;    // scene content; no code writes it
    std::vector<Ref<Image>> i_stars;         // the level's three stars, in order
    Vec4                    litStar{1.0f};   // a star earned
    Vec4                    unlitStar{0.5f}; // a star still to earn

    void Start() override;
    // Lights the first `count` stars and shows the rest unlit.
    void ShowStars(int count);
};

} // namespace rr
