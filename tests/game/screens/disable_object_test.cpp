// DisableObject: a collider on layer 6 that enters switches the box collider off; any other layer
// leaves it on.
#include "tests/support/scene_fixture.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/screens/disable_object.h"

namespace rr::test {
namespace {

// Checks that the layer of the entering collider alone decides whether the box is switched off.
// Each case loads a fresh scene with a trigger box at the origin and a mover five units away,
// moves the mover in, out and in again, and reads the box's enabled flag. TearDown ends the scene
// first and uninstalls the physics world last.
struct DisableObjectTest : SceneTest {
    void SetUp() override { PhysicsWorld::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        PhysicsWorld::Uninstall();
    }
};

TEST_F(DisableObjectTest, OnlyAColliderOnLayerSixSwitchesTheBoxOff) {
    struct Case {
        int  layer;
        bool offAfter;
    };
    for (const Case c : {Case{6, true}, Case{0, false}, Case{3, false}, Case{7, false}}) {
        BoxCollider* box   = nullptr;
        SceneObject* mover = nullptr;
        LoadScene([&](Scene& s) {
            SceneObject* gate = s.CreateObject("Gate");
            box               = gate->AddComponent<BoxCollider>();
            box->SetTrigger(true);
            gate->AddComponent<DisableObject>();
            mover = s.CreateObject("Mover");
            mover->SetLayer(c.layer);
            mover->transform()->SetPosition({0.0f, 0.0f, -5.0f});
            mover->AddComponent<BoxCollider>();
            // Kinematic and without gravity, so the mover changes place only when the test sets
            // its position.
            auto* body        = mover->AddComponent<Rigidbody>();
            body->isKinematic = true;
            body->useGravity  = false;
        });
        Frames(3);
        // Guards against a false pass: the box must still be on before the mover arrives.
        EXPECT_TRUE(box->enabled());
        mover->transform()->SetPosition({0.0f, 0.0f, 0.0f});
        Frames(5);
        EXPECT_EQ(!box->enabled(), c.offAfter) << "layer " << c.layer;
        // Going out and in again changes nothing more.
        mover->transform()->SetPosition({0.0f, 0.0f, -5.0f});
        Frames(5);
        mover->transform()->SetPosition({0.0f, 0.0f, 0.0f});
        Frames(5);
        EXPECT_EQ(!box->enabled(), c.offAfter) << "layer " << c.layer;
    }
}

} // namespace
} // namespace rr::test
