// The synthesiser's building blocks and the silent sink of the audio output: what a headless run
// counts and traces is what a device would have played.
#include "engine/core/log.h"
#include "engine/platform/audio.h"
#include "engine/platform/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace rr {
namespace {

// Largest absolute sample in [from, to). The end is clamped to the buffer, so the default reaches
// the last sample, and an empty range gives 0.
float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST(Synth, EveryWaveSoundsWithinBoundsAndDiesAway) {
    for (Wave w : {Wave::Sine, Wave::Square, Wave::Saw, Wave::Triangle, Wave::Noise}) {
        SynthVoice v;
        v.wave = w, v.freq = 300.0f, v.freqEnd = 900.0f, v.decay = 0.2f, v.gain = 3.0f; // over-driven
        v.lowpass = 4000.0f, v.highpass = 100.0f, v.vibratoHz = 5.0f, v.vibratoDepth = 0.05f;
        const std::vector<float> s = RenderSound({{v}}, 8000);
        SCOPED_TRACE(static_cast<int>(w));
        // The voice lasts its 0.2 s decay plus 4 ms, and one sample is added: 0.204 * 8000 = 1632,
        // so 1633 samples.
        ASSERT_EQ(s.size(), static_cast<size_t>(0.204f * 8000.0f) + 1);
        for (float x : s) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0f);
        EXPECT_GT(Peak(s), 0.2f);
        // At 8000 Hz the last 16 samples are the final 2 ms.
        EXPECT_LT(Peak(s, s.size() - 16), 0.01f); // the envelope reaches silence at its end
    }
}

TEST(Synth, VoicesStartLateAndNoiseRendersTheSameEveryTime) {
    SynthVoice late;
    late.wave = Wave::Noise, late.start = 0.5f, late.decay = 0.1f;
    const SoundRecipe r{{late}};
    // Length counts from time zero, so the late start is included: 0.5 + 0.1 + 0.004.
    EXPECT_FLOAT_EQ(r.Length(), 0.604f);
    const std::vector<float> a = RenderSound(r, 1000), b = RenderSound(r, 1000);
    // Exact equality: the noise may not depend on anything an earlier render left behind.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Peak(a, 0, 500), 0.0f); // silent until the voice starts
    EXPECT_GT(Peak(a, 500), 0.1f);
    EXPECT_TRUE(RenderSound(SoundRecipe{}, 44100).size() <= 1);
    EXPECT_TRUE(RenderSound(r, 0).empty());
}

// Audio is reached through static calls, so its switches and counts outlive a test; SetUp and
// TearDown both put them back.
class SilentSink : public testing::Test {
protected:
    void SetUp() override {
        Audio::Open(false);
        Audio::SetEnabled(true);
        Audio::ResetCount();
        Audio::Define("beep", {{SynthVoice{}}});
        // Installed after the sound is defined, so `lines` starts without anything logged by the
        // setup above. The lambda holds `this`, so it must be taken out before the fixture is
        // destroyed.
        previous = SetLogSink([this](LogLevel level, std::string_view text) {
            lines.push_back({level, std::string(text)});
        });
    }
    void TearDown() override {
        SetLogSink(previous);
        Audio::SetTrace(false);
        Audio::SetEnabled(true);
        Audio::ResetCount();
    }
    LogSink                                       previous;
    std::vector<std::pair<LogLevel, std::string>> lines;
};

TEST_F(SilentSink, CountsAndTracesEveryPlayWithItsVolumeAndPan) {
    Audio::SetTrace(true);
    Audio::Play("beep");
    Audio::Play("beep", 3.0f, -7.0f); // clamped
    Audio::Play("beep", 0.35f, 0.5f);
    EXPECT_FALSE(Audio::deviceOpen());
    ASSERT_EQ(Audio::playCount(), 3);
    // Entry 1 is the second play: 3.0 is held to 1 and -7.0 to -1, and the history keeps the
    // clamped values.
    EXPECT_FLOAT_EQ(Audio::history()[1].volume, 1.0f);
    EXPECT_FLOAT_EQ(Audio::history()[1].pan, -1.0f);
    ASSERT_EQ(lines.size(), 3u);
    // A play at the default volume and pan is traced by name alone; otherwise both are printed,
    // the pan with its sign.
    EXPECT_EQ(lines[0].second, "sound beep");
    EXPECT_EQ(lines[1].second, "sound beep (volume 1.00, pan -1.00)");
    EXPECT_EQ(lines[2].second, "sound beep (volume 0.35, pan +0.50)");
}

TEST_F(SilentSink, SoundOffPlaysNothingAndAnUnknownNameIsNamedOnce) {
    // Tracing is on, so an empty log shows that the disabled play was not even traced.
    Audio::SetTrace(true);
    Audio::SetEnabled(false);
    Audio::Play("beep");
    EXPECT_EQ(Audio::playCount(), 0);
    EXPECT_TRUE(lines.empty());
    Audio::SetEnabled(true);
    Audio::Play("no-such-sound");
    EXPECT_EQ(Audio::playCount(), 0);
    // The warning is the only line: the failed play is neither counted nor traced.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    EXPECT_EQ(lines[0].second, "audio: no sound named 'no-such-sound'");
}

} // namespace
} // namespace rr
