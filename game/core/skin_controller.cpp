/*
 * CountingBefore works on private copies that Initial must fill first, and writes the public fill
 * back.
 */
#include "game/core/skin_controller.h"

namespace rr {

void SkinController::Initial() {
    _currentProcent = currentProcent;
    _procent        = procent;
}

void SkinController::CountingBefore() {
    _currentProcent = _currentProcent + _procent;
    if (_currentProcent < 1.0f) {
        currentProcent = _currentProcent;
        return;
    }
    OpenSkin();
}

void SkinController::OpenSkin() {
    skinIsOpen     = true;
    currentProcent = 0.0f;
    // With maxIndexValue 4 the target goes 1, 2, 3, then 1 again.
    if (indexSkin + 1 < maxIndexValue) {
        ++indexSkin;
        ++indexSkinBG;
    } else {
        indexSkin   = 1;
        indexSkinBG = 1;
    }
}

} // namespace rr
