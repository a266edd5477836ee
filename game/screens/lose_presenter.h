#pragma once
// LosePresenter: sits on the lose screen; the lose screen's view does the work.
#include "engine/scene/component.h"

namespace rr {

class LosePresenter : public Component {};

} // namespace rr
