// Timed routines: when each kind of wait resumes, and who ends them.
#include "tests/support/scene_fixture.h"

#include "engine/scene/scene.h"

namespace rr::test {
namespace {

using RoutineTest = SceneTest;

// Starts coroutines that note their progress in logs, counters or frame lists owned by the test,
// then steps the scene frame by frame and checks what was noted and when. The notes are reached
// through pointers passed as parameters, which the coroutine's own state keeps across a
// suspension. Most starts are global; one test starts a routine on a component to show that it
// ends with its owner.
Routine WaitThenNote(float seconds, std::vector<uint64_t>* frames) {
    co_await WaitForSeconds{seconds};
    frames->push_back(Time::frameCount());
}

TEST_F(RoutineTest, TimedWaitsResumeAtTheFirstFrameAtOrAfterTheirTime) {
    struct Case {
        float    seconds;
        uint64_t frame; // frames counted from the start frame
    };
    // Frames are 1/60 s apart, so 0.02 s falls between frame 1 (0.0167) and frame 2 (0.0333) and
    // resumes at 2. A wait of 0.1 s is due exactly at frame 6 and must not slip to 7 through
    // rounding; a wait of zero still takes a frame.
    for (Case c : {Case{0.01f, 1}, Case{0.0f, 1}, Case{1.0f / 60.0f, 1}, Case{0.02f, 2}, Case{0.1f, 6}, Case{0.5f, 30},
                   Case{1.0f, 60}}) {
        // The noted frame count is compared with no start value taken off, so the count has to
        // begin afresh for every case.
        LoadScene(nullptr);
        std::vector<uint64_t> frames;
        Routines::StartGlobal(WaitThenNote(c.seconds, &frames));
        Frames(70);
        ASSERT_EQ(frames.size(), 1u) << c.seconds;
        EXPECT_EQ(frames[0], c.frame) << "wait of " << c.seconds << " s";
        TearDown();
    }
}

TEST_F(RoutineTest, AStartedRoutineRunsItsFirstStepAtOnce) {
    LoadScene(nullptr);
    std::vector<std::string> log;
    auto                     r = [](std::vector<std::string>* l) -> Routine {
        l->push_back("first");
        co_await NextFrame{};
        l->push_back("second");
    };
    Routines::StartGlobal(r(&log));
    // Checked before any frame has run: the part up to the first co_await belongs to the start
    // call.
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    Frame();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(RoutineTest, PhysicsTickWaitsResumeAfterThePhysicsTickAndFrameWaitsAfterUpdate) {
    std::vector<std::string> log;
    struct Ticker : Component {
        std::vector<std::string>* log;
        explicit Ticker(std::vector<std::string>* l) : log(l) {}
        void FixedUpdate() override { log->push_back("fixed"); }
        void Update() override { log->push_back("update"); }
    };
    LoadScene([&](Scene& s) { s.CreateObject("t")->AddComponent<Ticker>(&log); });
    Frame(); // starts the ticker
    auto r = [](std::vector<std::string>* l) -> Routine {
        co_await NextPhysicsTick{};
        l->push_back("after-physics");
        co_await NextFrame{};
        l->push_back("after-frame");
    };
    Routines::StartGlobal(r(&log));
    // Drops the lines of the ticker's starting frame, so that the searches below find the first
    // physics tick after the routine began.
    log.clear();
    // At 60 per second with a 0.02 s step some frames have no physics tick: run until one had.
    while (std::find(log.begin(), log.end(), "after-frame") == log.end()) Frame();
    auto at = [&](const char* s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    EXPECT_EQ(at("after-physics"), at("fixed") + 1);
    EXPECT_GT(at("after-frame"), at("after-physics"));
    EXPECT_EQ(log.back(), "after-frame");
    EXPECT_EQ(log[log.size() - 2], "update");
}

TEST_F(RoutineTest, WaitWhileAndChainingAndWaitingForSeveral) {
    LoadScene(nullptr);
    bool                     gate = true;
    std::vector<std::string> log;
    auto                     step = [](std::vector<std::string>* l, const char* name, float s) -> Routine {
        co_await WaitForSeconds{s};
        l->push_back(name);
    };
    // The wait's condition reads gate through this closure after the routine has suspended, so the
    // closure must stay alive as a named local until the routine ends.
    auto main = [&](std::vector<std::string>* l) -> Routine {
        co_await WaitWhile{[&] { return gate; }};
        l->push_back("gate open");
        co_await step(l, "one", 0.1f);
        co_await step(l, "two", 0.1f);
        // Both steps run side by side: the second argument finishes first, at 0.1 s, and the
        // routine goes on only after the slower one at 0.3 s.
        co_await WhenAll(step(l, "slow", 0.3f), step(l, "fast", 0.1f));
        l->push_back("all done");
    };
    Routines::StartGlobal(main(&log));
    Frames(5);
    EXPECT_TRUE(log.empty());
    gate = false;
    // The waits add up to 0.1 + 0.1 + 0.3 = 0.5 s, about 30 frames, so 60 leave a margin.
    Frames(60);
    EXPECT_EQ(log, (std::vector<std::string>{"gate open", "one", "two", "fast", "slow", "all done"}));
    EXPECT_EQ(Routines::RunningCount(), 0u);
}

TEST_F(RoutineTest, RoutinesOnADestroyedComponentStopAndGlobalOnesRunOn) {
    SceneObject* obj = nullptr;
    LoadScene([&](Scene& s) { obj = s.CreateObject("owner"); });
    struct Owner : Component {};
    Owner* owner = obj->AddComponent<Owner>();
    int    owned = 0, global = 0;
    auto   count = [](int* n) -> Routine {
        for (;;) {
            ++*n;
            co_await NextFrame{};
        }
    };
    owner->StartRoutine(count(&owned));
    auto globalRun = [](int* n, Ref<Owner> o) -> Routine {
        for (int i = 0; i < 10; ++i) {
            co_await NextFrame{};
            if (!o) ++*n; // the owner is gone; this routine carries on and sees it
        }
    };
    Routines::StartGlobal(globalRun(&global, owner));
    Frame();
    Destroy(obj);
    Frame();
    // Read after the frame in which the object goes, since the routine may still take a step
    // during it.
    const int ownedAtDestroy = owned;
    Frames(10);
    EXPECT_EQ(owned, ownedAtDestroy);
    EXPECT_GT(global, 0);
}

TEST_F(RoutineTest, ARoutineMayStopItself) {
    LoadScene(nullptr);
    RoutineHandle handle;
    int           after = 0;
    auto          r     = [](RoutineHandle* h, int* a) -> Routine {
        // The first step runs inside StartGlobal, before handle is assigned; this wait makes sure
        // that Stop is called on the finished handle.
        co_await NextFrame{};
        h->Stop();
        // Stop returns into the running step, which goes on to this suspension and is never
        // resumed from it, so the counter stays 0.
        co_await NextFrame{};
        ++*a;
    };
    handle = Routines::StartGlobal(r(&handle, &after));
    Frames(5);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(after, 0);
}

} // namespace
} // namespace rr::test
