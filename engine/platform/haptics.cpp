#include "engine/platform/haptics.h"

#include "engine/core/log.h"

#include <SDL.h>

#include <algorithm>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {
// The browser's vibration (phones have it; it may refuse before the first touch): true when it took the call.
// clang-format off
EM_JS(int, RamrunVibrate, (int ms), {
    return (typeof navigator !== 'undefined' && navigator.vibrate && navigator.vibrate(ms)) ? 1 : 0;
});
// clang-format on
bool g_saidNoVibration = false;
} // namespace
#endif

namespace rr {

void Haptics::Vibrate(int ms, float strength) {
    if (ms <= 0 || !s_enabled) return;
    strength = std::clamp(strength, 0.0f, 1.0f);
    ++s_calls;
    s_lastMs       = ms;
    s_lastStrength = strength;
    s_totalMs += ms;
#ifdef __EMSCRIPTEN__
    // No controllers in a page: the phone's own vibration, or counting only (said once).
    if (!RamrunVibrate(std::min(ms, 5000)) && !g_saidNoVibration) {
        Log("haptics: this browser does not vibrate (or not before the first touch); vibration only counts");
        g_saidNoVibration = true;
    }
    return;
#endif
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
