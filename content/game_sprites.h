#pragma once
// The game's own sprites: added to the engine's sprite table once, when the first level scene is
// built (BuildLevelScene), before any renderer builds its atlas.
namespace rr {

// "runner" (a running figure: the HUD's position markers), "fire" (a flame), "target" (rings).
void AddGameSprites();

} // namespace rr
