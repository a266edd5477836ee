#pragma once
// MainPresenter: the start screen's logic. The level label follows the model's level; the start
// button announces the start of the level and removes the start screen.
#include "game/screens/panel.h"

namespace rr {

class MainPresenter : public PresenterPanel {
public:
    void Start() override;

    // Publishes startGame (every receiver has run when it returns), then removes the panel at the
    // end of the frame.
    void StartGame();
};

} // namespace rr
