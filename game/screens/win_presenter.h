#pragma once
// WinPresenter: the presenter of the win screen's panel. The win screen's view does the work.
#include "game/screens/panel.h"

namespace rr {

class WinPresenter : public PresenterPanel {};

} // namespace rr
