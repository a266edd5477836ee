// The audio output on a real mixer: SDL's dummy driver runs the mixing callback on its own audio
// thread as a sound card would, while the main thread plays, redefines, switches off and closes.
// (Runs under ThreadSanitizer with `make tsan`.)
#include "engine/platform/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace rr {
namespace {

SoundRecipe Beep(float freq) {
    SynthVoice v;
    v.freq = freq, v.decay = 0.05f;
    return {{v}};
}

TEST(AudioDevice, PlaysRedefinesSwitchesAndClosesWhileTheMixerRuns) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int i = 0; i < 20; ++i)
        Audio::Define("beep" + std::to_string(i), Beep(200.0f + 40.0f * static_cast<float>(i)));
    Audio::Define("loop", Beep(110.0f));
    ASSERT_TRUE(Audio::Open(true));
    EXPECT_TRUE(Audio::deviceOpen());
    Audio::ResetCount();
    Audio::PlayMusic("loop", 0.3f);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i)
            Audio::Play("beep" + std::to_string(i), 0.5f, i % 2 ? 0.7f : -0.7f); // more than 15 channels
        std::this_thread::sleep_for(std::chrono::milliseconds(30));              // the mixer reads the chunks meanwhile
        Audio::Define("beep3", Beep(900.0f + static_cast<float>(round)));        // a chunk freed while others play
        Audio::SetEnabled(false);
        Audio::Play("beep1");
        Audio::SetEnabled(true);
    }
    EXPECT_EQ(Audio::playCount(), 60);
    Audio::StopMusic();
    Audio::Close();
    EXPECT_FALSE(Audio::deviceOpen());
    // Open again after a close: the chunks render anew.
    ASSERT_TRUE(Audio::Open(true));
    Audio::Play("beep0");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Audio::Close();
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace rr
