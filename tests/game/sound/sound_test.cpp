// The game's sounds and the sound map: every named sound renders to something audible and sane,
// and a level played by the bot sounds its events in the order a player meets them; the player's
// two switches silence the sound and the vibration.
#include "tests/support/level_harness.h"

#include "engine/core/random.h"
#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "engine/ui/widgets.h"
#include "game/sound/sound_bank.h"
#include "game/sound/sound_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace rr::test {
namespace {

TEST(SoundBank, EverySoundRendersAudibleFiniteAndBounded) {
    const auto sounds = GameSounds();
    ASSERT_GE(sounds.size(), 30u);
    for (const auto& [name, recipe] : sounds) {
        SCOPED_TRACE(name);
        const std::vector<float> s      = RenderSound(recipe, Audio::kSampleRate);
        double                   energy = 0.0;
        float                    peak   = 0.0f;
        for (float x : s) {
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
            energy += static_cast<double>(x) * x;
        }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.05f);
        EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 0.005); // not a click in silence
        // Effects are short; only the music loop is long.
        EXPECT_LT(recipe.Length(), name == sound::kMusic ? 20.0f : 1.5f);
    }
}

class SoundMapTest : public LevelSceneTest {
protected:
    void SetUp() override {
        LevelSceneTest::SetUp();
        Audio::Open(false);
        Audio::SetTrace(true);
        SoundMap::Install();
        Audio::ResetCount();
    }
    void TearDown() override {
        SoundMap::Uninstall();
        Audio::SetTrace(false);
        Audio::SetEnabled(true);
        Haptics::SetEnabled(true);
        LevelSceneTest::TearDown();
    }
    // Loads the first shipped level and lets the bot play it through to its result screen.
    void Play() {
        Random::Seed(1);
        LevelIssues issues;
        auto        levels = LoadBuildLevels(BuildFilePath(), issues);
        ASSERT_TRUE(levels && !levels->empty());
        Load(levels->front());
        Audio::ResetCount();
        PlayWithBot(240.0);
        // The finish stage's own end, as the finish set ends it: the level is won.
        RunWhile([] { return true; }, 1.0);
        model()->SetIsWin(true);
        Send(MessageService::stopGame);
        RunWhile([] { return true; }, 2.0);
        // On to the leaderboard, which counts the level's coins in.
        SceneObject* next = scene().Find("b_ButtonNext", true);
        ASSERT_TRUE(next && next->GetComponent<Button>());
        next->GetComponent<Button>()->Click();
        RunWhile([] { return true; }, 8.0);
    }
    std::vector<std::string> Played() const {
        std::vector<std::string> names;
        for (const PlayedSound& p : Audio::history()) names.push_back(p.name);
        return names;
    }
    // Index of the first `name` at or after `from`; -1 when it never played.
    int First(const std::string& name, int from = 0) const {
        const auto names = Played();
        auto       it    = std::find(names.begin() + std::min<size_t>(from, names.size()), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }
};

TEST_F(SoundMapTest, ALevelSoundsItsEventsInOrder) {
    Play();
    EXPECT_FALSE(log.Contains("no sound named")) << "the map plays a name the bank does not have";
    // The bot charges each wall exactly: it hears its presses, the charge rising, the release and
    // the GREAT break of each material, the coins out and in, the finish and the result.
    const int click = First("click"), press = First("press", click), charge = First("charge_1", press),
              release = First("release", charge), glass = First("break_glass", release), great = First("great", glass),
              coinOut = First("coin_pickup", glass), coinIn = First("coin_arrive", coinOut),
              wood = First("break_wood", glass), finish = First("finish", wood);
    for (int at : {click, press, charge, release, glass, great, coinOut, coinIn, wood, finish}) EXPECT_GE(at, 0);
    const int win = First("win", finish);
    EXPECT_GE(win, 0);
    EXPECT_EQ(First("lose"), -1);
    EXPECT_GE(First("count_tick", First("click", win)), 0);
    // The rival's breaks are heard too, quieter and from its side.
    const auto rival = std::find_if(Audio::history().begin(), Audio::history().end(), [](const PlayedSound& p) {
        return p.name.rfind("break_", 0) == 0 && p.volume < 1.0f;
    });
    ASSERT_NE(rival, Audio::history().end());
    EXPECT_NE(rival->pan, 0.0f);
    EXPECT_TRUE(log.Contains("sound break_glass"));
    // The break rumbles; the exact (GREAT) ones at full strength.
    EXPECT_GE(Haptics::callCount(), 3);
    EXPECT_FLOAT_EQ(Haptics::lastStrength(), 1.0f);
}

TEST_F(SoundMapTest, TheSwitchesSilenceSoundAndVibrationAndAreRemembered) {
    SoundMap::SetSoundOn(false);
    SoundMap::SetVibrationOn(false);
    Play();
    EXPECT_EQ(Audio::playCount(), 0);
    EXPECT_FALSE(log.Contains("sound "));
    EXPECT_EQ(Haptics::callCount(), 0);
    EXPECT_EQ(SettingsStore::GetInt(SoundMap::kSoundOnKey, -1), 0);
    EXPECT_EQ(SettingsStore::GetInt(SoundMap::kVibrationOnKey, -1), 0);
    EXPECT_FALSE(SoundMap::soundOn());
    // A new run reads them back; switched on again, the next level sounds.
    SoundMap::Install();
    EXPECT_FALSE(Audio::enabled());
    EXPECT_FALSE(Haptics::enabled());
    SoundMap::SetSoundOn(true);
    SoundMap::SetVibrationOn(true);
    Play();
    EXPECT_GT(Audio::playCount(), 10);
    EXPECT_GT(Haptics::callCount(), 0);
}

// The start screen's two switches show the stored state and a tap switches and stores it.
TEST_F(SoundMapTest, TheStartScreenSwitchesShowAndChangeTheStoredState) {
    SoundMap::SetVibrationOn(false);
    Load(Spec(ValidLevel()));
    struct Case {
        const char* object;
        const char* before;
        const char* after;
        bool (*stored)();
    };
    for (const Case& c : {Case{"t_Sound", "SOUND ON", "SOUND OFF", &SoundMap::soundOn},
                          Case{"t_Vibration", "VIBRATION OFF", "VIBRATION ON", &SoundMap::vibrationOn}}) {
        SCOPED_TRACE(c.object);
        SceneObject* sw = scene().Find(c.object, true);
        ASSERT_TRUE(sw && sw->GetComponent<Toggle>());
        Text* caption = sw->transform()->GetChild(0)->gameObject()->GetComponent<Text>();
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text(), c.before);
        const bool was = c.stored();
        sw->GetComponent<Toggle>()->OnPointerClick({});
        EXPECT_EQ(caption->text(), c.after);
        EXPECT_NE(c.stored(), was);
    }
    EXPECT_FALSE(Audio::enabled());
    EXPECT_TRUE(Haptics::enabled());
}

} // namespace
} // namespace rr::test
