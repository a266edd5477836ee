#pragma once
// A small hand-written synthesiser: every sound of the game is rendered from a recipe at run time,
// so the build ships no sound files. A recipe is a handful of voices; each voice is one oscillator
// (sine, square, saw, triangle or white noise) with an exponential pitch sweep and a little vibrato,
// an attack-hold-decay envelope, and a one-pole low-pass and high-pass filter. The voices are summed,
// scaled by the recipe's gain and softly clipped, so a result always lies within -1 .. 1.
#include <cstdint>
#include <vector>

namespace rr {

enum class Wave : uint8_t { Sine, Square, Saw, Triangle, Noise };

struct SynthVoice {
    Wave     wave         = Wave::Sine;
    float    freq         = 440.0f; // Hz at the start
    float    freqEnd      = 0.0f;   // Hz at the end (0: no sweep)
    float    start        = 0.0f;   // s after the sound's start
    float    attack       = 0.004f; // s to full level
    float    hold         = 0.0f;   // s at full level
    float    decay        = 0.15f;  // s from full level to silence (exponential-looking curve)
    float    gain         = 0.5f;
    float    lowpass      = 0.0f; // cut-off in Hz (0: off)
    float    highpass     = 0.0f; // cut-off in Hz (0: off)
    float    duty         = 0.5f; // pulse width of Square
    float    vibratoHz    = 0.0f;
    float    vibratoDepth = 0.0f; // fraction of the pitch
    uint32_t seed         = 1;    // of Noise, so a sound renders the same every time
};

struct SoundRecipe {
    std::vector<SynthVoice> voices;
    float                   gain = 1.0f;

    // Seconds until the last voice has died away.
    float Length() const;
};

// Renders the recipe as mono samples at `sampleRate` (an empty recipe renders nothing).
std::vector<float> RenderSound(const SoundRecipe& recipe, int sampleRate);

} // namespace rr
