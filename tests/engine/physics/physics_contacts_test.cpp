// The physics world driven by real frames: trigger contacts and the colliders that take part in them.
#include "tests/engine/physics/physics_fixture.h"

#include <functional>
#include <map>
#include <string>

namespace rr::test {
namespace {

// ---- Trigger contacts ------------------------------------------------------------------------------
TEST_F(PhysicsTest, AKinematicBodyEnteringAStaticTriggerReportsOncePerEntryToBothSides) {
    SceneObject*             runner = nullptr;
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
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));
        Box(s, "zone", Vec3(0, 3.5f, 0), true, Body::None); // fallen through on the way down
        body = s.CreateObject("body");
        body->transform()->SetPosition(Vec3(0, 6, 0));
        body->AddComponent<BoxCollider>();
        body->AddComponent<Rigidbody>();
        sensor = s.CreateObject("sensor", body->transform());
        sensor->transform()->SetLocalPosition(Vec3(0, 0, 0));
        auto* box = sensor->AddComponent<BoxCollider>();
        box->SetTrigger(true);
        box->SetSize(Vec3(1.2f)); // sticks out under the body's own box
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
    Template     bullet("Bullet", [&](SceneObject& root) {
        root.AddComponent<Rigidbody>()->isKinematic = true; // the body before its collider, this time
        root.AddComponent<BoxCollider>()->SetTrigger(true);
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

TEST_F(PhysicsTest, TheObjectsScaleSizesItsCollider) {
    SceneObject *parent = nullptr, *wall = nullptr;
    LoadScene([&](Scene& s) {
        parent = s.CreateObject("parent");
        parent->transform()->SetLocalScale(Vec3(1, 1, 2));
        wall = s.CreateObject("wall", parent->transform());
        wall->transform()->SetPosition(Vec3(0, 0, 10));
        wall->transform()->SetLocalScale(Vec3(1, 1, 2)); // 4 deep in the world
        auto* box = wall->AddComponent<BoxCollider>();
        box->SetSize(Vec3(1, 1, 1));
        box->SetCenter(Vec3(0, 0, 0.25f)); // a quarter of the local depth: one unit in the world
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

} // namespace
} // namespace rr::test
