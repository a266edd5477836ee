/*
 * Renders a sound recipe into a buffer of mono samples. RenderSound sizes a zeroed buffer from the
 * recipe's length, AddVoice mixes each voice into it, and a last pass applies the recipe's gain
 * and the soft clip. Phase, noise and filter state are local to AddVoice, so no voice disturbs
 * another.
 */
#include "engine/platform/synth.h"

#include <algorithm>
#include <cmath>

namespace rr {

namespace {

constexpr float kTwoPi = 6.28318530718f;

float VoiceLength(const SynthVoice& v) { return v.start + v.attack + v.hold + v.decay; }

// Level of the envelope `t` seconds into the voice: linear attack, flat hold, then a curve that
// falls like an exponential but reaches exactly zero at the end of the decay.
float Envelope(const SynthVoice& v, float t) {
    if (t < 0.0f) return 0.0f;
    // With a zero attack this test fails for t >= 0, so the division is never by zero.
    if (t < v.attack) return t / v.attack;
    t -= v.attack;
    if (t < v.hold) return 1.0f;
    t -= v.hold;
    if (v.decay <= 0.0f || t >= v.decay) return 0.0f;
    const float k = 1.0f - t / v.decay;
    // Halfway through the decay k is 0.5 and the level 0.125.
    return k * k * k;
}

float Oscillator(Wave wave, float phase, float duty, uint32_t& noise) {
    switch (wave) {
    case Wave::Sine: return std::sin(kTwoPi * phase);
    case Wave::Square: return phase < duty ? 1.0f : -1.0f;
    case Wave::Saw: return 2.0f * phase - 1.0f;
    case Wave::Triangle: return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    case Wave::Noise:
        noise ^= noise << 13; // xorshift32
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Dividing by 2^31 maps the 32-bit state onto 0 to 2, then shifts it to -1 to 1.
        return static_cast<float>(noise) / 2147483648.0f - 1.0f;
    }
    return 0.0f;
}

// One-pole coefficient for a cut-off at `hz`.
float OnePole(float hz, int rate) { return 1.0f - std::exp(-kTwoPi * hz / static_cast<float>(rate)); }

void AddVoice(const SynthVoice& v, int rate, std::vector<float>& out) {
    const size_t first = static_cast<size_t>(std::max(0.0f, v.start) * static_cast<float>(rate));
    const size_t count = static_cast<size_t>((v.attack + v.hold + v.decay) * static_cast<float>(rate));
    // A coefficient of 1 makes the low-pass copy its input.
    const float  lp    = v.lowpass > 0.0f ? OnePole(v.lowpass, rate) : 1.0f;
    const float  hp    = v.highpass > 0.0f ? OnePole(v.highpass, rate) : 0.0f;
    const float  total = std::max(v.attack + v.hold + v.decay, 1e-6f);
    const float  ratio = v.freqEnd > 0.0f && v.freq > 0.0f ? v.freqEnd / v.freq : 1.0f;
    // Xorshift never leaves a zero state, so seed 0 becomes 1.
    uint32_t     noise = v.seed ? v.seed : 1u;
    float        phase = 0.0f, low = 0.0f, slow = 0.0f;
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const float t    = static_cast<float>(i) / static_cast<float>(rate);
        // From 440 to 880 Hz the ratio is 2, giving about 622 Hz halfway.
        float       freq = v.freq * std::pow(ratio, t / total);
        if (v.vibratoHz > 0.0f) freq *= 1.0f + v.vibratoDepth * std::sin(kTwoPi * v.vibratoHz * t);
        // Accumulating phase keeps the wave continuous while the pitch changes; the wrap below
        // keeps it within the single cycle Oscillator expects.
        phase += freq / static_cast<float>(rate);
        phase -= std::floor(phase);
        float s = Oscillator(v.wave, phase, v.duty, noise);
        low += lp * (s - low);
        s = low;
        if (hp > 0.0f) {
            // Slow follows the low frequencies; subtracting it leaves the high ones.
            slow += hp * (s - slow);
            s -= slow;
        }
        out[first + i] += s * Envelope(v, t) * v.gain;
    }
}

} // namespace

float SoundRecipe::Length() const {
    float end = 0.0f;
    for (const SynthVoice& v : voices) end = std::max(end, VoiceLength(v));
    return end;
}

std::vector<float> RenderSound(const SoundRecipe& recipe, int sampleRate) {
    if (sampleRate <= 0) return {};
    // The extra sample makes up for truncation.
    std::vector<float> out(static_cast<size_t>(recipe.Length() * static_cast<float>(sampleRate)) + 1, 0.0f);
    for (const SynthVoice& v : recipe.voices) AddVoice(v, sampleRate, out);
    for (float& s : out) s = std::tanh(s * recipe.gain); // soft clip: never beyond ±1
    return out;
}

} // namespace rr
