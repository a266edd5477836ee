#pragma once
// The game's sounds: a synthesiser recipe for every name the sound map plays (see docs/sound.md).
#include "engine/platform/synth.h"

#include <string>
#include <string_view>
#include <vector>

namespace rr {

namespace sound {
// The material part of a wall sound's name ("glass", "wood", "block", "brick", "rock").
std::string_view                  MaterialName(int wallType);
inline constexpr std::string_view kMusic = "music";
} // namespace sound

// Every sound of the game, by name, music included.
std::vector<std::pair<std::string, SoundRecipe>> GameSounds();
// Defines them all with the audio output (cheap: nothing is rendered until a sound plays).
void DefineGameSounds();

} // namespace rr
