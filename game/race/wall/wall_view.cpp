#include "game/race/wall/wall_view.h"

#include "game/race/wall/wall_model.h"

#include <cmath>
#include <string>

namespace rr {

void WallView::Start() { InitialWall(); }

void WallView::RefreshHP() {
    if (!model || model->IsDie()) return;
    // While MaxHP is still 0 (during initialisation) the quotient is infinite or not a number;
    // neither counts as positive, so the label keeps what the scene set.
    const float share = static_cast<float>(model->HP()) / static_cast<float>(model->MaxHP()) * 100.0f;
    if (!std::isfinite(share) || share < 1.0f) return; // truncates to 0 or less
    const int percent = share >= 2147483520.0f ? 2147483647 : static_cast<int>(share);

    float scale = 20.0f / static_cast<float>(percent);
    if (scale > 0.7f) scale = 0.7f;
    else if (scale < 0.2f) scale = 0.2f;

    if (model->crackEffectScale) model->crackEffectScale->transform()->SetLocalScale(Vec3(scale));
    if (t_hp) t_hp->SetText(std::to_string(percent) + "%");
}

void WallView::InitialWall() {
    if (!model) model = GetComponent<WallModel>();
}

} // namespace rr
