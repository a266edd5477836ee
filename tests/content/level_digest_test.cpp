// Every level of the shipped build (content/build.json), played by the benchmarks' bot
// (bench/race_bot.h: start, tap, charge each wall to its hit points) at a fixed 1/60 s frame with
// a fixed seed for a fixed stretch of game time, is summed up in one digest: every frame, every
// object of the scene in hierarchy order with its name, active flag and local transform, each
// component's enabled flag, rigid bodies' velocities, rect transforms' layout values, graphics'
// colours and texts' strings. The table holds the digests the game gives today.
//
// A change of the engine's insides (a cache, a list, a file cut in two) must leave every digest as
// it is: the game plays bit for bit the same. A change that means to change what the game does
// updates the table in the same commit and says why. The debris of broken walls is part of it:
// Bullet steps the same bodies in the same order to the same bits run after run (and the Debug
// build under the sanitizers, `make sanitize`, plays to the same digests).
#include "bench/race_bot.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>

namespace rr {
namespace {

// FNV-1a over the bytes of what is fed in.
class Digest {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) m_hash = (m_hash ^ p[i]) * 0x100000001b3ull;
    }
    template <class T> void Value(const T& v) { Bytes(&v, sizeof v); }
    void                    String(const std::string& s) {
                           Value(s.size());
                           Bytes(s.data(), s.size());
    }
    uint64_t value() const { return m_hash; }

private:
    uint64_t m_hash = 0xcbf29ce484222325ull;
};

void Feed(Digest& d, const SceneObject& obj) {
    d.String(obj.name());
    d.Value(obj.activeSelf());
    d.Value(obj.layer());
    const Transform* t = obj.transform();
    d.Value(t->localPosition());
    d.Value(t->localRotation());
    d.Value(t->localScale());
    for (const auto& c : obj.components()) {
        d.Value(c->enabled());
        if (const auto* body = dynamic_cast<const Rigidbody*>(c.get())) {
            d.Value(body->velocity());
            d.Value(body->angularVelocity());
        } else if (const auto* rect = dynamic_cast<const RectTransform*>(c.get())) {
            d.Value(rect->anchorMin());
            d.Value(rect->anchorMax());
            d.Value(rect->pivot());
            d.Value(rect->anchoredPosition());
            d.Value(rect->sizeDelta());
        } else if (const auto* graphic = dynamic_cast<const Graphic*>(c.get())) {
            d.Value(graphic->color());
            if (const auto* text = dynamic_cast<const Text*>(graphic)) d.String(text->text());
        }
    }
    for (const Transform* child : t->children()) Feed(d, *child->gameObject());
}

void Feed(Digest& d) {
    d.Value(Time::frameCount());
    Scene* scene = SceneManager::activeScene();
    if (!scene) return;
    d.Value(scene->objectCount());
    for (const SceneObject* root : scene->RootObjects()) Feed(d, *root);
}

uint64_t PlayLevel(int sceneIndex, double seconds, bool* finished) {
    bench::SilenceLog();
    bench::LevelSession session(sceneIndex);
    Digest              d;
    while (Time::timeAsDouble() < seconds) {
        session.Step();
        Feed(d);
    }
    *finished = session.finishedRace();
    return d.value();
}

struct LevelDigest {
    int      sceneIndex;
    double   seconds; // of game time: the bot's finish line (19.3 s on level 1) and four more
    uint64_t digest;
};
void PrintTo(const LevelDigest& d, std::ostream* os) {
    *os << "level " << d.sceneIndex + 1 << " for " << d.seconds << " s";
}

// Recorded from main (commit 70cf405) with the game as it plays today; again when the level
// scenes gained the win and lose panels (hidden objects: the race itself plays as before); again
// when the level object gained its GA reporter (one more component's enabled flag per frame); again
// when the win panel gained its fill label and the list its narrower rows (hidden objects); again
// when the level object lost its LevelInfo, which nothing read (one component's enabled flag fewer
// per frame: the digests with LevelInfo skipped before its removal are these); again
// when the finish sets (fire hose, shooting range) and the HUD's finish clock got their objects; again
// when every break of the player's got its camera jolt (the camera rig moves; the race does not);
// again when the start screen gained its sound and vibration switches (objects of the start panel); again
// when the canvas gained the level's title card (its objects, shown from startGame for about 2.5 s); again
// when the panels were kept to the safe area (a SafeArea on every panel and backdrop, the start
// screen's shade under one object, its tagline 18 units lower); again when the build grew to twelve
// levels tuned by their measured odds (docs/levels.md): new levels 6, 7, 9 and 12, the old 6, 7 and 8
// moved to 10, 8 and 11, the opponents of levels 2 to 5, 8, 10 and 11 retuned, levels 3, 10 and 12
// ending in the shooting range, level 11's first wall Brick for Rock; again for the screen's polish:
// the HUD's rating low on the screen, unlit stars grey, the tap hint below the start line, the
// start screen's stars from the save, the pause panel, the labels of grouped walls lowered, wall
// debris kept in its lane and rock debris in rock chunks (the pieces tumble differently; they are
// on their own layer, which the runners never meet: the bot reaches every finish line as before),
// the shooting range's aim mark; again when a button's drop shadow moved under the button, so that
// switching the button off takes its shadow too; again when a wall piece's middle was kept within
// 1.4 of its wall's x (from 1.8), so its edge stays on its own road; again when the player's runner
// got its charge gauge (its objects), the opening flight its eased 3 to 3.9 s (the race starts 2 to
// 3 s sooner) and the follow view its lean while charging (the camera moves; the race does not).
constexpr LevelDigest kDigests[] = {
    {0, 24.0, 0xdeccf519a4a1234cull}, {1, 32.0, 0x4937af0fe85355c8ull},  {2, 39.0, 0x93b3a4b56aa943a6ull},
    {3, 42.0, 0x72e8a797e89c95b1ull}, {4, 54.0, 0x99f048f91108d812ull},  {5, 57.0, 0xb3e4e384c08ddd59ull},
    {6, 51.0, 0xa8ddc19b8e0b3da3ull}, {7, 63.0, 0xcebe17716ef8ad22ull},  {8, 63.0, 0x7271abba6f22d689ull},
    {9, 56.0, 0x4ed5e67400318143ull}, {10, 78.0, 0x2f05febb49ccb5abull}, {11, 80.0, 0xdf9b498d9e88cd02ull},
};

class LevelDigestTest : public testing::TestWithParam<LevelDigest> {};

TEST_P(LevelDigestTest, PlaysBitForBitAsRecorded) {
    const LevelDigest expected = GetParam();
    bool              finished = false;
    const uint64_t    digest   = PlayLevel(expected.sceneIndex, expected.seconds, &finished);
    EXPECT_TRUE(finished) << "the bot did not reach the finish line of level " << expected.sceneIndex + 1;
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", digest);
    EXPECT_EQ(digest, expected.digest) << "level " << expected.sceneIndex + 1 << " now plays to " << text;
}

// The same run twice in one process gives the same digest: what a level leaves behind (pools,
// process statics, the generator) does not leak into the next.
TEST(LevelDigest, RepeatsWithinOneProcess) {
    bool finished = false;
    EXPECT_EQ(PlayLevel(2, 39.0, &finished), PlayLevel(2, 39.0, &finished));
}

INSTANTIATE_TEST_SUITE_P(Build, LevelDigestTest, testing::ValuesIn(kDigests),
                         [](const testing::TestParamInfo<LevelDigest>& info) {
                             return "Level" + std::to_string(info.param.sceneIndex + 1);
                         });

} // namespace
} // namespace rr
