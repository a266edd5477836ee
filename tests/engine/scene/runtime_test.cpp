// The runtime contract: life-cycle order, deferred destruction, non-owning references, scene loads.
#include "tests/support/scene_fixture.h"

#include "engine/scene/scene.h"

namespace rr::test {
namespace {

// Writes each hook it sees into a shared journal as "name:Hook".
struct Journal {
    std::vector<std::string> lines;
    int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    // Finds the first match, so a hook that repeats, such as Update, reports its earliest call. A
    // line that was never written gives -1, which compares below every real position.
    int Index(const std::string& line) const {
        auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    }
};

struct Probe : Component {
    explicit Probe(Journal* j) : journal(j) {}
    Journal* journal;
    // The name is read from the object at the moment of the call, so the owner must still be
    // reachable even inside OnDestroy.
    void     Note(const char* hook) { journal->lines.push_back(gameObject()->name() + ":" + hook); }
    void     Awake() override { Note("Awake"); }
    void     Start() override { Note("Start"); }
    void     Update() override { Note("Update"); }
    void     FixedUpdate() override { Note("FixedUpdate"); }
    void     OnDestroy() override { Note("OnDestroy"); }
};

// The journal outlives the scene: the fixture tears the scene down (OnDestroy writes) first.
struct RuntimeTest : SceneTest {
    Journal j;
};

TEST_F(RuntimeTest, EveryAwakeOfASceneRunsBeforeAnyStartAndStartBeforeTheFirstUpdate) {
    LoadScene([&](Scene& s) {
        for (const char* n : {"a", "b", "c"}) s.CreateObject(n)->AddComponent<Probe>(&j);
    });
    // Awake while loading, nothing else yet.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a:Awake", "b:Awake", "c:Awake"}));
    Frame();
    EXPECT_LT(j.Index("c:Awake"), j.Index("a:Start"));
    EXPECT_LT(j.Index("c:Start"), j.Index("a:Update"));
    EXPECT_EQ(j.Count("a:Start"), 1);
    Frames(3);
    EXPECT_EQ(j.Count("a:Start"), 1);
    // One Update from the first Frame() plus three from Frames(3); Start stays at one through all
    // four.
    EXPECT_EQ(j.Count("a:Update"), 4);
}

TEST_F(RuntimeTest, StartWaitsUntilTheObjectIsActiveAndInactiveObjectsGetNoTicks) {
    SceneObject* parent = nullptr;
    LoadScene([&](Scene& s) {
        parent = s.CreateObject("parent");
        // Only the parent is switched off, and before the child exists. The child's own flag is
        // never touched, so whatever it misses below comes from its place in the hierarchy.
        parent->SetActive(false);
        s.CreateObject("child", parent->transform())->AddComponent<Probe>(&j);
    });
    // Five frames are enough to include physics steps (the sleep tests see FixedUpdate in three of
    // five), so a zero count there means the call was withheld.
    Frames(5);
    EXPECT_EQ(j.Count("child:Awake"), 1);
    EXPECT_EQ(j.Count("child:Start"), 0);
    EXPECT_EQ(j.Count("child:Update"), 0);
    EXPECT_EQ(j.Count("child:FixedUpdate"), 0);

    parent->SetActive(true);
    Frame();
    EXPECT_EQ(j.Count("child:Start"), 1);
    EXPECT_EQ(j.Count("child:Update"), 1);
    parent->SetActive(false);
    Frames(3);
    EXPECT_EQ(j.Count("child:Update"), 1);
}

TEST_F(RuntimeTest, AComponentAddedDuringAFrameAwakesAtOnceAndStartsInTheNextFrame) {
    struct Adder : Component {
        Journal* j;
        explicit Adder(Journal* jj) : j(jj) {}
        bool done = false;
        void Update() override {
            // Without this guard the second frame would add another object, and its two journal
            // lines would push late:Update past position 3.
            if (done) return;
            done = true;
            gameObject()->scene()->CreateObject("late")->AddComponent<Probe>(j);
            // Marks the return from AddComponent: late:Awake standing before it shows that Awake
            // ran inside that call.
            j->lines.push_back("added");
        }
    };
    LoadScene([&](Scene& s) { s.CreateObject("adder")->AddComponent<Adder>(&j); });
    Frame();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"late:Awake", "added"}));
    Frame();
    // Positions 0 and 1 are taken by late:Awake and the marker from the first frame, so 2 and 3
    // are the first lines of the second frame.
    EXPECT_EQ(j.Index("late:Start"), 2);
    EXPECT_EQ(j.Index("late:Update"), 3);
}

TEST_F(RuntimeTest, DestroyTakesEffectAtTheEndOfTheFrameAndRefsReadEmptyAfterwards) {
    SceneObject* victim = nullptr;
    LoadScene([&](Scene& s) {
        victim = s.CreateObject("victim");
        victim->AddComponent<Probe>(&j);
        s.CreateObject("kid", victim->transform())->AddComponent<Probe>(&j);
    });
    // A Ref does not keep its object alive. It is what the test asks once the object is gone, when
    // the raw victim pointer must no longer be used.
    Ref<SceneObject> ref    = victim;
    Ref<Probe>       kidRef = scene().Find("kid")->GetComponent<Probe>();
    Frame();
    // Called between two frames, so the destroy is carried out at the end of the next Frame(), and
    // the checks right after it still see a live object.
    Destroy(victim);
    EXPECT_TRUE(ref); // still there for the rest of the frame
    EXPECT_EQ(j.Count("victim:OnDestroy"), 0);
    Frame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(kidRef); // children go with their parent
    EXPECT_EQ(j.Count("victim:OnDestroy"), 1);
    EXPECT_EQ(j.Count("kid:OnDestroy"), 1);
    EXPECT_EQ(scene().Find("kid"), nullptr);
    // The slot may be reused; an old Ref must not see the newcomer.
    for (int i = 0; i < 10; ++i) scene().CreateObject("new");
    EXPECT_FALSE(ref);
}

TEST_F(RuntimeTest, DestroyWithADelayWaitsForItsTime) {
    SceneObject* obj = nullptr;
    LoadScene([&](Scene& s) { obj = s.CreateObject("timed"); });
    Ref<SceneObject> ref = obj;
    Destroy(obj, 0.5f);
    // The two stops lie on either side of the 0.5 s delay: the object must survive the one at 0.45
    // and be gone at the one at 0.5.
    RunUntil(0.45);
    EXPECT_TRUE(ref);
    RunUntil(0.5);
    EXPECT_FALSE(ref);
}

TEST_F(RuntimeTest, DestroyingAComponentLeavesItsObject) {
    SceneObject* obj = nullptr;
    // AddComponent returns the component, so the object pointer is caught inside the chain.
    LoadScene([&](Scene& s) { (obj = s.CreateObject("o"))->AddComponent<Probe>(&j); });
    Frame();
    Destroy(obj->GetComponent<Probe>());
    Frame();
    // Using the raw pointer is fine here because only the component was destroyed; its object
    // stays in the scene.
    EXPECT_EQ(obj->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(j.Count("o:OnDestroy"), 1);
    EXPECT_EQ(scene().Find("o"), obj);
}

TEST_F(RuntimeTest, ASceneLoadReplacesTheWholeSceneAtTheEndOfTheFrame) {
    // The position in this list is the build index, and entry 0 is the scene that starts out
    // loaded.
    LoadBuild({SceneDesc{"first", [&](Scene& s) { s.CreateObject("old")->AddComponent<Probe>(&j); }},
               SceneDesc{"second", [&](Scene& s) { s.CreateObject("new")->AddComponent<Probe>(&j); }}});
    Ref<SceneObject> old = scene().Find("old");
    Frame();
    // This only requests the load: the active index stays 0 until the coming frame ends.
    SceneManager::LoadScene(1);
    EXPECT_EQ(SceneManager::activeSceneIndex(), 0);
    Frame();
    EXPECT_EQ(SceneManager::activeSceneIndex(), 1);
    EXPECT_FALSE(old);
    EXPECT_EQ(j.Count("old:OnDestroy"), 1);
    // The old scene is torn down completely enough that its OnDestroy is written before the new
    // scene's first Awake.
    EXPECT_LT(j.Index("old:OnDestroy"), j.Index("new:Awake"));
    EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 2);
}

TEST_F(RuntimeTest, ALoadOutsideTheBuildIsRefusedAndTheSceneStays) {
    // Created before the refused calls so that it is already listening when they log.
    LogCapture log;
    LoadScene([](Scene& s) { s.CreateObject("only"); });
    // The build holds a single scene, so 7 lies past its end and -1 before its start.
    SceneManager::LoadScene(7);
    SceneManager::LoadScene(-1);
    // Loads take effect at the end of a frame, so one has to pass before the unchanged index
    // proves anything.
    Frame();
    EXPECT_EQ(SceneManager::activeSceneIndex(), 0);
    EXPECT_NE(scene().Find("only"), nullptr);
    EXPECT_TRUE(log.Contains("outside the build"));
}

TEST_F(RuntimeTest, TemplatesAreCopiedWithTheirChildrenAndAwakeAfterTheWholeCopyExists) {
    Template tpl("Runner", [&](SceneObject& root) {
        root.AddComponent<Probe>(&j);
        root.scene()->CreateObject("Body", root.transform())->AddComponent<Probe>(&j);
    });
    // No builder is given: the scene starts empty and merely provides a place for the copy.
    LoadScene(nullptr);
    SceneObject* copy = Instantiate(tpl, Vec3(1, 2, 3), QuatFromEuler(Vec3(0, 90, 0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Runner");
    EXPECT_EQ(copy->transform()->childCount(), 1);
    EXPECT_NEAR(copy->transform()->position().x, 1.0f, 1e-5f);
    // A yaw of 90 degrees turns forward from +z to +x, so its x component becomes 1.
    EXPECT_NEAR(copy->transform()->forward().x, 1.0f, 1e-5f);
    // Exactly two lines: building the template itself must not wake its probes, only the copy
    // does, root before child.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"Runner:Awake", "Body:Awake"}));
}

TEST_F(RuntimeTest, ACopyInstantiatedFromAnAwakeOfASceneLoadWakesAtOnceAndTheSceneAfterIt) {
    Template spawned("Spawned", [&](SceneObject& root) { root.AddComponent<Probe>(&j); });
    struct Spawner : Component {
        Template* tpl;
        Journal*  jj;
        Spawner(Template* t, Journal* journal) : tpl(t), jj(journal) {}
        // The two markers bracket Instantiate, so Spawned:Awake between them shows the copy woke
        // inside the call instead of queueing behind the Awakes the load still has to run.
        void Awake() override {
            jj->lines.push_back("spawner:Awake");
            Instantiate(*tpl);
            jj->lines.push_back("spawner:Awake done");
        }
    };
    LoadScene([&](Scene& s) {
        s.CreateObject("spawner")->AddComponent<Spawner>(&spawned, &j);
        s.CreateObject("later")->AddComponent<Probe>(&j);
    });
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"spawner:Awake", "Spawned:Awake", "spawner:Awake done", "later:Awake"}));
}

TEST(TransformTest, WorldAndLocalPosesFollowTheParent) {
    // The scene is built directly and no frame is run, so poses must be right as soon as they are
    // read.
    Scene        s("t", 0);
    SceneObject* parent = s.CreateObject("p");
    SceneObject* child  = s.CreateObject("c", parent->transform());
    parent->transform()->SetPosition(Vec3(10, 0, 0));
    parent->transform()->SetEulerAngles(Vec3(0, 90, 0));
    parent->transform()->SetLocalScale(Vec3(2));
    child->transform()->SetLocalPosition(Vec3(0, 0, 1));
    Vec3 p = child->transform()->position();
    // The local offset (0, 0, 1) is scaled by 2 to (0, 0, 2), turned by the 90 degree yaw to (2,
    // 0, 0), then moved by the parent's position to (12, 0, 0).
    EXPECT_NEAR(p.x, 12.0f, 1e-4f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    child->transform()->SetPosition(Vec3(10, 4, 0));
    // Setting a world position goes back through the parent: 4 units above it, divided by its
    // scale of 2, is 2 locally. The yaw leaves y alone.
    EXPECT_NEAR(child->transform()->localPosition().y, 2.0f, 1e-4f);
    // The child has no rotation of its own, so its world yaw is the parent's.
    EXPECT_NEAR(child->transform()->eulerAngles().y, 90.0f, 1e-3f);
    // Re-parenting keeps the world pose.
    child->transform()->SetParent(nullptr);
    // If the local position were kept instead, y would read 2 here.
    EXPECT_NEAR(child->transform()->position().y, 4.0f, 1e-4f);
    EXPECT_EQ(parent->transform()->childCount(), 0);
}

} // namespace
} // namespace rr::test
