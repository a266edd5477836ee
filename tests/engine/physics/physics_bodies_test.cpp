// The physics world's bodies: static boxes that move, bodies that fall, rest, sleep and wake, and
// the layer collision matrix.
#include "tests/engine/physics/physics_fixture.h"

#include <functional>
#include <map>
#include <string>

namespace rr::test {
namespace {

// ---- Rigid bodies ------------------------------------------------------------------------------------
// A static box that stands still is not looked at by the steps; every way of moving, resizing or
// changing one must still reach the ray casts and the contacts at the next step, also after a long
// time standing still.
TEST_F(PhysicsTest, AStaticBoxMovedThroughItsParentsOrResizedIsSeenAtTheNextStep) {
    struct Case {
        const char*                                                                   what;
        std::function<void(SceneObject& rail, SceneObject& gate, SceneObject& other)> change;
        float       distance;               // of the gate's near face
        const char* seen  = "runner<-gate"; // the contact line when the runner steps in
        int         times = 1;
    } cases[] = {
        {"nothing", [](SceneObject&, SceneObject&, SceneObject&) {}, 4.5f},
        {"parent moved",
         [](SceneObject& rail, SceneObject&, SceneObject&) { rail.transform()->Translate(Vec3(0, 0, 2)); }, 6.5f},
        {"parent scaled",
         [](SceneObject& rail, SceneObject&, SceneObject&) { rail.transform()->SetLocalScale(Vec3(1, 1, 2)); }, 9.0f},
        {"centre moved",
         [](SceneObject&, SceneObject& gate, SceneObject&) {
             gate.GetComponent<BoxCollider>()->SetCenter(Vec3(0, 0, 1));
         },
         5.5f},
        {"grown",
         [](SceneObject&, SceneObject& gate, SceneObject&) {
             gate.GetComponent<BoxCollider>()->SetSize(Vec3(1, 1, 3));
         },
         3.5f},
        {"new parent",
         [](SceneObject&, SceneObject& gate, SceneObject& other) {
             gate.transform()->SetParent(other.transform(), false);
         },
         14.5f},
        {"new parent, which then moved",
         [this](SceneObject&, SceneObject& gate, SceneObject& other) {
             gate.transform()->SetParent(other.transform(), false);
             Ticks(2);
             other.transform()->Translate(Vec3(0, 0, 2));
         },
         16.5f},
        {"parent given a parent",
         [](SceneObject& rail, SceneObject&, SceneObject& other) {
             rail.transform()->SetParent(other.transform(), false);
         },
         14.5f},
        {"parent moved after a long time standing",
         [this](SceneObject& rail, SceneObject&, SceneObject&) {
             Ticks(300);
             rail.transform()->Translate(Vec3(0, 0, 2));
         },
         6.5f},
        {"switched off for a long time and on again",
         [this](SceneObject&, SceneObject& gate, SceneObject&) {
             gate.GetComponent<BoxCollider>()->SetEnabled(false);
             Ticks(300);
             gate.GetComponent<BoxCollider>()->SetEnabled(true);
         },
         4.5f},
        {"no longer a trigger",
         [](SceneObject&, SceneObject& gate, SceneObject&) { gate.GetComponent<BoxCollider>()->SetTrigger(false); },
         4.5f, "runner<-gate", 0},
        // The gate now moves with the rail's body: its contacts reach the rail too.
        {"a rigid body on its parent",
         [](SceneObject& rail, SceneObject&, SceneObject&) { rail.AddComponent<Rigidbody>()->isKinematic = true; },
         4.5f, "rail<-runner", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject *rail = nullptr, *gate = nullptr, *other = nullptr, *runner = nullptr;
        LoadScene([&](Scene& s) {
            rail = s.CreateObject("rail");
            rail->AddComponent<ContactProbe>(&log);
            other = s.CreateObject("other");
            other->transform()->SetPosition(Vec3(0, 0, 10));
            gate = s.CreateObject("gate", rail->transform());
            gate->transform()->SetLocalPosition(Vec3(0, 0, 5));
            gate->AddComponent<BoxCollider>()->SetTrigger(true);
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
        EXPECT_EQ(log.Count(c.seen), c.times);
        SceneTest::TearDown();
    }
}

TEST_F(PhysicsTest, AKinematicPieceSwitchedToDynamicFallsAndComesToRestOnTheGround) {
    SceneObject*            wall = nullptr;
    std::vector<Rigidbody*> pieces;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));
        wall = s.CreateObject("wall");
        wall->transform()->SetPosition(Vec3(0, 0, 8));
        for (int i = 0; i < 4; ++i) {
            SceneObject* p = s.CreateObject("piece" + std::to_string(i), wall->transform());
            p->transform()->SetLocalPosition(Vec3(-0.75f + 0.5f * i, 2.0f + 0.1f * i, 0));
            p->transform()->SetLocalEulerAngles(Vec3(0, 0, 20.0f * i));
            p->AddComponent<BoxCollider>()->SetSize(Vec3(0.5f, 0.5f, 0.5f));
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
    Rigidbody *  pushed = nullptr, *still = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* ground = s.CreateObject("ground");
        ground->transform()->SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));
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
        EXPECT_NEAR(rb->transform()->position().z, 0.0f, 1e-3f); // and no push survived the wait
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
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));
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
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));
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
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));

        raised = s.CreateObject("raised");
        raised->transform()->SetPosition(Vec3(-5, 3, 0));
        raised->AddComponent<BoxCollider>()->SetCenter(Vec3(0, 0.5f, 0));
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
        SceneObject* o  = Box(s, name, Vec3(0, y, 0), false, Body::Dynamic, layer);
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
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(40, 1, 40));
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

// A static gate parks in the sync once it stands still; a layer given to it later must still
// reach the contacts at the next step (here: to a layer the runner's ignores, and back).
TEST_F(PhysicsLayerTest, AStaticGatePutOnAnotherLayerAfterStandingStillIsFilteredByItsNewLayer) {
    SceneObject *gate = nullptr, *runner = nullptr;
    Physics::IgnoreLayerCollision(5, 6);
    LoadScene([&](Scene& s) {
        gate   = Box(s, "gate", Vec3(0, 0, 0), true, Body::None, 6);
        runner = Box(s, "runner", Vec3(0, 0, 4.0f), false, Body::Kinematic, 6);
    });
    Ticks(300);
    gate->SetLayer(5);
    runner->transform()->SetPosition(Vec3(0, 0, 0.5f));
    Ticks(2);
    EXPECT_EQ(log.Count("runner<-gate"), 0);

    gate->SetLayer(6);
    Ticks(2);
    EXPECT_EQ(log.Count("runner<-gate"), 1);
}

} // namespace
} // namespace rr::test
