#pragma once
// BtnStart: marks a start button in a scene; it has no behaviour of its own.
#include "engine/scene/component.h"

namespace rr {

class BtnStart : public Component {};

} // namespace rr
