// Animators, the animation step of the frame, state machines, clip events and curves.
#include "tests/support/scene_fixture.h"

#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "engine/anim/state_machine.h"
#include "engine/scene/scene.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

struct Hit {
    std::string what;
    uint64_t    frame;
};

struct AnimTest : SceneTest {
    void SetUp() override { AnimationSystem::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        AnimationSystem::Uninstall();
    }

    // A scene with one object "rig" carrying an animator driven by `controller`.
    Animator* MakeRig(std::shared_ptr<AnimatorController> controller, bool enabled = true) {
        Animator* a = nullptr;
        LoadScene([&](Scene& s) {
            a = s.CreateObject("rig")->AddComponent<Animator>();
            a->SetController(std::move(controller));
            a->SetEnabled(enabled);
        });
        return a;
    }
    // An event that notes its name and the frame it fired in.
    ClipEventFn Note(std::string what) {
        return [this, what] { hits.push_back({what, Time::frameCount()}); };
    }
    std::vector<uint64_t> FramesOf(const std::string& what) const {
        std::vector<uint64_t> out;
        for (auto& h : hits)
            if (h.what == what) out.push_back(h.frame);
        return out;
    }
    using Frames_ = std::vector<uint64_t>;

    std::vector<Hit> hits;
};

// Clip lengths and event times below sit between frame times (1/60 s apart), so float rounding
// never decides which frame something lands in.

TEST_F(AnimTest, ParametersReadFalseOrZeroUntilSetAndEachKindIsSeparate) {
    Animator a;
    EXPECT_FALSE(a.GetBool("Run_b"));
    EXPECT_EQ(a.GetFloat("BlendRun"), 0.0f);
    EXPECT_FALSE(a.GetTrigger("Kick"));
    EXPECT_FALSE(a.ConsumeTrigger("Kick"));

    a.SetBool("X", true);
    EXPECT_TRUE(a.GetBool("X"));
    EXPECT_EQ(a.GetFloat("X"), 0.0f);
    EXPECT_FALSE(a.GetTrigger("X"));
    a.SetFloat("X", 0.75f);
    a.SetTrigger("X");
    a.SetBool("X", false);
    EXPECT_FALSE(a.GetBool("X"));
    EXPECT_EQ(a.GetFloat("X"), 0.75f);
    EXPECT_TRUE(a.GetTrigger("X"));

    // Names are compared whole, not by prefix.
    a.SetBool("Run_b", true);
    EXPECT_FALSE(a.GetBool("Run"));
    EXPECT_FALSE(a.GetBool("Run_b2"));

    a.ResetTrigger("X");
    EXPECT_FALSE(a.GetTrigger("X"));
    a.ResetParameters();
    EXPECT_FALSE(a.GetBool("Run_b"));
    EXPECT_EQ(a.GetFloat("X"), 0.0f);
}

TEST_F(AnimTest, ATriggerStaysSetUntilAControllerConsumesItAndIsConsumedOnce) {
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Idle", 1.0f, true)
        .AddState("Kick", 0.31f, false)
        .AddAnyStateTransition("Kick", {When::Trigger("Kick")})
        .AddTransition("Kick", "Idle", {When::ClipEnd()})
        .AddEvent("Kick", 0.0f, Note("kick"));
    Animator* a = MakeRig(sm);

    // Nothing reads "Drop": it stays set.
    a->SetTrigger("Drop");
    Frames(5);
    EXPECT_TRUE(a->GetTrigger("Drop"));

    a->SetTrigger("Kick");
    Frame();
    EXPECT_TRUE(sm->IsInState(*a, "Kick"));
    EXPECT_FALSE(a->GetTrigger("Kick"));
    EXPECT_EQ(FramesOf("kick").size(), 1u);

    // Set again while kicking: the kick does not restart itself, so the trigger waits, and is
    // taken as soon as the kick is over: one more kick, not two.
    a->SetTrigger("Kick");
    Frames(10);
    EXPECT_TRUE(a->GetTrigger("Kick"));
    EXPECT_EQ(FramesOf("kick").size(), 1u);
    Frames(9); // the kick ends (19 frames) and goes back to Idle
    EXPECT_TRUE(sm->IsInState(*a, "Idle"));
    Frame();
    EXPECT_TRUE(sm->IsInState(*a, "Kick"));
    EXPECT_FALSE(a->GetTrigger("Kick"));
    Frames(60);
    EXPECT_EQ(FramesOf("kick").size(), 2u);

    a->SetTrigger("Drop");
    EXPECT_TRUE(a->ConsumeTrigger("Drop"));
    EXPECT_FALSE(a->ConsumeTrigger("Drop"));
}

TEST_F(AnimTest, StatesChangeOnBoolsTriggersFloatsAndClipEnds) {
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Idle", 1.0f, true)
        .AddState("Run", 0.6f, true)
        .AddState("Sprint", 0.4f, true)
        .AddState("Kick", 0.31f, false)
        .AddState("Spin", 0.21f, true)
        .AddTransition("Idle", "Run", {When::Bool("Run_b")})
        .AddTransition("Run", "Idle", {When::Bool("Run_b", false)})
        .AddTransition("Run", "Sprint", {When::FloatAbove("BlendRun", 0.5f)})
        .AddTransition("Sprint", "Run", {When::FloatBelow("BlendRun", 0.5f)})
        .AddTransition("Sprint", "Idle", {When::Bool("Run_b", false)})
        .AddAnyStateTransition("Kick", {When::Trigger("Kick")})
        .AddTransition("Kick", "Idle", {When::ClipEnd()})
        .AddTransition("Idle", "Spin", {When::Trigger("Spin")})
        .AddTransition("Spin", "Idle", {When::ClipEnd()});
    Animator* a = MakeRig(sm);

    struct Step {
        const char*                    what;
        std::function<void(Animator&)> act;
        int                            frames;
        const char*                    state;
    };
    auto       nothing = [](Animator&) {};
    const Step steps[] = {
        {"starts in the default state", nothing, 1, "Idle"},
        {"a bool leads on in the frame it is set", [](Animator& x) { x.SetBool("Run_b", true); }, 1, "Run"},
        {"a float above its threshold", [](Animator& x) { x.SetFloat("BlendRun", 0.8f); }, 1, "Sprint"},
        {"and back below it", [](Animator& x) { x.SetFloat("BlendRun", 0.2f); }, 1, "Run"},
        {"the bool cleared leads back", [](Animator& x) { x.SetBool("Run_b", false); }, 1, "Idle"},
        {"a parameter no transition reads", [](Animator& x) { x.SetBool("Backward_b", true); }, 3, "Idle"},
        {"a trigger from any state", [](Animator& x) { x.SetTrigger("Kick"); }, 1, "Kick"},
        {"a non-looping clip plays up to its end", nothing, 18, "Kick"},
        {"and leaves in the frame it reaches it", nothing, 1, "Idle"},
        {"a trigger on one state's transition", [](Animator& x) { x.SetTrigger("Spin"); }, 1, "Spin"},
        {"a looping clip runs its first cycle", nothing, 12, "Spin"},
        {"and its clip end is the end of that cycle", nothing, 1, "Idle"},
        {"a trigger with no way from here waits",
         [](Animator& x) {
             x.SetBool("Run_b", true);
             x.SetTrigger("Spin");
         },
         1, "Run"},
    };
    for (const Step& s : steps) {
        s.act(*a);
        Frames(s.frames);
        EXPECT_EQ(a->CurrentStateName(), s.state) << s.what;
    }
    EXPECT_TRUE(a->GetTrigger("Spin"));
}

// The animation step sits between the frame ticks and rendering: what an Update sets is posed
// before that same frame renders.
TEST_F(AnimTest, WhatAnUpdateSetsIsPosedBeforeThatFrameRenders) {
    struct Runner : Component {
        int  frames = 0;
        void Update() override {
            if (++frames == 3) GetComponent<Animator>()->SetBool("Run_b", true);
        }
    };
    struct RenderProbe : EngineSystem {
        Animator*                a = nullptr;
        std::vector<std::string> seen;
        void                     Render() override { seen.emplace_back(a->CurrentStateName()); }
    } probe;
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Idle", 1.0f, true).AddState("Run", 1.0f, true).AddTransition("Idle", "Run", {When::Bool("Run_b")});
    LoadScene([&](Scene& s) {
        SceneObject* o = s.CreateObject("runner");
        probe.a        = o->AddComponent<Animator>();
        probe.a->SetController(sm);
        o->AddComponent<Runner>();
    });
    FrameLoop::AddSystem(&probe);
    Frames(4);
    FrameLoop::RemoveSystem(&probe);
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"Idle", "Idle", "Run", "Run"}));
}

TEST_F(AnimTest, AStateMachineSharedByTwoAnimatorsKeepsTheirPlaybackApart) {
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Idle", 1.0f, true).AddState("Run", 1.0f, true).AddTransition("Idle", "Run", {When::Bool("Run_b")});
    Animator *a = nullptr, *b = nullptr;
    LoadScene([&](Scene& s) {
        a = s.CreateObject("player")->AddComponent<Animator>();
        b = s.CreateObject("enemy")->AddComponent<Animator>();
        a->SetController(sm);
        b->SetController(sm);
    });
    Frames(10);
    b->SetBool("Run_b", true);
    Frames(5);
    EXPECT_EQ(a->CurrentStateName(), "Idle");
    EXPECT_EQ(b->CurrentStateName(), "Run");
    EXPECT_NEAR(sm->StateTime(*a), 15.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(sm->StateTime(*b), 4.0f / 60.0f, 1e-4f); // entered at time 0 in the frame it was set
}

TEST_F(AnimTest, ClipEventsFireOncePerCrossingAtTheirTimeAndSoonerAtHigherSpeed) {
    struct Case {
        float    speed;
        uint64_t startFrame, midFrame, endFrame;
    };
    // Playback starts in frame 1 and advances by dt * speed every frame from then on.
    for (const Case& c : {Case{1.0f, 1, 31, 61}, Case{2.0f, 1, 16, 31}}) {
        hits.clear();
        auto sm = StateMachine::SingleClip("Pop", 1.01f, false, {});
        sm->AddEvent("Pop", 0.0f, Note("start"))
            .AddEvent("Pop", 0.505f, Note("mid"))
            .AddEvent("Pop", 1.01f, Note("end"));
        Animator* a = MakeRig(sm);
        a->speed    = c.speed;
        Frames(150);
        EXPECT_EQ(FramesOf("start"), Frames_{c.startFrame}) << "speed " << c.speed;
        EXPECT_EQ(FramesOf("mid"), Frames_{c.midFrame}) << "speed " << c.speed;
        EXPECT_EQ(FramesOf("end"), Frames_{c.endFrame}) << "speed " << c.speed;
        SceneManager::UnloadActive();
        FrameLoop::ResetTime();
    }
}

TEST_F(AnimTest, ALoopingClipFiresItsEventsOnEveryCycle) {
    auto sm = StateMachine::SingleClip("Bob", 0.505f, true, {});
    sm->AddEvent("Bob", 0.0f, Note("top")).AddEvent("Bob", 0.255f, Note("step"));
    MakeRig(sm);
    Frames(100); // 1.667 s: cycles start at 0, 0.505, 1.01, 1.515
    EXPECT_EQ(FramesOf("step"), (Frames_{16, 46, 76}));
    EXPECT_EQ(FramesOf("top"), (Frames_{1, 31, 61, 91}));
}

TEST_F(AnimTest, ADisabledAnimatorEvaluatesNothingAndPlaysFromTheStartWhenEnabled) {
    std::vector<float> sampled;
    auto               sm = StateMachine::SingleClip("End", 0.51f, false, [&](float t) { sampled.push_back(t); });
    sm->AddEvent("End", 0.255f, Note("mid")).AddEvent("End", 0.51f, Note("end"));
    Animator* a = MakeRig(sm, /*enabled=*/false);

    Frames(60);
    EXPECT_TRUE(sampled.empty());
    EXPECT_TRUE(hits.empty());

    a->SetEnabled(true); // frame 61 is its first
    Frame();
    ASSERT_EQ(sampled.size(), 1u);
    EXPECT_NEAR(sampled[0], 1.0f / 60.0f, 1e-5f);
    Frames(10);
    EXPECT_TRUE(FramesOf("mid").empty());

    // Switched off half-way: its time stands still and what it would have crossed stays unfired.
    a->SetEnabled(false);
    const size_t samples = sampled.size();
    Frames(60);
    EXPECT_EQ(sampled.size(), samples);
    EXPECT_TRUE(hits.empty());

    // On again (here through its object): from the start of the default state.
    a->gameObject()->SetActive(false);
    a->SetEnabled(true);
    Frames(5);
    EXPECT_EQ(sampled.size(), samples);
    a->gameObject()->SetActive(true); // frame 137 is the first of this run
    Frames(40);
    EXPECT_NEAR(sampled[samples], 1.0f / 60.0f, 1e-5f);
    EXPECT_EQ(FramesOf("mid"), Frames_{137 + 15});
    EXPECT_EQ(FramesOf("end"), Frames_{137 + 30});
}

TEST_F(AnimTest, SpeedZeroFreezesTheClipAndItGoesOnFromWhereItStood) {
    auto sm = StateMachine::SingleClip("Loop", 1.0f, true, {});
    sm->AddEvent("Loop", 0.505f, Note("mid"));
    Animator* a = MakeRig(sm);
    Frames(20);
    a->speed       = 0.0f;
    const float at = sm->StateTime(*a);
    Frames(60);
    EXPECT_EQ(sm->StateTime(*a), at);
    EXPECT_TRUE(hits.empty());
    a->speed = -1.0f; // plays forward only: a negative speed stands still too
    Frames(5);
    EXPECT_EQ(sm->StateTime(*a), at);
    a->speed = 1.0f;
    Frame();
    EXPECT_NEAR(sm->StateTime(*a), at + 1.0f / 60.0f, 1e-5f);
    Frames(10); // 31 frames of play in all
    EXPECT_EQ(FramesOf("mid").size(), 1u);
}

// The message pop of a HUD: shown by activating the label and enabling its animator; the clip
// hides it with an event at its end that disables the animator and deactivates the label.
TEST_F(AnimTest, AClipEndEventCanSwitchOffItsOwnAnimatorAndObjectAndItPlaysAgainWhenShown) {
    Vec3  scale{0.0f};
    Curve pop({{0.0f, 0.0f}, {0.2f, 1.2f}, {0.51f, 1.0f}});
    auto  sm = StateMachine::SingleClip("Pop", 0.51f, false, [&](Animator& x, float t, float) {
        x.transform()->SetLocalScale(Vec3(pop.Evaluate(t)));
        scale = x.transform()->localScale();
    });
    sm->AddEvent("Pop", 0.51f, [&](Animator& x) {
        hits.push_back({"hide", Time::frameCount()});
        x.SetEnabled(false);
        x.gameObject()->SetActive(false);
    });
    Animator* a = MakeRig(sm);
    Frames(60);
    EXPECT_EQ(FramesOf("hide"), Frames_{31});
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(scale.x, 1.0f); // posed at its end before it went

    a->gameObject()->SetActive(true); // shown again in frame 61
    a->SetEnabled(true);
    Frame();
    EXPECT_LT(scale.x, 0.2f);
    Frames(60);
    EXPECT_EQ(FramesOf("hide"), (Frames_{31, 91}));
}

TEST_F(AnimTest, ACrossFadeHandsThePoseOverFromTheOldClipToTheNew) {
    struct Sample {
        std::string state;
        float       weight;
    };
    std::vector<std::vector<Sample>> frames(1);
    auto                             pose = [&](const char* name, float x) {
        return [&frames, name, x](Animator& a, float, float w) {
            frames.back().push_back({name, w});
            Transform* body = a.Child("Body");
            body->SetLocalPosition(Blend(body->localPosition(), Vec3(x, 0, 0), w));
        };
    };
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Idle", 1.0f, true, pose("Idle", 0.0f))
        .AddState("Run", 1.0f, true, pose("Run", 1.0f))
        .AddTransition("Idle", "Run", {When::Bool("Run_b")}, 0.09f); // 5.4 frames
    Animator* a = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* rig = s.CreateObject("rig");
        s.CreateObject("Body", s.CreateObject("Hips", rig->transform())->transform());
        a = rig->AddComponent<Animator>();
        a->SetController(sm);
    });
    Transform* body = scene().Find("Body")->transform();
    EXPECT_EQ(a->Child("Body"), body);
    EXPECT_EQ(a->Child("Tail"), nullptr);
    Frames(3);
    a->SetBool("Run_b", true);
    frames.assign(1, {});
    for (int i = 0; i < 10; ++i) {
        Frame();
        frames.emplace_back();
        if (i == 2) {
            EXPECT_GT(body->localPosition().x, 0.0f);
            EXPECT_LT(body->localPosition().x, 1.0f);
        }
    }
    // The frame of the switch still shows Idle; then Idle at full weight under Run's rising weight
    // for the six frames the fade takes (the last at weight 1); then Run alone.
    ASSERT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[0][0].state, "Idle");
    float last = 0.0f;
    for (int f = 1; f <= 6; ++f) {
        ASSERT_EQ(frames[f].size(), 2u) << f;
        EXPECT_EQ(frames[f][0].state, "Idle");
        EXPECT_EQ(frames[f][0].weight, 1.0f);
        EXPECT_EQ(frames[f][1].state, "Run");
        EXPECT_GT(frames[f][1].weight, last);
        last = frames[f][1].weight;
    }
    EXPECT_NEAR(last, 1.0f, 1e-5f);
    for (int f = 7; f < 10; ++f) {
        ASSERT_EQ(frames[f].size(), 1u) << f;
        EXPECT_EQ(frames[f][0].state, "Run");
        EXPECT_EQ(frames[f][0].weight, 1.0f);
    }
    EXPECT_FLOAT_EQ(body->localPosition().x, 1.0f);
}

// The bones a controller poses by index: bound by name under the animator when first asked, looked
// for again while missing or once gone; a bone's turn is the rotation of its angles, made again when
// they change.
TEST_F(AnimTest, BonesAreBoundByNameAndFoundAgainWhenMadeOrMadeAgain) {
    Animator*    animator = nullptr;
    SceneObject* root     = nullptr;
    LoadScene([&](Scene& s) {
        root     = s.CreateObject("rig");
        animator = root->AddComponent<Animator>();
        s.CreateObject("Arm", s.CreateObject("Body", root->transform())->transform());
    });
    constexpr const char* kNames[] = {"Arm", "Leg"};
    animator->SetBones(kNames);
    ASSERT_EQ(animator->boneCount(), 2u);
    ASSERT_NE(animator->Bone(0), nullptr);
    EXPECT_EQ(animator->Bone(0)->gameObject()->name(), "Arm");
    EXPECT_EQ(animator->Bone(1), nullptr); // not made yet

    SceneObject* leg = scene().CreateObject("Leg", root->transform());
    EXPECT_EQ(animator->Bone(1), leg->transform());
    Destroy(leg);
    Frame();
    EXPECT_EQ(animator->Bone(1), nullptr);
    SceneObject* again = scene().CreateObject("Leg", root->transform());
    EXPECT_EQ(animator->Bone(1), again->transform());

    for (Vec3 euler : {Vec3(10, 0, 0), Vec3(10, 0, 0), Vec3(0, 20, -5), Vec3(-0.0f, 0, 0)}) {
        SCOPED_TRACE(euler.y);
        const Quat q = animator->BoneTurn(0, euler);
        const Quat e = QuatFromEuler(euler);
        EXPECT_EQ(std::memcmp(&q, &e, sizeof(Quat)), 0);
    }
}

TEST(AnimCurve, InterpolatesBetweenKeysAndHoldsItsEnds) {
    const Curve linear({{1.0f, 10.0f}, {0.0f, 0.0f}, {2.0f, 10.0f}}); // keys out of order on purpose
    const Curve smooth({{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}}, CurveMode::Smooth);
    struct Case {
        const Curve* curve;
        float        t, value;
    };
    const Case cases[] = {
        {&linear, -1.0f, 0.0f}, {&linear, 0.5f, 5.0f}, {&linear, 1.0f, 10.0f}, {&linear, 1.5f, 10.0f},
        {&linear, 9.0f, 10.0f}, {&smooth, 0.0f, 0.0f}, {&smooth, 1.0f, 10.0f}, {&smooth, 2.0f, 0.0f},
        {&smooth, 0.5f, 5.0f}, // flat at both ends of the segment: symmetric
        {&smooth, 3.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve->Evaluate(c.t), c.value, 1e-4f)
            << (c.curve == &linear ? "linear" : "smooth") << " t=" << c.t;
    // Smooth eases out of a key instead of starting at full slope.
    EXPECT_LT(smooth.Evaluate(0.1f), linear.Evaluate(0.1f));
    EXPECT_EQ(Curve().Evaluate(1.0f), 0.0f);

    // A smooth curve keeps its slope through an inner key.
    const Curve ramp({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}}, CurveMode::Smooth);
    const float h = 1e-3f;
    EXPECT_NEAR((ramp.Evaluate(1.0f + h) - ramp.Evaluate(1.0f - h)) / (2 * h), 1.0f, 1e-2f);
    const Curve3 path({{0.0f, Vec3(0.0f)}, {2.0f, Vec3(2.0f, 4.0f, 0.0f)}});
    EXPECT_NEAR(path.Evaluate(1.0f).y, 2.0f, 1e-5f);
}

} // namespace
} // namespace rr::test
