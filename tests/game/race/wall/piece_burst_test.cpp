// PieceBurst: a wall piece gets its push and spin once, at the first physics tick after the wall
// lets it go, and never while it is still held (kinematic).
#include "tests/support/scene_fixture.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "game/race/wall/piece_burst.h"

#include <algorithm>

namespace rr::test {
namespace {

class PieceBurstTest : public SceneTest {
protected:
    void SetUp() override { PhysicsWorld::Install(); }
    void TearDown() override {
        SceneTest::TearDown();
        PhysicsWorld::Uninstall();
    }

    // A held piece in the air (no ground: nothing but the push moves it sideways).
    void Build(bool withBody) {
        LoadScene([this, withBody](Scene& s) {
            SceneObject* piece = s.CreateObject("Piece");
            piece->transform()->SetPosition({0.0f, 5.0f, 0.0f});
            piece->AddComponent<BoxCollider>();
            if (withBody) {
                body              = piece->AddComponent<Rigidbody>();
                body->isKinematic = true;
                body->useGravity  = false;
            }
            burst       = piece->AddComponent<PieceBurst>();
            burst->push = {0.5f, 1.0f, 2.5f};
            burst->spin = {4.0f, 0.0f, -3.0f};
        });
    }
    void LetGo() {
        body->useGravity  = true;
        body->isKinematic = false;
    }

    Ref<Rigidbody>  body;
    Ref<PieceBurst> burst;
};

TEST_F(PieceBurstTest, HeldPieceWaitsThenGetsOnePushAndSpinAtTheFirstTickAfterTheBreak) {
    Build(true);
    Frames(10);
    EXPECT_FALSE(burst->burst());
    EXPECT_EQ(body->velocity(), Vec3(0.0f));
    EXPECT_EQ(body->transform()->position(), Vec3(0.0f, 5.0f, 0.0f));

    LetGo();
    Frame();
    ASSERT_TRUE(burst->burst());
    // Sideways and along the run the push is all there is (gravity acts on y only).
    EXPECT_NEAR(body->velocity().x, 0.5f, 1e-3f);
    EXPECT_NEAR(body->velocity().z, 2.5f, 1e-3f);
    const float zAfterBurst = body->transform()->position().z;

    // No second push: the velocity along the run stays what the first gave.
    Frames(10);
    EXPECT_NEAR(body->velocity().z, 2.5f, 1e-2f);
    EXPECT_GT(body->transform()->position().z, zAfterBurst);
}

// A piece thrown hard sideways out of a wall whose lane is 1.5 to either side of x = 2: with the
// lane given it bounces off the lane's side (either side), without it it flies on into the next lane.
TEST_F(PieceBurstTest, APieceThrownSidewaysStaysInItsLane) {
    struct Case {
        float push, halfWidth;
    };
    for (const Case& c : {Case{4.0f, 1.5f}, Case{-4.0f, 1.5f}, Case{4.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "push " << c.push << ", half width " << c.halfWidth);
        LoadScene([this, c](Scene& s) {
            SceneObject* wall = s.CreateObject("Wall");
            wall->transform()->SetPosition({2.0f, 0.0f, 0.0f});
            SceneObject* piece = s.CreateObject("Piece", wall->transform());
            piece->transform()->SetLocalPosition({0.0f, 5.0f, 0.0f});
            piece->AddComponent<BoxCollider>();
            body                 = piece->AddComponent<Rigidbody>();
            body->isKinematic    = true;
            body->useGravity     = false;
            burst                = piece->AddComponent<PieceBurst>();
            burst->push          = {c.push, 0.0f, 1.0f};
            burst->lane          = wall->transform();
            burst->laneHalfWidth = c.halfWidth;
        });
        Frame();
        body->isKinematic = false;
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 120; ++i) {
            Frame();
            lowest  = std::min(lowest, body->transform()->position().x);
            highest = std::max(highest, body->transform()->position().x);
        }
        if (c.halfWidth == 0.0f) {
            EXPECT_GT(highest, 6.0f); // no lane: it crosses into the next one
            continue;
        }
        // At most one physics step past the side before it is put back.
        EXPECT_GE(lowest, 0.5f - 0.1f);
        EXPECT_LE(highest, 3.5f + 0.1f);
        EXPECT_TRUE(highest > 3.4f || lowest < 0.6f) << "the piece never reached the side";
    }
}

TEST_F(PieceBurstTest, APieceWithoutABodyIsLeftAlone) {
    Build(false);
    Frames(5);
    EXPECT_FALSE(burst->burst());
}

} // namespace
} // namespace rr::test
