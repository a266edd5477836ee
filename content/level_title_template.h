#pragma once
// The level's title card: a band under the race HUD's top row with "LEVEL N" and the level's name,
// driven by LevelTitle (game/screens/level_title.h). The level scene puts it on its canvas above
// the HUD and under the result and start screens.
#include "engine/scene/scene_object.h"

#include <string>

namespace rr {

void BuildLevelTitle(SceneObject& canvas, const std::string& levelName);

} // namespace rr
