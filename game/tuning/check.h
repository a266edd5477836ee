#pragma once
// Check: a tuning component that does nothing (no activation hook, no frame tick of its own); a
// scene may carry it as a marker that a build's tuning objects are in place.
#include "engine/scene/component.h"

namespace rr {

class Check : public Component {};

} // namespace rr
