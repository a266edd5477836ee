#pragma once
// SoundMap: what sounds when. It listens to the hub (the race's and the screens' messages and
// FeelEvents), to the button clicks and, once a frame, to a few values of the model (the player's
// charge, the coins counted in, the finish bonus), and plays the game's named sounds (sound_bank.h).
// The rival's hits sound quieter and to the side it is on. The music loops from the first level on.
//
// The player's two switches live in the settings store: "SoundOn" and "VibrationOn" (int, 1 on,
// 0 off, default on when absent).
#include "engine/rx/subscription.h"

#include <string_view>

namespace rr {

class SoundMap {
public:
    static constexpr std::string_view kSoundOnKey     = "SoundOn";
    static constexpr std::string_view kVibrationOnKey = "VibrationOn";

    // Defines the sounds, reads the two switches, subscribes and starts the music. Installing
    // again re-reads the switches only.
    static void Install();
    static void Uninstall();
    static bool installed() { return s_installed; }

    static bool soundOn();
    static bool vibrationOn();
    // Switch and remember (the store is flushed with the next Flush).
    static void SetSoundOn(bool on);
    static void SetVibrationOn(bool on);

private:
    static void        OnFrame();
    static inline bool s_installed = false;
};

} // namespace rr
