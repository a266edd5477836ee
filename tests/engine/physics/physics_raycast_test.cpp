// The physics world's ray casts: masks, lengths, the order of all hits, what is not hit.
#include "tests/engine/physics/physics_fixture.h"

#include <functional>
#include <map>
#include <string>

namespace rr::test {
namespace {

// ---- Ray casts ---------------------------------------------------------------------------------------
struct PhysicsRaycastTest : PhysicsTest {
    void SetUp() override {
        // The base call installs the physics world; this override replaces it, so leaving the call
        // out would give the casts no world to query.
        PhysicsTest::SetUp();
        // Along +z: walls (triggers on layer 3) at 5 and 15, a solid box on layer 0 at 10.
        LoadScene([&](Scene& s) {
            // Unit boxes reach half a unit either side of their centre, so a ray from z = 0 meets
            // near faces at 4.5, 9.5 and 14.5.
            Box(s, "wallNear", Vec3(0, 1, 5), true, Body::None, 3);
            Box(s, "block", Vec3(0, 1, 10), false, Body::None, 0);
            Box(s, "wallFar", Vec3(0, 1, 15), true, Body::None, 3);
        });
        Frame();
    }
    // Keeps the order of the hits, so comparing the result checks sorting as well as membership.
    static std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (auto& h : hits) out.push_back(h.gameObject()->name());
        return out;
    }
};

TEST_F(PhysicsRaycastTest, MaskAndLengthChooseTheHitsAndAllHitsComeFarthestFirst) {
    const Vec3 origin(0, 1, 0);
    // Bit n of a mask selects layer n: 8u is layer 3, the walls, and 1u is layer 0, the block.
    // Length 12 reaches the face at 4.5 but not the one at 14.5, and 4.4 stops just short of the
    // first.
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
        // The length is a world distance, not a multiple of the direction: scaled by 3, the 4.4
        // case would reach 13.2 and wrongly hit two boxes.
        auto hits = Physics::RaycastAll(origin, kForward * 3.0f, c.length, c.mask); // direction need not be unit
        EXPECT_EQ(Names(hits), c.names);
        RaycastHit nearest;
        // The single cast must agree with the full list, whose last entry is the nearest hit.
        EXPECT_EQ(Physics::Raycast(origin, kForward, nearest, c.length, c.mask), !c.names.empty());
        if (!c.names.empty()) {
            EXPECT_EQ(nearest.gameObject()->name(), c.names.back());
            EXPECT_FLOAT_EQ(nearest.distance, hits.back().distance);
        }
    }
    auto hits = Physics::RaycastAll(origin, kForward, 18.0f, 8u);
    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].distance, 14.5f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hits[1].point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(glm::distance(hits[1].normal, -kForward), 0.0f, 1e-5f);
    EXPECT_TRUE(hits[1].collider->isTrigger());
}

TEST_F(PhysicsRaycastTest, DisabledInactiveAndSurroundingBoxesAreNotHit) {
    const Vec3 origin(0, 1, 0);
    scene().Find("wallNear")->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(Names(Physics::RaycastAll(origin, kForward, 18.0f, 8u)), std::vector<std::string>{"wallFar"});
    scene().Find("wallFar")->SetActive(false);
    EXPECT_TRUE(Physics::RaycastAll(origin, kForward, 18.0f, 8u).empty());
    // The second argument lets the lookup find an object that is inactive.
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
    // Taken after the reserve; two hits fit in eight slots, so refilling the vector need not
    // reallocate, while appending over ten rounds would outgrow it.
    const RaycastHit* storage = hits.data();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Physics::RaycastAll(Vec3(0, 1, 0), kForward, hits, 18.0f, 8u), 2);
        EXPECT_EQ(hits.data(), storage);
    }
    // Length 3 ends before the first face at 4.5, so the two hits left from the loop must be
    // cleared.
    EXPECT_EQ(Physics::RaycastAll(Vec3(0, 1, 0), kForward, hits, 3.0f, 8u), 0);
    EXPECT_TRUE(hits.empty());
}

} // namespace
} // namespace rr::test
