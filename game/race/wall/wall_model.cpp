/*
 * A hit-point write on a standing wall refreshes the view before marking the wall dead at zero or
 * below, because the view skips dead walls.
 */
#include "game/race/wall/wall_model.h"

#include "engine/camera/camera.h"
#include "game/race/wall/wall_view.h"

namespace rr {

void WallModel::SetHP() {
    Refresh();
    SetMaxHP(HP());
}

void WallModel::Start() {
    if (!wallView) wallView = GetComponent<WallView>();
    if (canvas) canvas->worldCamera = Camera::main();
}

void WallModel::Refresh() {
    if (IsDie()) return;
    if (wallView) wallView->RefreshHP();
    if (HP() <= 0) SetIsDie(true);
}

} // namespace rr
