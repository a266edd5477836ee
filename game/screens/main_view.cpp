/*
 * Shows the start panel and wires its button to the presenter, which is looked up at each click.
 */
#include "game/screens/main_view.h"

#include "engine/core/log.h"
#include "game/screens/main_presenter.h"

namespace rr {

void MainView::Start() {
    Show();
    Button* button = b_Start.Get();
    if (!button) {
        LogError("MainView: " + ToString() + " has no start button");
        return;
    }
    button->onClick()
        .Subscribe([this] {
            if (auto* p = dynamic_cast<MainPresenter*>(presenter.Get())) p->StartGame();
        })
        .AddTo(this);
}

void MainView::ShowStars(int count) {
    // A count of 2 lights indexes 0 and 1; zero or less leaves every star unlit.
    for (size_t i = 0; i < i_stars.size(); ++i)
        if (Image* star = i_stars[i].Get()) star->SetColor(static_cast<int>(i) < count ? litStar : unlitStar);
}

} // namespace rr
