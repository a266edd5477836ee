/*
 * Builds the game's sound effects and its music loop from synthesised voices and registers them by
 * name with the audio system. Small helpers fill in single voices, Hit and Break shape them from a
 * material's row, and GameSounds gathers the finished recipes as name and recipe pairs for
 * DefineGameSounds to hand over. Wall sounds take their names from the same table that
 * sound::MaterialName reads, so a name built from its result with the prefix hit_ or break_
 * matches a registered sound.
 */
#include "game/sound/sound_bank.h"

#include "engine/platform/audio.h"

#include <cmath>

namespace rr {

namespace {

// The base of the other voice helpers; fields not set here keep SynthVoice's defaults. A later
// start staggers voices within one sound.
SynthVoice Tone(Wave w, float f, float decay, float gain, float start = 0.0f) {
    SynthVoice v;
    v.wave = w, v.freq = f, v.decay = decay, v.gain = gain, v.start = start;
    return v;
}
SynthVoice Sweep(Wave w, float f, float to, float decay, float gain, float start = 0.0f) {
    SynthVoice v = Tone(w, f, decay, gain, start);
    v.freqEnd    = to;
    return v;
}
// The seed picks the noise pattern; sounds that layer several noises pass different seeds so the
// layers do not repeat one another.
SynthVoice Noise(float decay, float gain, float lowpass, float highpass = 0.0f, float start = 0.0f, uint32_t seed = 7) {
    SynthVoice v = Tone(Wave::Noise, 1.0f, decay, gain, start);
    v.lowpass = lowpass, v.highpass = highpass, v.seed = seed;
    return v;
}
SoundRecipe Of(std::vector<SynthVoice> voices, float gain = 1.0f) { return SoundRecipe{std::move(voices), gain}; }

// Equal temperament: 12 semitones double the frequency, so Note(0) is 440 Hz, Note(12) is 880 Hz
// and Note(-9) is about 261.6 Hz.
float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

// A thud, a body and a crack for each material, weakest (glass) to heaviest (rock).
struct MaterialVoice {
    const char* name;
    float       body;   // Hz of the knock
    float       bright; // low-pass of the noise
    float       ring;   // glass rings, the others hardly
};
// The row's position is the wall type: 0 is glass and 4 is rock. Moving a row gives walls another
// material's sounds, and renaming one changes the registered sound names too.
constexpr MaterialVoice kMaterials[] = {
    {"glass", 1800.0f, 9000.0f, 0.35f}, {"wood", 220.0f, 2500.0f, 0.0f}, {"block", 150.0f, 1800.0f, 0.0f},
    {"brick", 120.0f, 1400.0f, 0.0f},   {"rock", 80.0f, 900.0f, 0.0f},
};

SoundRecipe Hit(const MaterialVoice& m) {
    // The knock drops in pitch onto the body frequency: glass falls from 2880 to 1800 Hz, rock
    // from 128 to 80 Hz.
    std::vector<SynthVoice> v{Sweep(Wave::Sine, m.body * 1.6f, m.body, 0.12f, 0.7f), Noise(0.06f, 0.5f, m.bright)};
    // A ring of 0 adds no voice at all rather than a silent one.
    if (m.ring > 0.0f) v.push_back(Tone(Wave::Sine, 3100.0f, 0.3f, m.ring));
    return Of(v);
}

SoundRecipe Break(const MaterialVoice& m) {
    // A wider and longer fall than a hit's: brick goes from 240 down to 72 Hz. The second noise is
    // duller and starts 0.08 s late, after the burst.
    std::vector<SynthVoice> v{Sweep(Wave::Sine, m.body * 2.0f, m.body * 0.6f, 0.25f, 0.8f),
                              Noise(0.45f, 0.7f, m.bright, 80.0f),
                              Noise(0.3f, 0.35f, m.bright * 0.5f, 0.0f, 0.08f, 11)}; // the pieces landing
    // Six rings climb from 2400 to 4500 Hz, their starts spread from 0 to 0.15 s.
    if (m.ring > 0.0f)                                                               // glass: a shower of little rings
        for (int i = 0; i < 6; ++i)
            v.push_back(Tone(Wave::Sine, 2400.0f + 420.0f * static_cast<float>(i), 0.18f, 0.12f,
                             0.03f * static_cast<float>(i)));
    return Of(v);
}

// A light loop of four bars at 120 bpm (8 s): a bass on the beat, a plucked arpeggio on the eighths.
SoundRecipe Music() {
    constexpr float         beat     = 0.5f;
    // Semitones from A4, as Note expects: -21 is the C at about 130.8 Hz.
    const int               roots[4] = {-21, -17, -14, -19}; // four major chords, round and round
    // Offsets from the root: the root itself, major third, fifth and octave.
    const int               arp[4]   = {0, 4, 7, 12};
    std::vector<SynthVoice> v;
    for (int bar = 0; bar < 4; ++bar) { // the chords and the arpeggio both come round after four bars
        const int   root = roots[bar % 4];
        // Each bar lasts four beats, or 2 s, so bar 2 starts at 4 s.
        const float t0   = static_cast<float>(bar) * 4.0f * beat;
        for (int b = 0; b < 4; ++b) {
            SynthVoice bass =
                Tone(Wave::Triangle, Note(root - 12), beat * 0.9f, 0.35f, t0 + beat * static_cast<float>(b));
            bass.lowpass = 600.0f;
            v.push_back(bass);
        }
        for (int e = 0; e < 8; ++e) {
            // Adding the bar number starts the pattern one note later in each bar: bar 0 plays 0,
            // 4, 7, 12 and bar 1 plays 4, 7, 12, 0. Notes are half a beat apart, so the last one
            // of the loop starts at 7.75 s.
            SynthVoice pluck = Tone(Wave::Square, Note(root + 12 + arp[(e + bar) % 4]), 0.22f, 0.07f,
                                    t0 + 0.5f * beat * static_cast<float>(e));
            pluck.lowpass    = 2500.0f;
            pluck.duty       = 0.3f;
            v.push_back(pluck);
        }
        // The two hats fall on the second and fourth beats, 0.5 and 1.5 s into the bar.
        v.push_back(Noise(0.04f, 0.12f, 9000.0f, 4000.0f, t0 + beat, 3)); // a soft hat on the off-beats
        v.push_back(Noise(0.04f, 0.12f, 9000.0f, 4000.0f, t0 + 3.0f * beat, 5));
    }
    return Of(v, 0.9f);
}

} // namespace

std::string_view sound::MaterialName(int wallType) {
    // Any type outside the table, such as -1 or 5, falls back to glass, so the result always names
    // a material that has sounds.
    if (wallType < 0 || wallType >= static_cast<int>(std::size(kMaterials))) return kMaterials[0].name;
    return kMaterials[wallType].name;
}

std::vector<std::pair<std::string, SoundRecipe>> GameSounds() {
    std::vector<std::pair<std::string, SoundRecipe>> s;
    s.emplace_back("press", Of({Tone(Wave::Sine, 660.0f, 0.05f, 0.5f), Noise(0.015f, 0.2f, 4000.0f)}));
    // Three semitones per step: step 1 is Note(-6), about 311 Hz, and step 5 is Note(6), an octave
    // higher. The full-charge sound carries on upwards from there with Note(10) and Note(15).
    for (int step = 1; step <= 5; ++step) // the charge rising: a step higher for each damage step
        s.emplace_back("charge_" + std::to_string(step), Of({Tone(Wave::Triangle, Note(-9 + 3 * step), 0.09f, 0.45f)}));
    s.emplace_back("charge_full",
                   Of({Tone(Wave::Square, Note(10), 0.12f, 0.25f), Tone(Wave::Square, Note(15), 0.2f, 0.25f, 0.07f)}));
    s.emplace_back("release", Of({Sweep(Wave::Saw, 300.0f, 1200.0f, 0.18f, 0.3f), Noise(0.2f, 0.3f, 3000.0f, 600.0f)}));
    // A row added to the table gets its hit and break sounds here without further changes.
    for (const MaterialVoice& m : kMaterials) {
        s.emplace_back(std::string("hit_") + m.name, Hit(m));
        s.emplace_back(std::string("break_") + m.name, Break(m));
    }
    s.emplace_back("coin_pickup",
                   Of({Tone(Wave::Square, Note(27), 0.05f, 0.2f), Tone(Wave::Square, Note(32), 0.15f, 0.2f, 0.05f)}));
    s.emplace_back("coin_arrive",
                   Of({Tone(Wave::Sine, Note(31), 0.08f, 0.35f), Tone(Wave::Sine, Note(38), 0.12f, 0.2f, 0.02f)}));
    s.emplace_back("too_weak", Of({Sweep(Wave::Sine, 240.0f, 90.0f, 0.3f, 0.8f),
                                   Sweep(Wave::Triangle, 480.0f, 200.0f, 0.15f, 0.2f, 0.12f)}));
    {
        // Three notes of a major chord, each starting 0.12 s after the one before and overlapping
        // it; they share one vibrato, so they waver alike.
        SynthVoice a = Tone(Wave::Sine, Note(24), 0.25f, 0.25f), b = Tone(Wave::Sine, Note(28), 0.25f, 0.25f, 0.12f),
                   c = Tone(Wave::Sine, Note(31), 0.35f, 0.25f, 0.24f);
        a.vibratoHz = b.vibratoHz = c.vibratoHz = 9.0f;
        a.vibratoDepth = b.vibratoDepth = c.vibratoDepth = 0.02f;
        s.emplace_back("stun", Of({a, b, c}));
    }
    // Three events in a row: a burst at once, a falling tone at 0.1 s and a duller second burst at
    // 0.28 s.
    s.emplace_back("too_strong", Of({Noise(0.12f, 0.5f, 1200.0f), Sweep(Wave::Sine, 160.0f, 70.0f, 0.2f, 0.6f, 0.1f),
                                     Noise(0.1f, 0.4f, 800.0f, 0.0f, 0.28f, 9)}));
    s.emplace_back(
        "great", Of({Tone(Wave::Triangle, Note(12), 0.15f, 0.3f), Tone(Wave::Triangle, Note(19), 0.25f, 0.3f, 0.06f)}));
    s.emplace_back("finish",
                   Of({Tone(Wave::Square, Note(3), 0.15f, 0.2f), Tone(Wave::Square, Note(7), 0.15f, 0.2f, 0.12f),
                       Tone(Wave::Square, Note(10), 0.35f, 0.2f, 0.24f), Noise(0.5f, 0.2f, 8000.0f, 3000.0f, 0.24f)}));
    {
        SynthVoice jet = Noise(0.35f, 0.6f, 2500.0f, 300.0f);
        // The Noise helper sets neither attack nor hold, so the sustained part of the jet is
        // shaped here.
        jet.attack = 0.03f, jet.hold = 0.2f;
        s.emplace_back("hose", Of({jet}));
    }
    s.emplace_back("fire_out",
                   Of({Noise(0.6f, 0.6f, 5000.0f, 1500.0f), Sweep(Wave::Sine, 900.0f, 300.0f, 0.4f, 0.2f)}));
    s.emplace_back("shot", Of({Noise(0.08f, 0.9f, 6000.0f), Sweep(Wave::Sine, 200.0f, 50.0f, 0.15f, 0.8f)}));
    s.emplace_back("target_down",
                   Of({Tone(Wave::Sine, 900.0f, 0.2f, 0.4f), Sweep(Wave::Sine, 180.0f, 90.0f, 0.25f, 0.5f, 0.05f)}));
    // A rising major arpeggio with starts 0.14 s apart; the long top note sounds together with the
    // fifth below it.
    s.emplace_back(
        "win", Of({Tone(Wave::Square, Note(3), 0.18f, 0.2f), Tone(Wave::Square, Note(7), 0.18f, 0.2f, 0.14f),
                   Tone(Wave::Square, Note(10), 0.18f, 0.2f, 0.28f), Tone(Wave::Triangle, Note(15), 0.7f, 0.35f, 0.42f),
                   Tone(Wave::Triangle, Note(10), 0.7f, 0.2f, 0.42f)}));
    // The counterpart of the win sound: each note is lower than the last, and the final one slides
    // down two more semitones.
    s.emplace_back("lose",
                   Of({Tone(Wave::Triangle, Note(0), 0.3f, 0.35f), Tone(Wave::Triangle, Note(-2), 0.3f, 0.35f, 0.25f),
                       Sweep(Wave::Triangle, Note(-5), Note(-7), 0.8f, 0.35f, 0.5f)}));
    s.emplace_back("click", Of({Tone(Wave::Sine, 1200.0f, 0.03f, 0.4f), Noise(0.01f, 0.2f, 6000.0f)}));
    s.emplace_back("count_tick", Of({Tone(Wave::Square, Note(36), 0.025f, 0.12f)}));
    // Registered under the shared constant, so code that plays the music by it cannot drift from
    // the name used here.
    s.emplace_back(std::string(sound::kMusic), Music());
    return s;
}

void DefineGameSounds() {
    // The temporary list lives until the loop ends, so each recipe can be moved out of it instead
    // of copied.
    for (auto& [name, recipe] : GameSounds()) Audio::Define(name, std::move(recipe));
}

} // namespace rr
