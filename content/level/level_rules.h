#pragma once
// The checks of a parsed level, shared by the reader: the order of walls and lines (errors) and the
// layout rules of a lane (warnings, CheckLayout in content/level.h). Not a public header of content.
#include "content/level/json_reader.h"

namespace rr::level_detail {

// Walls, stop lines and the finish line of one lane in order along it, each volume clear of the
// one before, all ahead of the runner's start. `required`: the lane needs at least one wall.
void CheckOrder(Reader& r, const char* key, const LaneSpec& lane, bool required);

} // namespace rr::level_detail
