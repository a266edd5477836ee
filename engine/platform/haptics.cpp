#include "engine/platform/haptics.h"

#include <SDL.h>

#include <algorithm>

namespace rr {

void Haptics::Vibrate(int ms, float strength) {
    if (ms <= 0 || !s_enabled) return;
    strength = std::clamp(strength, 0.0f, 1.0f);
    ++s_calls;
    s_lastMs       = ms;
    s_lastStrength = strength;
    s_totalMs += ms;
    // Rumble only where the window opened SDL's controller subsystem; headless stays counting.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!pad) pad = SDL_GameControllerOpen(i); // stays open: SDL closes it at SDL_Quit
        if (pad) {
            const auto level = [strength](float full) { return static_cast<Uint16>(full * strength); };
            SDL_GameControllerRumble(pad, level(0xCCCC), level(0xFFFF), static_cast<Uint32>(std::min(ms, 5000)));
        }
        break;
    }
}

} // namespace rr
