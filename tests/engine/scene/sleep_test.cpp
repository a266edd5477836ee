// Components that sleep while enabled: off the tick lists until woken, and otherwise untouched (still
// enabled, still started at their time); a wake counts in the pass as a switch does, and the steps
// at the head of the Update pass can wake what is to tick in that very frame.
#include "tests/support/scene_fixture.h"

#include "engine/scene/scene.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

// Notes each hook it is called for, with the frame.
struct Sleeper : Component {
    std::vector<std::string>* calls = nullptr;
    int                       frame = 0;
    void                      Note(const char* hook) { calls->push_back(std::string(hook) + std::to_string(frame)); }
    void                      Start() override { Note("Start"); }
    void                      Update() override { Note("Update"); }
    void                      FixedUpdate() override { Note("FixedUpdate"); }
    void                      OnGUI() override { Note("OnGUI"); }
};
struct Waker : Component {
    std::function<void()> act;
    void                  Update() override { act(); }
};

using SleepTest = SceneTest;

// Each case: what is done to the sleeper before each of five frames (frame 0 is the first, with its
// Start), and the hooks called in each.
TEST_F(SleepTest, ASleepingComponentMissesOnlyItsTicks) {
    struct Case {
        const char*                              what;
        std::function<void(Sleeper&, int frame)> before;
        std::vector<std::string>                 calls;
    };
    // 1/60 s frames with a 0.02 s physics step: physics ticks in frames 1, 2 and 4 (none in frame 0).
    const Case cases[] = {
        {"asleep from the start: Start still runs, nothing ticks",
         [](Sleeper& s, int f) {
             if (f == 0) s.Sleep();
         },
         {"Start0"}},
        {"asleep in frame 2, woken for frame 4",
         [](Sleeper& s, int f) {
             if (f == 2) s.Sleep();
             if (f == 4) s.WakeUp();
         },
         {"Start0", "Update0", "OnGUI0", "FixedUpdate1", "Update1", "OnGUI1", "FixedUpdate4", "Update4", "OnGUI4"}},
        {"disabled and enabled again while asleep: still asleep",
         [](Sleeper& s, int f) {
             if (f == 1) s.Sleep();
             if (f == 2) s.SetEnabled(false);
             if (f == 3) s.SetEnabled(true);
         },
         {"Start0", "Update0", "OnGUI0"}},
        {"woken while disabled: ticks once enabled",
         [](Sleeper& s, int f) {
             if (f == 1) s.Sleep(), s.SetEnabled(false);
             if (f == 2) s.WakeUp();
             if (f == 4) s.SetEnabled(true);
         },
         {"Start0", "Update0", "OnGUI0", "FixedUpdate4", "Update4", "OnGUI4"}},
        {"its object switched off and on while asleep: still asleep",
         [](Sleeper& s, int f) {
             if (f == 1) s.Sleep(), s.gameObject()->SetActive(false);
             if (f == 2) s.gameObject()->SetActive(true);
         },
         {"Start0", "Update0", "OnGUI0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls;
        Sleeper*                 sleeper = nullptr;
        FrameLoop::ResetTime();
        LoadScene([&](Scene& s) {
            sleeper        = s.CreateObject("sleeper")->AddComponent<Sleeper>();
            sleeper->calls = &calls;
        });
        for (int f = 0; f < 5; ++f) {
            sleeper->frame = f;
            c.before(*sleeper, f);
            EXPECT_EQ(sleeper->isActiveAndEnabled(), sleeper->enabled() && sleeper->gameObject()->activeInHierarchy())
                << "frame " << f;
            Frame();
        }
        EXPECT_EQ(calls, c.calls);
        SceneManager::UnloadActive();
    }
}

// Woken by another component in its Update (frame 2): called in that pass when it comes after the
// waker, from the next frame on when before it; woken by a step at the head of the pass: at once.
TEST_F(SleepTest, AWakeCountsFromWhereThePassStands) {
    struct Case {
        const char*      what;
        bool             byStep;
        bool             wakerFirst;
        std::vector<int> updates;
    };
    const Case cases[] = {
        {"woken from before it", false, true, {2, 3}},
        {"woken from after it", false, false, {3}},
        {"woken by a step at the head of the pass", true, false, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls;
        Sleeper*                 sleeper = nullptr;
        Waker*                   waker   = nullptr;
        Scene*                   scene   = nullptr;
        LoadScene([&](Scene& s) {
            scene          = &s;
            auto makeWaker = [&] { waker = s.CreateObject("waker")->AddComponent<Waker>(); };
            if (c.wakerFirst) makeWaker();
            sleeper        = s.CreateObject("sleeper")->AddComponent<Sleeper>();
            sleeper->calls = &calls;
            if (!c.wakerFirst) makeWaker();
        });
        waker->act = [&] {
            if (!c.byStep && sleeper->frame == 2) sleeper->WakeUp();
        };
        scene->BeforeUpdates([&] {
            if (c.byStep && sleeper->frame == 2) sleeper->WakeUp();
        });
        sleeper->Sleep();
        for (int f = 0; f < 4; ++f) {
            sleeper->frame = f;
            Frame();
        }
        std::vector<int> updates;
        for (const std::string& call : calls)
            if (call.rfind("Update", 0) == 0) updates.push_back(std::stoi(call.substr(6)));
        EXPECT_EQ(updates, c.updates);
        SceneManager::UnloadActive();
    }
}

} // namespace
} // namespace rr::test
