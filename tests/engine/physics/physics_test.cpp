// The physics world driven by real frames: trigger contacts, ray casts, bodies that fall and rest.
#include "tests/support/scene_fixture.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"

#include <functional>
#include <map>
#include <string>

namespace rr::test {
namespace {

// Notes every trigger contact its object receives, as "self<-other".
struct ContactLog {
    std::vector<std::string> lines;
    int Count(const std::string& l) const { return static_cast<int>(std::count(lines.begin(), lines.end(), l)); }
};

struct ContactProbe : Component {
    explicit ContactProbe(ContactLog* l) : log(l) {}
    ContactLog* log;
    void OnTriggerEnter(Collider& other) override {
        log->lines.push_back(gameObject()->name() + "<-" + other.gameObject()->name());
    }
};

struct PhysicsTest : SceneTest {
    ContactLog log;

    void SetUp() override { PhysicsWorld::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        PhysicsWorld::Uninstall();
        Physics::SetGravity(Vec3(0.0f, -9.81f, 0.0f));
    }

    enum class Body { None, Kinematic, Dynamic };
    // A unit box object at `pos`, with an optional rigid body (dynamic ones float: no gravity).
    SceneObject* Box(Scene& s, const std::string& name, Vec3 pos, bool trigger, Body body, int layer = 0) {
        SceneObject* o = s.CreateObject(name);
        o->transform()->SetPosition(pos);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>()->isTrigger = trigger;
        if (body != Body::None) {
            auto* rb        = o->AddComponent<Rigidbody>();
            rb->isKinematic = body == Body::Kinematic;
            rb->useGravity  = false;
        }
        o->AddComponent<ContactProbe>(&log);
        return o;
    }
    // Runs frames until `n` more physics ticks have happened.
    void Ticks(int n) {
        const double until = Time::fixedTime() + n * Time::fixedDeltaTime() - 1e-6;
        while (Time::fixedTime() < until) Frame();
    }
};

// ---- Trigger contacts ------------------------------------------------------------------------------
TEST_F(PhysicsTest, AKinematicBodyEnteringAStaticTriggerReportsOncePerEntryToBothSides) {
    SceneObject* runner = nullptr;
    std::vector<std::string> streamed;
    LoadScene([&](Scene& s) {
        Box(s, "gate", Vec3(0, 0, 5), true, Body::None);
        runner = Box(s, "runner", Vec3(0, 0, 0), false, Body::Kinematic);
    });
    OnTriggerEnterAsObservable(runner->GetComponent<ContactProbe>())
        .Subscribe([&](const TriggerContact& c) {
            streamed.push_back(c.self->gameObject()->name() + "<-" + c.otherObject()->name());
        })
        .AddTo(runner->GetComponent<ContactProbe>());

    // Walk in, stay a while: one contact for each side.
    for (int i = 0; i < 60; ++i) {
        runner->transform()->Translate(Vec3(0, 0, 0.1f));
        Frame();
    }
    EXPECT_EQ(log.Count("runner<-gate"), 1);
    EXPECT_EQ(log.Count("gate<-runner"), 1);
    EXPECT_EQ(streamed, std::vector<std::string>{"runner<-gate"});

    // Leave and come back: a second entry.
    runner->transform()->SetPosition(Vec3(0, 0, 20));
    Frames(3);
    EXPECT_EQ(log.Count("runner<-gate"), 1);
    runner->transform()->SetPosition(Vec3(0, 0, 5.2f));
    Frames(3);
    EXPECT_EQ(log.Count("runner<-gate"), 2);
    EXPECT_EQ(log.Count("gate<-runner"), 2);
    EXPECT_EQ(streamed.size(), 2u);
}

TEST_F(PhysicsTest, ContactsNeedATriggerAndARigidBody) {
    struct Case {
        const char* name;
        bool        triggerA;
        Body        bodyA;
        bool        triggerB;
        Body        bodyB;
        bool        reported;
    } cases[] = {
        {"static trigger, static solid", true, Body::None, false, Body::None, false},
        {"static trigger, static trigger", true, Body::None, true, Body::None, false},
        {"kinematic solid, static solid", false, Body::Kinematic, false, Body::None, false},
        {"dynamic solid, kinematic solid", false, Body::Dynamic, false, Body::Kinematic, false},
        {"kinematic solid, static trigger", false, Body::Kinematic, true, Body::None, true},
        {"kinematic trigger, static solid", true, Body::Kinematic, false, Body::None, true},
        {"kinematic trigger, static trigger", true, Body::Kinematic, true, Body::None, true},
        {"kinematic trigger, kinematic trigger", true, Body::Kinematic, true, Body::Kinematic, true},
        {"dynamic solid, static trigger", false, Body::Dynamic, true, Body::None, true},
        {"dynamic trigger, static solid", true, Body::Dynamic, false, Body::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        SceneObject* a = nullptr;
        LoadScene([&](Scene& s) {
            a = Box(s, "a", Vec3(0, 0, -3), c.triggerA, c.bodyA);
            Box(s, "b", Vec3(0, 0, 0), c.triggerB, c.bodyB);
        });
        Frames(2);
        a->transform()->SetPosition(Vec3(0.3f, 0.2f, -0.4f)); // overlapping, not concentric
        Frames(3);
        EXPECT_EQ(log.Count("a<-b"), c.reported ? 1 : 0);
        EXPECT_EQ(log.Count("b<-a"), c.reported ? 1 : 0);
        SceneManager::UnloadActive();
    }
}

TEST_F(PhysicsTest, BoxesThatOnlyTouchDoNotOverlap) {
    SceneObject* a = nullptr;
    LoadScene([&](Scene& s) {
        a = Box(s, "a", Vec3(0, 0, -3), false, Body::Kinematic);
        Box(s, "b", Vec3(0, 0, 0), true, Body::None);
    });
    a->transform()->SetPosition(Vec3(0, 0, -1.0f)); // faces meet at z = -0.5
    Frames(3);
    EXPECT_EQ(log.lines.size(), 0u);
    a->transform()->SetPosition(Vec3(0, 0, -0.99f));
    Frames(3);
    EXPECT_EQ(log.Count("a<-b"), 1);
}

TEST_F(PhysicsTest, RotatedBoxesAreTestedAsTheyAre) {
    // A unit box turned 45° about y is the diamond |x| + |z| <= 0.707 (in the y slab).
    SceneObject* probe = nullptr;
    LoadScene([&](Scene& s) {
        Box(s, "diamond", Vec3(0, 0, 0), true, Body::None)->transform()->SetEulerAngles(Vec3(0, 45, 0));
        probe = Box(s, "probe", Vec3(3, 0, 0), false, Body::Kinematic);
    });
    Frames(3);
    probe->transform()->SetPosition(Vec3(1.0f, 0, 0.75f)); // beside the corner: bounding boxes overlap, boxes do not
    Frames(3);
    EXPECT_EQ(log.Count("probe<-diamond"), 0);
    probe->transform()->SetPosition(Vec3(1.0f, 0, 0)); // the corner pokes into the probe
    Frames(3);
    EXPECT_EQ(log.Count("probe<-diamond"), 1);
}

TEST_F(PhysicsTest, DisabledCollidersAndInactiveObjectsTakePartInNothingUntilTheyComeBack) {
    SceneObject *runner = nullptr, *gate = nullptr;
    LoadScene([&](Scene& s) {
        gate   = Box(s, "gate", Vec3(0, 0, 0), true, Body::None);
        runner = Box(s, "runner", Vec3(0, 0, 0.2f), false, Body::Kinematic);
        runner->GetComponent<BoxCollider>()->SetEnabled(false);
    });
    Frames(5);
    EXPECT_EQ(log.lines.size(), 0u);
    // Enabling it where it overlaps is an entry.
    runner->GetComponent<BoxCollider>()->SetEnabled(true);
    Frames(3);
    EXPECT_EQ(log.Count("runner<-gate"), 1);
    // The gate's object goes inactive and comes back: another entry.
    gate->SetActive(false);
    Frames(3);
    EXPECT_EQ(log.Count("runner<-gate"), 1);
    gate->SetActive(true);
    Frames(3);
    EXPECT_EQ(log.Count("runner<-gate"), 2);
    EXPECT_EQ(log.Count("gate<-runner"), 2);
}

TEST_F(PhysicsTest, AColliderOnAChildOfARigidBodyReportsToBothObjects) {
    SceneObject* body = nullptr;
    LoadScene([&](Scene& s) {
        Box(s, "gate", Vec3(0, 0, 0), true, Body::None);
        body = s.CreateObject("body");
        body->transform()->SetPosition(Vec3(0, 0, -5));
        body->AddComponent<ContactProbe>(&log);
        SceneObject* part = s.CreateObject("part", body->transform());
        part->transform()->SetLocalPosition(Vec3(0, 0, 1));
        part->AddComponent<BoxCollider>();
        part->AddComponent<ContactProbe>(&log);
        // The rigid body comes after the collider it owns.
        body->AddComponent<Rigidbody>()->isKinematic = true;
    });
    EXPECT_EQ(body->transform()->GetChild(0)->gameObject()->GetComponent<BoxCollider>()->attachedRigidbody(),
              body->GetComponent<Rigidbody>());
    Frames(3);
    EXPECT_EQ(log.lines.size(), 0u);
    body->transform()->SetPosition(Vec3(0, 0, -1)); // the part is now at z = 0
    Frames(3);
    EXPECT_EQ(log.Count("part<-gate"), 1);
    EXPECT_EQ(log.Count("body<-gate"), 1);
    EXPECT_EQ(log.Count("gate<-part"), 1);
}

// A trigger on a falling body rides with it (its box follows the body's pose after every step)
// and reports the zone it falls into, as the body's own box lands on the ground.
TEST_F(PhysicsTest, ATriggerRidingOnAFallingBodyFollowsItAndReportsWhatItFallsInto) {
    SceneObject *body = nullptr, *sensor = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);
        Box(s, "zone", Vec3(0, 3.5f, 0), true, Body::None); // fallen through on the way down
        body = s.CreateObject("body");
        body->transform()->SetPosition(Vec3(0, 6, 0));
        body->AddComponent<BoxCollider>();
        body->AddComponent<Rigidbody>();
        sensor = s.CreateObject("sensor", body->transform());
        sensor->transform()->SetLocalPosition(Vec3(0, 0, 0));
        auto* box      = sensor->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size      = Vec3(1.2f); // sticks out under the body's own box
        sensor->AddComponent<ContactProbe>(&log);
    });
    RunUntil(0.5);
    for (int f = 0; f < 10; ++f) { // falling some 0.1 a step: a box a step behind would be missed
        SCOPED_TRACE(f);
        Frame();
        const float y = body->transform()->position().y;
        RaycastHit  under;
        ASSERT_TRUE(Physics::Raycast(Vec3(3, y - 0.55f, 0), Vec3(-1, 0, 0), under, 10.0f));
        EXPECT_EQ(under.gameObject(), sensor);
    }
    RunUntil(3.0);
    EXPECT_NEAR(body->transform()->position().y, 0.5f, 0.05f);
    EXPECT_EQ(log.Count("sensor<-zone"), 1);
    EXPECT_EQ(log.Count("zone<-sensor"), 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(3, 0.5f, 0), Vec3(-1, 0, 0), hit, 10.0f));
    EXPECT_EQ(hit.gameObject(), sensor); // where the body now is (the trigger sticks out first)
    EXPECT_NEAR(hit.distance, 3.0f - (body->transform()->position().x + 0.6f), 1e-2f);
}

TEST_F(PhysicsTest, ColliderInstantiatedOrDestroyedAtRunTimeJoinsAndLeavesAtOnce) {
    Template bullet("Bullet", [&](SceneObject& root) {
        root.AddComponent<Rigidbody>()->isKinematic = true; // the body before its collider, this time
        root.AddComponent<BoxCollider>()->isTrigger = true;
        root.AddComponent<ContactProbe>(&log);
        root.SetLayer(2);
    });
    SceneObject* target = nullptr;
    LoadScene([&](Scene& s) { target = Box(s, "target", Vec3(0, 0, 10), false, Body::None); });
    Frames(2);
    SceneObject* b = Instantiate(bullet, Vec3(0, 0, 10.3f));
    // Seen by a ray cast in the same frame, before any physics step.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 0), kForward, hit, 100.0f, 1u << 2));
    EXPECT_EQ(hit.gameObject(), b);
    Frames(2);
    EXPECT_EQ(log.Count("Bullet<-target"), 1);
    EXPECT_EQ(log.Count("target<-Bullet"), 1);

    Destroy(b);
    Frame();
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 0, 0), kForward, 100.0f, 1u << 2));
    Frames(3);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(PhysicsTest, InstalledAfterTheSceneLoadedItFindsTheScenesColliders) {
    PhysicsWorld::Uninstall();
    LoadScene([&](Scene& s) {
        Box(s, "gate", Vec3(0, 0, 5), true, Body::None);
        Box(s, "runner", Vec3(0, 0, 5.5f), false, Body::Kinematic);
    });
    PhysicsWorld::Install();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 0), kForward, hit));
    EXPECT_EQ(hit.gameObject()->name(), "gate");
    Frames(2);
    EXPECT_EQ(log.Count("runner<-gate"), 1);
}

// A push given while no world was there is applied at the world's first step, as one given
// between steps is (the step applies the pushes of the bodies it was told of).
TEST_F(PhysicsTest, APushGivenBeforeTheWorldCameIsAppliedAtItsFirstStep) {
    PhysicsWorld::Uninstall();
    Rigidbody *early = nullptr, *later = nullptr;
    LoadScene([&](Scene& s) {
        early = Box(s, "early", Vec3(-3, 0, 0), false, Body::Dynamic)->GetComponent<Rigidbody>();
        later = Box(s, "later", Vec3(3, 0, 0), false, Body::Dynamic)->GetComponent<Rigidbody>();
    });
    early->AddForce(Vec3(0, 0, 2), ForceMode::VelocityChange);
    PhysicsWorld::Install();
    Ticks(1);
    EXPECT_NEAR(early->velocity().z, 2.0f, 1e-5f);
    EXPECT_NEAR(later->velocity().z, 0.0f, 1e-5f);
    later->AddForce(Vec3(0, 0, 1), ForceMode::VelocityChange);
    later->AddForce(Vec3(0, 0, 1), ForceMode::VelocityChange); // twice before a step: both count
    Ticks(1);
    EXPECT_NEAR(early->velocity().z, 2.0f, 1e-5f); // pushed once, not at every step
    EXPECT_NEAR(later->velocity().z, 2.0f, 1e-5f);
}

// ---- Ray casts ---------------------------------------------------------------------------------------
struct PhysicsRaycastTest : PhysicsTest {
    void SetUp() override {
        PhysicsTest::SetUp();
        // Along +z: walls (triggers on layer 3) at 5 and 15, a solid box on layer 0 at 10.
        LoadScene([&](Scene& s) {
            Box(s, "wallNear", Vec3(0, 1, 5), true, Body::None, 3);
            Box(s, "block", Vec3(0, 1, 10), false, Body::None, 0);
            Box(s, "wallFar", Vec3(0, 1, 15), true, Body::None, 3);
        });
        Frame();
    }
    static std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (auto& h : hits) out.push_back(h.gameObject()->name());
        return out;
    }
};

TEST_F(PhysicsRaycastTest, MaskAndLengthChooseTheHitsAndAllHitsComeFarthestFirst) {
    const Vec3 origin(0, 1, 0);
    struct Case {
        float                    length;
        uint32_t                 mask;
        std::vector<std::string> names;
    } cases[] = {
        {18.0f, 8u, {"wallFar", "wallNear"}},
        {18.0f, Physics::kAllLayers, {"wallFar", "block", "wallNear"}},
        {18.0f, 1u, {"block"}},
        {12.0f, 8u, {"wallNear"}},
        {4.4f, Physics::kAllLayers, {}},
        {18.0f, 1u << 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " mask " << c.mask);
        auto hits = Physics::RaycastAll(origin, kForward * 3.0f, c.length, c.mask); // direction need not be unit
        EXPECT_EQ(Names(hits), c.names);
        RaycastHit nearest;
        EXPECT_EQ(Physics::Raycast(origin, kForward, nearest, c.length, c.mask), !c.names.empty());
        if (!c.names.empty()) {
            EXPECT_EQ(nearest.gameObject()->name(), c.names.back());
            EXPECT_FLOAT_EQ(nearest.distance, hits.back().distance);
        }
    }
    auto hits = Physics::RaycastAll(origin, kForward, 18.0f, 8u);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].distance, 14.5f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hits[1].point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(glm::distance(hits[1].normal, -kForward), 0.0f, 1e-5f);
    EXPECT_TRUE(hits[1].collider->isTrigger);
}

TEST_F(PhysicsRaycastTest, DisabledInactiveAndSurroundingBoxesAreNotHit) {
    const Vec3 origin(0, 1, 0);
    scene().Find("wallNear")->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(Names(Physics::RaycastAll(origin, kForward, 18.0f, 8u)), std::vector<std::string>{"wallFar"});
    scene().Find("wallFar")->SetActive(false);
    EXPECT_TRUE(Physics::RaycastAll(origin, kForward, 18.0f, 8u).empty());
    scene().Find("wallFar", true)->SetActive(true);
    scene().Find("wallNear")->GetComponent<BoxCollider>()->SetEnabled(true);
    // A ray that starts inside the near wall sees only the far one.
    EXPECT_EQ(Names(Physics::RaycastAll(Vec3(0, 1, 5.2f), kForward, 18.0f, 8u)), std::vector<std::string>{"wallFar"});
    // Off to the side, nothing; a zero direction, nothing.
    EXPECT_FALSE(Physics::Raycast(Vec3(2, 1, 0), kForward));
    EXPECT_FALSE(Physics::Raycast(origin, Vec3(0.0f)));
}

TEST_F(PhysicsRaycastTest, TheReusableVectorKeepsItsStorage) {
    std::vector<RaycastHit> hits;
    hits.reserve(8);
    const RaycastHit* storage = hits.data();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Physics::RaycastAll(Vec3(0, 1, 0), kForward, hits, 18.0f, 8u), 2);
        EXPECT_EQ(hits.data(), storage);
    }
    EXPECT_EQ(Physics::RaycastAll(Vec3(0, 1, 0), kForward, hits, 3.0f, 8u), 0);
    EXPECT_TRUE(hits.empty());
}

TEST_F(PhysicsTest, TheObjectsScaleSizesItsCollider) {
    SceneObject *parent = nullptr, *wall = nullptr;
    LoadScene([&](Scene& s) {
        parent = s.CreateObject("parent");
        parent->transform()->SetLocalScale(Vec3(1, 1, 2));
        wall = s.CreateObject("wall", parent->transform());
        wall->transform()->SetPosition(Vec3(0, 0, 10));
        wall->transform()->SetLocalScale(Vec3(1, 1, 2)); // 4 deep in the world
        auto* box   = wall->AddComponent<BoxCollider>();
        box->size   = Vec3(1, 1, 1);
        box->center = Vec3(0, 0, 0.25f); // a quarter of the local depth: one unit in the world
    });
    Frame();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 0), kForward, hit));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-4f); // centre 11, half depth 2
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 20), -kForward, hit));
    EXPECT_NEAR(hit.distance, 7.0f, 1e-4f);
    // Growing it at run time moves the faces at the next step.
    wall->transform()->SetLocalScale(Vec3(1, 1, 4));
    Frames(2);
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 0), kForward, hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f); // centre 12, half depth 4
}

// ---- Rigid bodies ------------------------------------------------------------------------------------
// A box that stands still is not worked out again at each step; every way of moving or resizing
// a static one must still reach the ray casts and the contacts at the next step.
TEST_F(PhysicsTest, AStaticBoxMovedThroughItsParentsOrResizedIsSeenAtTheNextStep) {
    struct Case {
        const char*                                             what;
        std::function<void(SceneObject& rail, SceneObject& gate, SceneObject& other)> change;
        float                                                   distance; // of the gate's near face
    } cases[] = {
        {"nothing", [](SceneObject&, SceneObject&, SceneObject&) {}, 4.5f},
        {"parent moved", [](SceneObject& rail, SceneObject&, SceneObject&) { rail.transform()->Translate(Vec3(0, 0, 2)); }, 6.5f},
        {"parent scaled", [](SceneObject& rail, SceneObject&, SceneObject&) { rail.transform()->SetLocalScale(Vec3(1, 1, 2)); }, 9.0f},
        {"centre moved", [](SceneObject&, SceneObject& gate, SceneObject&) { gate.GetComponent<BoxCollider>()->center.z = 1.0f; }, 5.5f},
        {"grown", [](SceneObject&, SceneObject& gate, SceneObject&) { gate.GetComponent<BoxCollider>()->size.z = 3.0f; }, 3.5f},
        {"new parent", [](SceneObject&, SceneObject& gate, SceneObject& other) { gate.transform()->SetParent(other.transform(), false); }, 14.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject *rail = nullptr, *gate = nullptr, *other = nullptr, *runner = nullptr;
        LoadScene([&](Scene& s) {
            rail  = s.CreateObject("rail");
            other = s.CreateObject("other");
            other->transform()->SetPosition(Vec3(0, 0, 10));
            gate = s.CreateObject("gate", rail->transform());
            gate->transform()->SetLocalPosition(Vec3(0, 0, 5));
            gate->AddComponent<BoxCollider>()->isTrigger = true;
            gate->AddComponent<ContactProbe>(&log);
            runner = Box(s, "runner", Vec3(3, 0, 0), false, Body::Kinematic);
        });
        Ticks(2);
        c.change(*rail, *gate, *other);
        Ticks(1);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 0), kForward, hit));
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // The runner steps in just past the near face: a contact.
        log.lines.clear();
        runner->transform()->SetPosition(Vec3(0, 0, c.distance - 0.4f));
        Ticks(1);
        EXPECT_EQ(log.Count("runner<-gate"), 1);
        SceneTest::TearDown();
    }
}

TEST_F(PhysicsTest, AKinematicPieceSwitchedToDynamicFallsAndComesToRestOnTheGround) {
    SceneObject* wall = nullptr;
    std::vector<Rigidbody*> pieces;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);
        wall = s.CreateObject("wall");
        wall->transform()->SetPosition(Vec3(0, 0, 8));
        for (int i = 0; i < 4; ++i) {
            SceneObject* p = s.CreateObject("piece" + std::to_string(i), wall->transform());
            p->transform()->SetLocalPosition(Vec3(-0.75f + 0.5f * i, 2.0f + 0.1f * i, 0));
            p->transform()->SetLocalEulerAngles(Vec3(0, 0, 20.0f * i));
            p->AddComponent<BoxCollider>()->size = Vec3(0.5f, 0.5f, 0.5f);
            auto* rb        = p->AddComponent<Rigidbody>();
            rb->isKinematic = true;
            rb->useGravity  = false;
            pieces.push_back(rb);
        }
    });
    RunUntil(1.0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pieces[i]->transform()->position().y, 2.0f + 0.1f * i, 1e-6f);
    EXPECT_EQ(PhysicsWorld::Instance()->bodyCount(), 0);

    // The wall breaks.
    for (Rigidbody* rb : pieces) {
        rb->useGravity  = true;
        rb->isKinematic = false;
    }
    Ticks(5);
    EXPECT_EQ(PhysicsWorld::Instance()->bodyCount(), 4);
    for (Rigidbody* rb : pieces) EXPECT_LT(rb->velocity().y, -0.5f);
    RunUntil(7.0);
    for (Rigidbody* rb : pieces) {
        SCOPED_TRACE(rb->gameObject()->name());
        const Vec3 p = rb->transform()->position();
        EXPECT_GT(p.y, 0.15f); // on the ground, not through it
        EXPECT_LT(p.y, 0.45f); // a 0.5 cube lies with its centre near 0.25 (corner up at most 0.43)
        EXPECT_LT(glm::length(rb->velocity()), 0.05f);
        EXPECT_TRUE(rb->IsSleeping());
        EXPECT_EQ(rb->transform()->parent(), wall->transform()); // still under the wall
    }
}

// The pieces of a wall wait on an inactive object and join when it comes on (the world leaves
// what sits on inactive objects alone until an active flag changes). A push given while waiting
// is dropped, as for every body out of the simulation.
TEST_F(PhysicsTest, ABodyOnAnInactiveObjectJoinsWhenItComesBackAndDropsPushesGivenMeanwhile) {
    SceneObject* holder = nullptr;
    Rigidbody *pushed = nullptr, *still = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);
        holder = s.CreateObject("holder");
        holder->SetActive(false);
        for (float x : {-2.0f, 2.0f}) {
            SceneObject* p = s.CreateObject(x < 0 ? "pushed" : "still", holder->transform());
            p->transform()->SetLocalPosition(Vec3(x, 3, 0));
            p->AddComponent<BoxCollider>();
            (x < 0 ? pushed : still) = p->AddComponent<Rigidbody>();
        }
    });
    Ticks(5);
    EXPECT_EQ(PhysicsWorld::Instance()->bodyCount(), 0);
    pushed->AddForce(Vec3(0, 0, 50), ForceMode::VelocityChange);
    Ticks(3);
    EXPECT_EQ(pushed->transform()->position(), Vec3(-2, 3, 0));

    holder->SetActive(true);
    Ticks(1);
    EXPECT_EQ(PhysicsWorld::Instance()->bodyCount(), 2);
    RunUntil(Time::timeAsDouble() + 2.0);
    for (Rigidbody* rb : {pushed, still}) {
        SCOPED_TRACE(rb->gameObject()->name());
        EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.05f); // fell onto the ground
        EXPECT_NEAR(rb->transform()->position().z, 0.0f, 1e-3f);  // and no push survived the wait
    }

    // Off again: out of the simulation, and its collider takes part in nothing.
    holder->SetActive(false);
    Ticks(1);
    EXPECT_EQ(PhysicsWorld::Instance()->bodyCount(), 0);
    EXPECT_FALSE(Physics::Raycast(Vec3(-2, 5, 0), -kUp, 4.5f)); // down to just above the ground
    holder->SetActive(true);
    Ticks(1);
    EXPECT_TRUE(Physics::Raycast(Vec3(-2, 5, 0), -kUp, 4.5f));
}

// Every world takes its contacts from the same pools: a world that goes gives back all it took,
// however it goes (bodies resting on the ground, a scene unloaded under them, the world itself
// uninstalled with its scene still loaded).
TEST_F(PhysicsTest, AWorldThatGoesGivesBackEveryPooledContact) {
    auto pile = [&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);
        Box(s, "gate", Vec3(0, 1, 0), true, Body::None);
        for (int i = 0; i < 6; ++i) {
            SceneObject* o = s.CreateObject("box" + std::to_string(i));
            o->transform()->SetPosition(Vec3(-3.0f + static_cast<float>(i), 0.6f + 0.4f * static_cast<float>(i), 0));
            o->AddComponent<BoxCollider>();
            o->AddComponent<Rigidbody>();
        }
    };
    const int before = PhysicsWorld::pooledInUse();
    LoadScene(pile);
    RunUntil(1.0);
    EXPECT_GT(PhysicsWorld::pooledInUse(), before); // the boxes touch the ground
    SceneManager::UnloadActive();
    EXPECT_EQ(PhysicsWorld::pooledInUse(), before);

    LoadScene(pile);
    RunUntil(1.0);
    PhysicsWorld::Uninstall(); // the scene stays; its colliders outlive the world
    EXPECT_EQ(PhysicsWorld::pooledInUse(), before);
    SceneManager::UnloadActive();
    PhysicsWorld::Install();
}

TEST_F(PhysicsTest, ABodyWithAShortSleepDelaySleepsSoonerAndAPushWakesIt) {
    Rigidbody *quick = nullptr, *slow = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);
        for (float x : {-3.0f, 3.0f}) {
            SceneObject* o = s.CreateObject(x < 0 ? "quick" : "slow");
            o->transform()->SetPosition(Vec3(x, 0.55f, 0)); // lands at once
            o->AddComponent<BoxCollider>();
            (x < 0 ? quick : slow) = o->AddComponent<Rigidbody>();
        }
        quick->sleepDelay = 0.5f;
    });
    RunUntil(1.2);
    EXPECT_TRUE(quick->IsSleeping());
    EXPECT_FALSE(slow->IsSleeping());
    RunUntil(3.0);
    EXPECT_TRUE(slow->IsSleeping());

    quick->AddForce(Vec3(0, 3, 0), ForceMode::VelocityChange);
    Ticks(2);
    EXPECT_FALSE(quick->IsSleeping());
    EXPECT_GT(quick->transform()->position().y, 0.55f);
}

TEST_F(PhysicsTest, BodiesWithOffsetOrSeveralBoxesLandOnTheirBoxes) {
    // A box raised half a unit above its object's origin, and a body of two boxes on children.
    SceneObject *raised = nullptr, *cart = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);

        raised = s.CreateObject("raised");
        raised->transform()->SetPosition(Vec3(-5, 3, 0));
        raised->AddComponent<BoxCollider>()->center = Vec3(0, 0.5f, 0);
        raised->AddComponent<Rigidbody>();

        cart = s.CreateObject("cart");
        cart->transform()->SetPosition(Vec3(5, 3, 0));
        for (float x : {-1.0f, 1.0f}) {
            SceneObject* wheel = s.CreateObject("wheel", cart->transform());
            wheel->transform()->SetLocalPosition(Vec3(x, 0, 0));
            wheel->AddComponent<BoxCollider>();
        }
        cart->AddComponent<Rigidbody>()->mass = 2.0f;
    });
    RunUntil(4.0);
    EXPECT_NEAR(raised->transform()->position().y, 0.0f, 0.05f); // its box rests on the ground
    EXPECT_NEAR(raised->transform()->position().x, -5.0f, 0.05f);
    EXPECT_NEAR(cart->transform()->position().y, 0.5f, 0.05f);
    for (Transform* wheel : cart->transform()->children()) EXPECT_NEAR(wheel->position().y, 0.5f, 0.05f);
    EXPECT_NEAR(glm::dot(cart->transform()->up(), kUp), 1.0f, 1e-3f); // landed flat
    EXPECT_EQ(PhysicsWorld::Instance()->bodyCount(), 2);
}

TEST_F(PhysicsTest, VelocityForcesAndGravitySwitchMoveADynamicBody) {
    Rigidbody* rb = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* o = s.CreateObject("body");
        o->AddComponent<BoxCollider>();
        rb             = o->AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->mass       = 2.0f;
    });
    Ticks(1);
    rb->SetVelocity(Vec3(0, 0, 3));
    Ticks(50); // one second
    EXPECT_NEAR(rb->transform()->position().z, 3.0f, 0.02f);
    EXPECT_NEAR(rb->transform()->position().y, 0.0f, 1e-5f);

    rb->SetVelocity(Vec3(0.0f));
    rb->AddForce(Vec3(4, 0, 0), ForceMode::Impulse); // 4 / 2 kg = 2 units per second
    Ticks(1);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-4f);
    rb->AddForce(Vec3(1, 0, 0), ForceMode::VelocityChange);
    Ticks(1);
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-4f);

    // Moving the transform of a dynamic body puts it there.
    rb->transform()->SetPosition(Vec3(0, 10, 0));
    rb->SetVelocity(Vec3(0.0f));
    rb->useGravity = true;
    Ticks(50);
    EXPECT_NEAR(rb->transform()->position().y, 10.0f - 0.5f * 9.81f, 0.15f);
    EXPECT_LT(rb->velocity().y, -9.0f);
}

// ---- Layer collision matrix -------------------------------------------------------------------------
struct PhysicsLayerTest : PhysicsTest {
    void TearDown() override {
        PhysicsTest::TearDown();
        Physics::IgnoreLayerCollision(5, 5, false);
        Physics::IgnoreLayerCollision(5, 6, false);
    }
    // A unit box dropped from `y` onto a ground on layer 0.
    Rigidbody* Falling(Scene& s, const std::string& name, float y, int layer) {
        SceneObject* o = Box(s, name, Vec3(0, y, 0), false, Body::Dynamic, layer);
        auto*        rb = o->GetComponent<Rigidbody>();
        rb->useGravity  = true;
        return rb;
    }
};

TEST_F(PhysicsLayerTest, BodiesOnLayersThatIgnoreEachOtherFallThroughEachOtherOntoTheGround) {
    Physics::IgnoreLayerCollision(5, 5);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(5, 5));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(5, 6));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(5, 40)); // out of range: collides with all
    Rigidbody *low = nullptr, *high = nullptr, *other = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(40, 1, 40);
        low   = Falling(s, "low", 0.5f, 5);
        high  = Falling(s, "high", 1.7f, 5);
        other = Falling(s, "other", 3.0f, 6); // collides with layer 5: lands on the pile
    });
    RunUntil(4.0);
    EXPECT_NEAR(low->transform()->position().y, 0.5f, 0.05f);
    EXPECT_NEAR(high->transform()->position().y, 0.5f, 0.05f); // through "low", onto the ground
    EXPECT_NEAR(other->transform()->position().y, 1.5f, 0.05f);
}

TEST_F(PhysicsLayerTest, IgnoredLayersReportNoTriggerContactsAndAChangeTakesEffectAtTheNextStep) {
    SceneObject *gate = nullptr, *runner = nullptr;
    Physics::IgnoreLayerCollision(5, 6);
    LoadScene([&](Scene& s) {
        gate   = Box(s, "gate", Vec3(0, 0, 0), true, Body::None, 5);
        runner = Box(s, "runner", Vec3(0, 0, 0.5f), false, Body::Kinematic, 6);
    });
    Ticks(3);
    EXPECT_TRUE(log.lines.empty());

    Physics::IgnoreLayerCollision(5, 6, false); // the overlap they already have is an entry now
    Ticks(2);
    EXPECT_EQ(log.Count("runner<-gate"), 1);
    EXPECT_EQ(log.Count("gate<-runner"), 1);

    // On a layer the gate ignores the overlap ends; back on its own layer it is a new entry.
    Physics::IgnoreLayerCollision(5, 5);
    runner->SetLayer(5);
    Ticks(2);
    runner->SetLayer(6);
    runner->transform()->Translate(Vec3(0, 0, 0.1f)); // still inside
    Ticks(2);
    EXPECT_EQ(log.Count("runner<-gate"), 2);
    EXPECT_EQ(log.Count("gate<-runner"), 2);
}

} // namespace
} // namespace rr::test
