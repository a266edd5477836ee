#pragma once
// Sound output: named sounds from the synthesiser (synth.h), played at a volume and pan, and one
// looping music track. The game defines what each name sounds like and when it plays; this only
// plays.
//
// - Open(true) opens the sound device through SDL_mixer; when there is none (a test display, a
//   machine without sound) one log line says so and the game runs silently. Open(false) is the
//   silent sink of headless runs: every play is counted and traced, nothing is heard.
// - A sound is rendered the first time it plays (or at Preload), never again: start-up pays
//   nothing for sounds a run does not use.
// - With tracing on, every sound played writes one log line "sound NAME" (the log's time prefix
//   gives the game time); a play while sound is off is neither heard, counted nor traced.
// - The device mixes on SDL's audio thread; everything here is called from the main thread.
#include "engine/platform/synth.h"

#include <string>
#include <string_view>
#include <vector>

namespace rr {

struct PlayedSound {
    std::string name;
    float       volume = 1.0f;
    float       pan    = 0.0f; // -1 left .. 1 right
};

class Audio {
public:
    static constexpr int kSampleRate = 44100;

    // Returns true when a sound device is open. Opening again closes first.
    static bool Open(bool device);
    static void Close();
    static bool deviceOpen();

    // The recipe for `name` (replaces an earlier one; its rendering is dropped).
    static void                     Define(std::string_view name, SoundRecipe recipe);
    static bool                     Has(std::string_view name);
    static std::vector<std::string> Names();
    // Renders every defined sound now (for measuring; play renders lazily).
    static void Preload();

    // Plays `name` once; volume 0 .. 1, pan -1 .. 1 (clamped). An unknown name writes one warning.
    static void Play(std::string_view name, float volume = 1.0f, float pan = 0.0f);
    // Loops `name` as the music (replacing the music playing); StopMusic ends it.
    static void               PlayMusic(std::string_view name, float volume = 0.5f);
    static void               StopMusic();
    static const std::string& music() { return s_music; }

    // Sound on or off (off halts what plays; the music resumes when switched on again).
    static void SetEnabled(bool on);
    static bool enabled() { return s_enabled; }
    static void SetTrace(bool on) { s_trace = on; }

    // What played since the last ResetCount (the last 4096 plays are kept).
    static int                             playCount() { return s_calls; }
    static const std::vector<PlayedSound>& history() { return s_history; }
    static void                            ResetCount();

private:
    static inline bool                     s_enabled = true, s_trace = false;
    static inline int                      s_calls = 0;
    static inline std::vector<PlayedSound> s_history;
    static inline std::string              s_music;
};

} // namespace rr
