#pragma once
// The physics tests' fixture: a scene with the physics world, unit boxes with optional bodies that
// note every trigger contact, and a way to run a number of physics ticks.
#include "tests/support/scene_fixture.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rr::test {

// Notes every trigger contact its object receives, as "self<-other".
struct ContactLog {
    std::vector<std::string> lines;
    int Count(const std::string& l) const { return static_cast<int>(std::count(lines.begin(), lines.end(), l)); }
};

struct ContactProbe : Component {
    explicit ContactProbe(ContactLog* l) : log(l) {}
    ContactLog* log;
    void        OnTriggerEnter(Collider& other) override {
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
        o->AddComponent<BoxCollider>()->SetTrigger(trigger);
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

} // namespace rr::test
