// The round shapes' coarser versions for drawing them small (Mesh::Coarser): the outline each
// gives, measured against the true round shape, and the triangles it saves.
#include "engine/render/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace rr {
namespace {

// How far the true shape reaches in direction `u` (unit), in mesh units.
using Support = std::function<float(Vec3)>;
float Across(Vec3 u) { return std::sqrt(u.x * u.x + u.z * u.z); }

struct RoundCase {
    const char*              name;
    std::function<MeshPtr()> make;
    Support                  reach;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

// The most the mesh's outline falls short of the true shape's, over directions all round: the
// outline of a convex body seen along any view reaches as far as the body does across it.
float OutlineShortfall(const Mesh& m, const Support& reach) {
    float worst = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        // Fibonacci points on the sphere of directions.
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / 4000.0f, r = std::sqrt(1.0f - y * y);
        const float a = 2.39996323f * static_cast<float>(i);
        const Vec3  u(r * std::cos(a), y, r * std::sin(a));
        float       far = -1e9f;
        for (const MeshVertex& v : m.vertices()) far = std::max(far, glm::dot(u, v.position));
        worst = std::max(worst, reach(u) - far);
    }
    return worst;
}

class RoundDetail : public ::testing::TestWithParam<RoundCase> {};

// At every size on the screen the mesh drawn keeps its outline within half a pixel of the round
// one (or no worse than the mesh as made, where that is already further off), never has more
// triangles than the mesh as made, and small it has far fewer.
TEST_P(RoundDetail, OutlineWithinHalfAPixelWithFewerTriangles) {
    const MeshPtr made = GetParam().make();
    ASSERT_GT(made->outlineError(), 0.0f);
    const float madeShortfall = OutlineShortfall(*made, GetParam().reach);
    EXPECT_LE(madeShortfall, made->outlineError() * 1.001f + 1e-6f) << "the error the mesh states is a bound";
    for (float pixels : {2.0f, 6.0f, 15.0f, 40.0f, 90.0f, 250.0f, 2000.0f}) { // one mesh unit on the screen
        SCOPED_TRACE(std::to_string(pixels) + " px");
        const MeshPtr& coarser = made->Coarser(pixels, 0.5f, 8.0f);
        const Mesh&    drawn   = coarser ? *coarser : *made;
        EXPECT_LE(OutlineShortfall(drawn, GetParam().reach) * pixels, std::max(0.5f, madeShortfall * pixels) + 1e-3f);
        EXPECT_LE(drawn.indices().size(), made->indices().size());
        if (pixels > 8.0f) {
            EXPECT_LE(drawn.shadingStep(), made->shadingStep() * 1.001f) << "shaded as smooth";
        }
        if (pixels <= 6.0f) {
            EXPECT_LT(drawn.indices().size() * 2, made->indices().size()) << drawn.name();
        }
        // Every triangle faces out, its normals with it (the renderer culls by winding).
        for (size_t t = 0; coarser && t < drawn.indices().size(); t += 3) {
            const auto& v = drawn.vertices();
            const Vec3  a = v[drawn.indices()[t]].position, b = v[drawn.indices()[t + 1]].position,
                       c = v[drawn.indices()[t + 2]].position;
            const Vec3 n = glm::cross(b - a, c - a);
            ASSERT_GT(glm::length(n), 1e-7f) << drawn.name() << " triangle " << t / 3 << " has no area";
            ASSERT_GT(glm::dot(n, a + b + c), 0.0f) << drawn.name() << " triangle " << t / 3;
            ASSERT_GT(glm::dot(v[drawn.indices()[t]].normal, n), 0.0f) << drawn.name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Render, RoundDetail,
    ::testing::Values(RoundCase{"Sphere20", [] { return Mesh::Sphere(20); }, [](Vec3) { return 0.5f; }},
                      RoundCase{"Sphere10", [] { return Mesh::Sphere(10); }, [](Vec3) { return 0.5f; }},
                      RoundCase{"Capsule16", [] { return Mesh::Capsule(16); },
                                [](Vec3 u) { return 0.25f + 0.25f * std::fabs(u.y); }},
                      RoundCase{"Cylinder20", [] { return Mesh::Cylinder(20); },
                                [](Vec3 u) { return 0.5f * Across(u) + 0.5f * std::fabs(u.y); }},
                      RoundCase{"Cone14", [] { return Mesh::Cone(14); },
                                [](Vec3 u) { return std::max(0.5f * Across(u) - 0.5f * u.y, 0.5f * u.y); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the built-in round shapes have coarser versions: a box's corners, a rounded box's bevels or
// a mesh of one's own stay as they are at any size.
TEST(RenderMeshDetail, OtherMeshesAreDrawnAsMade) {
    const MeshPtr own =
        Mesh::Create("Tri", {{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}}, {0, 1, 2});
    for (const MeshPtr& m : {Mesh::Box(), Mesh::RoundedBox(0.3f), Mesh::Plane(), own}) {
        EXPECT_EQ(m->outlineError(), 0.0f) << m->name();
        EXPECT_FALSE(m->Coarser(0.5f, 0.5f, 8.0f)) << m->name();
    }
}

} // namespace
} // namespace rr
