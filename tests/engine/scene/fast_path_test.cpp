// The engine's short cuts for frame cost must not change what a frame does: passes that only visit
// components declaring their hook, GetComponent's per-class answers, the layout pass that hands
// each element its parent's rectangle, and bodies at rest that fall asleep.
#include "tests/support/scene_fixture.h"
#include "tests/support/ui_fixture.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

// ---- Scene passes ----------------------------------------------------------------------------------
struct Journal {
    std::vector<std::string> lines;
};

// Declares every hook and notes each call.
struct Noisy : Component {
    explicit Noisy(Journal* j) : journal(j) {}
    Journal* journal;
    void     Note(const char* hook) { journal->lines.push_back(gameObject()->name() + "." + hook); }
    void     Start() override { Note("Start"); }
    void     Update() override { Note("Update"); }
    void     FixedUpdate() override { Note("FixedUpdate"); }
    void     OnGUI() override { Note("OnGUI"); }
};
struct InheritsAll : Noisy {
    using Noisy::Noisy;
};
struct OnlyFixed : Component {
    explicit OnlyFixed(Journal* j) : journal(j) {}
    Journal* journal;
    void     FixedUpdate() override { journal->lines.push_back(gameObject()->name() + ".FixedUpdate"); }
};
// An overload beside the hook: the type cannot tell, so the hook is called.
struct Overloaded : Component {
    explicit Overloaded(Journal* j) : journal(j) {}
    Journal* journal;
    void     Update() override { journal->lines.push_back(gameObject()->name() + ".Update"); }
    void     Update(int) {}
};
struct Silent : Component {};

using ScenePassTest = SceneTest;

TEST_F(ScenePassTest, EachPassCallsTheHooksAClassDeclaresOrInheritsInCreationOrder) {
    Journal j;
    LoadScene([&](Scene& s) {
        s.CreateObject("a")->AddComponent<Noisy>(&j);
        s.CreateObject("quiet")->AddComponent<Silent>();
        s.CreateObject("b")->AddComponent<InheritsAll>(&j);
        s.CreateObject("c")->AddComponent<OnlyFixed>(&j);
        s.CreateObject("d")->AddComponent<Overloaded>(&j);
    });
    // 0.02 s physics step at 60 frames a second: the second frame has the first tick.
    Frames(2);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "d.Update", "a.OnGUI",
                                                 "b.OnGUI", "a.FixedUpdate", "b.FixedUpdate", "c.FixedUpdate",
                                                 "a.Update", "b.Update", "d.Update", "a.OnGUI", "b.OnGUI"}));
}

// Adds a Noisy component to another object in its first Update, and destroys one in its second.
struct Spawner : Component {
    Journal*     journal = nullptr;
    SceneObject* victim  = nullptr;
    int          frames  = 0;
    void         Update() override {
        ++frames;
        if (frames == 1) scene()->CreateObject("late")->AddComponent<Noisy>(journal);
        if (frames == 2) Destroy(victim);
    }
    Scene* scene() const { return gameObject()->scene(); }
};

TEST_F(ScenePassTest, ComponentsMadeOrDestroyedDuringAFrameJoinAndLeaveThePasses) {
    Journal j;
    LoadScene([&](Scene& s) {
        auto* spawner    = s.CreateObject("spawner")->AddComponent<Spawner>();
        spawner->journal = &j;
        SceneObject* v   = s.CreateObject("victim");
        v->AddComponent<Noisy>(&j);
        v->AddComponent<Silent>();
        spawner->victim = v;
        s.CreateObject("after")->AddComponent<InheritsAll>(&j);
    });
    Frame(); // "late" is made; it starts in the next frame
    Frame(); // the victim goes at the end of this one
    Frame();
    auto count = [&](const std::string& line) { return std::count(j.lines.begin(), j.lines.end(), line); };
    EXPECT_EQ(count("victim.Update"), 2);
    EXPECT_EQ(count("after.Update"), 3);
    EXPECT_EQ(count("late.Start"), 1);
    EXPECT_EQ(count("late.Update"), 2);
    const auto lateStart = std::find(j.lines.begin(), j.lines.end(), "late.Start");
    const auto lateFirst = std::find(j.lines.begin(), j.lines.end(), "late.Update");
    EXPECT_LT(lateStart, lateFirst);
    EXPECT_EQ(j.lines.back(), "late.OnGUI");
}

// A pass walks only what ticked when it was last looked at; a hook that switches another
// component off or back on during the pass must still count as it did when every component was
// looked at in turn: one later in the list is skipped or called in the same pass, one earlier is
// not called again.
struct Switcher : Component {
    std::function<void(int)> atFrame;
    int                      frame = 0;
    void                     Update() override { atFrame(++frame); }
};
struct FrameNoter : Component {
    std::vector<int>* frames = nullptr;
    int               frame  = 0;
    void              Update() override { frames->push_back(frame); }
};

TEST_F(ScenePassTest, ASwitchDuringAPassCountsForWhatComesLaterInIt) {
    struct Case {
        const char*      what;
        bool             byEnabled;     // the enabled flag, else the object's active flag
        bool             switcherFirst; // the switcher comes before the target in the pass
        std::vector<int> frames;        // frames in which the target's Update ran
    };
    // Off in frame 2's pass, back on in frame 4's.
    const Case cases[] = {
        {"active flag, switched from before", false, true, {1, 4, 5}},
        {"active flag, switched from after", false, false, {1, 2, 5}},
        {"enabled flag, switched from before", true, true, {1, 4, 5}},
        {"enabled flag, switched from after", true, false, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> frames;
        FrameNoter*      target   = nullptr;
        Switcher*        switcher = nullptr;
        LoadScene([&](Scene& s) {
            auto makeSwitcher = [&] { switcher = s.CreateObject("switcher")->AddComponent<Switcher>(); };
            if (c.switcherFirst) makeSwitcher();
            target         = s.CreateObject("target")->AddComponent<FrameNoter>();
            target->frames = &frames;
            if (!c.switcherFirst) makeSwitcher();
        });
        switcher->atFrame = [&](int f) {
            target->frame = f;
            if (f != 2 && f != 4) return;
            if (c.byEnabled) target->SetEnabled(f == 4);
            else target->gameObject()->SetActive(f == 4);
        };
        for (int f = 1; f <= 5; ++f) {
            target->frame = f; // for the frames in which the switcher comes after it
            Frame();
        }
        EXPECT_EQ(frames, c.frames);
        SceneManager::UnloadActive();
    }
}

// The tick lists: a component leaves when its object or a parent goes off, when it is disabled or
// re-parented under an inactive object, and comes back in its place of creation order, so the order
// of a pass never depends on the order things were switched back on.
TEST_F(ScenePassTest, ComponentsSwitchedOffAndBackOnTickInCreationOrder) {
    std::vector<std::string> order;
    struct Named : Component {
        std::vector<std::string>* order = nullptr;
        void                      Update() override { order->push_back(gameObject()->name()); }
    };
    SceneObject *parent = nullptr, *child = nullptr, *last = nullptr, *shelf = nullptr;
    Named*       middle = nullptr;
    LoadScene([&](Scene& s) {
        parent = s.CreateObject("parent");
        child  = s.CreateObject("child", parent->transform());
        middle = s.CreateObject("middle")->AddComponent<Named>();
        last   = s.CreateObject("last");
        shelf  = s.CreateObject("shelf");
        shelf->SetActive(false);
        for (SceneObject* o : {parent, child, last}) o->AddComponent<Named>()->order = &order;
        middle->order = &order;
    });
    const std::vector<std::string> all = {"middle", "parent", "child", "last"};
    struct Step {
        const char*              what;
        std::function<void()>    change;
        std::vector<std::string> ticks;
    };
    const Step steps[] = {
        {"as made", [] {}, all},
        {"parent off", [&] { parent->SetActive(false); }, {"middle", "last"}},
        {"last off, middle disabled", [&] { last->SetActive(false), middle->SetEnabled(false); }, {}},
        {"last, then parent, then middle back",
         [&] { last->SetActive(true), parent->SetActive(true), middle->SetEnabled(true); }, all},
        {"child onto the inactive shelf",
         [&] { child->transform()->SetParent(shelf->transform()); },
         {"middle", "parent", "last"}},
        {"the shelf on", [&] { shelf->SetActive(true); }, all},
        {"child back, parent destroyed",
         [&] { child->transform()->SetParent(parent->transform()), Destroy(parent->GetComponent<Named>()); },
         {"middle", "child", "last"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        Frame(); // a destroy takes effect at its end
        order.clear();
        Frame();
        EXPECT_EQ(order, st.ticks);
    }
}

// ---- GetComponent ----------------------------------------------------------------------------------------
struct Shape : Component {};
struct Round : Shape {};
struct Named { // an interface beside Component
    virtual ~Named()                  = default;
    virtual std::string Label() const = 0;
};
struct Tagged : Component, Named {
    std::string Label() const override { return "tagged"; }
};

TEST_F(ScenePassTest, GetComponentFindsBasesAndInterfacesAndSkipsOtherClassesEveryTime) {
    SceneObject *a = nullptr, *b = nullptr;
    LoadScene([&](Scene& s) {
        a = s.CreateObject("a");
        a->AddComponent<Silent>();
        a->AddComponent<Round>();
        a->AddComponent<Tagged>();
        b = s.CreateObject("b");
        b->AddComponent<Shape>();
        b->AddComponent<Silent>();
    });
    for (int round = 0; round < 2; ++round) { // the second time the answers are the remembered ones
        SCOPED_TRACE(round);
        EXPECT_EQ(a->GetComponent<Shape>(), a->GetComponent<Round>());
        ASSERT_NE(a->GetComponent<Named>(), nullptr);
        EXPECT_EQ(a->GetComponent<Named>()->Label(), "tagged");
        EXPECT_EQ(dynamic_cast<Component*>(a->GetComponent<Named>()), a->GetComponent<Tagged>());
        EXPECT_NE(b->GetComponent<Shape>(), nullptr);
        EXPECT_EQ(b->GetComponent<Round>(), nullptr);
        EXPECT_EQ(b->GetComponent<Named>(), nullptr);
        EXPECT_EQ(a->GetComponents<Component>().size(), 3u);
        EXPECT_EQ(a->GetComponents<Shape>().size(), 1u);
    }
}

// ---- Answers kept until the shape of the scene changes --------------------------------------------------
// activeInHierarchy and a collider's attached body are remembered; every change of a flag, a parent
// or a component must be seen at once. Each step changes one thing and reads everything again
// (having read it before, so a kept answer that should have gone shows).
struct ShapeCacheTest : SceneTest {
    void SetUp() override { PhysicsWorld::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        PhysicsWorld::Uninstall();
    }
};

TEST_F(ShapeCacheTest, KeptAnswersFollowActiveFlagsParentsAndComponents) {
    SceneObject *root = nullptr, *mid = nullptr, *leaf = nullptr, *off = nullptr;
    BoxCollider* box      = nullptr;
    Rigidbody*   rootBody = nullptr;
    LoadScene([&](Scene& s) {
        root = s.CreateObject("root");
        mid  = s.CreateObject("mid", root->transform());
        leaf = s.CreateObject("leaf", mid->transform());
        box  = leaf->AddComponent<BoxCollider>();
        off  = s.CreateObject("off");
        off->SetActive(false);
    });
    Rigidbody* midBody = nullptr;
    struct Step {
        const char*           what;
        std::function<void()> change;
        bool                  leafActive;
        Rigidbody**           attached; // nullptr: none
    };
    const Step steps[] = {
        {"as made", [] {}, true, nullptr},
        {"parent off", [&] { mid->SetActive(false); }, false, nullptr},
        {"parent on", [&] { mid->SetActive(true); }, true, nullptr},
        {"root off", [&] { root->SetActive(false); }, false, nullptr},
        {"root on", [&] { root->SetActive(true); }, true, nullptr},
        {"under an inactive object", [&] { leaf->transform()->SetParent(off->transform()); }, false, nullptr},
        {"back under mid", [&] { leaf->transform()->SetParent(mid->transform()); }, true, nullptr},
        {"a body on the root", [&] { rootBody = root->AddComponent<Rigidbody>(); }, true, &rootBody},
        {"a nearer body", [&] { midBody = mid->AddComponent<Rigidbody>(); }, true, &midBody},
        {"the nearer body destroyed",
         [&] {
             Destroy(midBody);
             Frame();
         },
         true, &rootBody},
        {"out from under the body", [&] { leaf->transform()->SetParent(nullptr); }, true, nullptr},
        {"its own flag off", [&] { leaf->SetActive(false); }, false, nullptr},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(leaf->activeInHierarchy(), st.leafActive);
            EXPECT_EQ(box->isActiveAndEnabled(), st.leafActive);
            EXPECT_EQ(box->attachedRigidbody(), st.attached ? *st.attached : nullptr);
        }
    }
}

// A transform's world position, rotation and scale are kept until it or a parent changes: each change
// anywhere up the chain must show at once (read before the change, so a kept answer shows).
TEST_F(ShapeCacheTest, KeptWorldPosesFollowEveryChangeUpTheChain) {
    SceneObject *top = nullptr, *mid = nullptr, *leaf = nullptr, *other = nullptr;
    LoadScene([&](Scene& s) {
        top = s.CreateObject("top");
        top->transform()->SetPosition(Vec3(1, 2, 3));
        mid = s.CreateObject("mid", top->transform());
        mid->transform()->SetLocalPosition(Vec3(0, 1, 0));
        leaf = s.CreateObject("leaf", mid->transform());
        leaf->transform()->SetLocalPosition(Vec3(0, 0, 2));
        other = s.CreateObject("other");
        other->transform()->SetPosition(Vec3(-5, 0, 0));
    });
    struct Step {
        const char*           what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as made", [] {}},
        {"top moved", [&] { top->transform()->SetPosition(Vec3(4, 0, 0)); }},
        {"top turned", [&] { top->transform()->SetEulerAngles(Vec3(0, 90, 0)); }},
        {"mid turned", [&] { mid->transform()->SetLocalEulerAngles(Vec3(30, 0, 0)); }},
        {"mid scaled", [&] { mid->transform()->SetLocalScale(Vec3(2, 2, 2)); }},
        {"leaf moved", [&] { leaf->transform()->SetLocalPosition(Vec3(1, 0, 0)); }},
        {"leaf under another parent", [&] { leaf->transform()->SetParent(other->transform(), false); }},
        {"the new parent moved", [&] { other->transform()->Translate(Vec3(0, 3, 0)); }},
        {"leaf set in the world", [&] { leaf->transform()->SetPosition(Vec3(7, 7, 7)); }},
        {"leaf at the root", [&] { leaf->transform()->SetParent(nullptr, false); }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        (void)leaf->transform()->position(), (void)leaf->transform()->rotation(), (void)leaf->transform()->lossyScale();
        st.change();
        const Mat4 world = leaf->transform()->localToWorldMatrix();
        for (int read = 0; read < 2; ++read) {
            const Vec3 p = leaf->transform()->position();
            EXPECT_NEAR(glm::length(p - Vec3(world[3])), 0.0f, 1e-4f);
            const Vec3 forward = leaf->transform()->rotation() * kForward;
            EXPECT_NEAR(glm::length(forward - glm::normalize(Vec3(world * Vec4(kForward, 0.0f)))), 0.0f, 1e-4f);
            EXPECT_NEAR(leaf->transform()->lossyScale().y, glm::length(Vec3(world[1])), 1e-4f);
        }
    }
}

// ---- Layout --------------------------------------------------------------------------------------------
using LayoutPassTest = UiSceneTest;

TEST_F(LayoutPassTest, TheHandedDownRectangleLaysOutAsEachElementMeasuringItsParents) {
    struct Spec {
        Vec2 anchorMin, anchorMax, pivot, pos, size;
    };
    // Three deep, stretched and pinned, off-centre pivots, under a screen and a world canvas.
    const Spec specs[] = {
        {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0, 0}, {-40, -60}},
        {{0.1f, 0.7f}, {0.9f, 0.95f}, {0.0f, 1.0f}, {12, -8}, {30, 20}},
        {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.25f, 0.75f}, {-5, 40}, {120, 70}},
    };
    std::vector<RectTransform*> elements;
    LoadScene([&](Scene& s) {
        SceneObject* cam = s.CreateObject("cam");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition(Vec3(0, 2, -10));
        cam->AddComponent<Camera>();
        SceneObject* screen = s.CreateObject("screen");
        screen->AddComponent<Canvas>();
        SceneObject* label = s.CreateObject("label");
        label->transform()->SetPosition(Vec3(1, 2, 5));
        label->transform()->SetLocalScale(Vec3(0.01f));
        label->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
        label->AddComponent<RectTransform>()->SetSizeDelta(Vec2(300, 100));
        for (SceneObject* root : {screen, label}) {
            Transform* parent = root->transform();
            for (const Spec& sp : specs) {
                const std::string name = (root == screen ? "s" : "w") + std::to_string(&sp - specs);
                auto*             rt   = s.CreateObject(name, parent)->AddComponent<RectTransform>();
                rt->SetAnchors(sp.anchorMin, sp.anchorMax);
                rt->SetPivot(sp.pivot);
                rt->SetSizeDelta(sp.size);
                rt->SetAnchoredPosition(sp.pos);
                elements.push_back(rt);
                parent = rt->transform();
            }
        }
    });
    Frame();
    ASSERT_TRUE(UiSystem::ElementCenter("w2").has_value()); // the world label is laid out too
    // Moving a parent's layout values between passes: the pass must carry it down the tree.
    elements[0]->SetSizeDelta(Vec2(-100, -10));
    elements[3]->SetPivot(Vec2(0.8f, 0.2f));
    UiSystem::Layout();
    for (RectTransform* rt : elements) {
        const Vec3   placed = rt->transform()->localPosition();
        const UiRect byPass = rt->rect(rt->parentRect());
        rt->Apply(); // measures its parents itself
        EXPECT_EQ(rt->transform()->localPosition(), placed);
        EXPECT_EQ(rt->rect().min, byPass.min);
        EXPECT_EQ(rt->rect().max, byPass.max);
    }
}

// ---- Bodies at rest ------------------------------------------------------------------------------------
struct RestTest : SceneTest {
    void SetUp() override { PhysicsWorld::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        PhysicsWorld::Uninstall();
    }
};

TEST_F(RestTest, ABoxThatComesToRestFallsAsleepWhateverWayItIsTurned) {
    // Turned boxes whose rotation does not survive a round trip through the scene exactly (as the
    // pieces of a broken wall are): rounding must never count as being moved, which wakes a body.
    const Vec3              tilts[] = {{0, 0, 0}, {0, 37, 0}, {11, 23, 5}, {0, 0, 90}, {31, -47, 13}};
    std::vector<Rigidbody*> boxes;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(60, 1, 60));
        SceneObject* group = s.CreateObject("pieces");
        group->transform()->SetPosition(Vec3(0, 0, 3));
        group->transform()->SetEulerAngles(Vec3(0, 15, 0));
        for (size_t i = 0; i < std::size(tilts); ++i) {
            SceneObject* p = s.CreateObject("box" + std::to_string(i), group->transform());
            p->transform()->SetLocalPosition(Vec3(-8.0f + 4.0f * static_cast<float>(i), 0.6f, 0));
            p->transform()->SetLocalEulerAngles(tilts[i]);
            p->AddComponent<BoxCollider>()->SetSize(Vec3(0.6f, 0.3f, 0.4f));
            boxes.push_back(p->AddComponent<Rigidbody>());
        }
    });
    RunUntil(6.0);
    for (int check = 0; check < 30; ++check) { // and stays asleep
        Frame();
        for (Rigidbody* rb : boxes) {
            SCOPED_TRACE(rb->gameObject()->name());
            ASSERT_TRUE(rb->IsSleeping());
        }
    }
    for (Rigidbody* rb : boxes) { // lying on the ground, on one face or another (half sizes 0.15 to 0.3)
        EXPECT_GT(rb->transform()->position().y, 0.13f);
        EXPECT_LT(rb->transform()->position().y, 0.32f);
    }
}

} // namespace
} // namespace rr::test
