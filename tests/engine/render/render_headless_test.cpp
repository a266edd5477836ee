// The renderer's headless-safe parts: mesh geometry, particle simulation, rich text and layout,
// the generated sprites, GUI labels, the ImGui layer without a window, haptics, and the window
// mode's answer when there is no display.
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/haptics.h"
#include "engine/render/gui.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "engine/ui/sprites.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <limits>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

namespace rr {
namespace {

// ---- Meshes -------------------------------------------------------------------------------------------
struct MeshCase {
    const char*              name;
    std::function<MeshPtr()> make;
    // Full extent along each axis, not half. A y of 0 marks a flat mesh, for which the test takes
    // straight up as the outward direction.
    Vec3                     size;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MeshCase; without it a failing case is printed as raw bytes.
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class MeshShapes : public ::testing::TestWithParam<MeshCase> {};

// Every built-in shape is wound counter-clockwise seen from outside (the renderer's culling relies
// on it), its vertex normals point outward, and it has the documented size.
TEST_P(MeshShapes, OutwardWindingNormalsAndSize) {
    MeshPtr m = GetParam().make();
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->indices().empty());
    ASSERT_EQ(m->indices().size() % 3, 0u);
    const auto& v       = m->vertices();
    int         checked = 0;
    for (size_t t = 0; t < m->indices().size(); t += 3) {
        Vec3 a = v[m->indices()[t]].position, b = v[m->indices()[t + 1]].position, c = v[m->indices()[t + 2]].position;
        // The cross product points toward the side from which a, b, c run counter-clockwise, and
        // its length is twice the triangle's area. For a = (0,0,0), b = (0,0,1), c = (1,0,0) it is
        // (0,1,0): facing up.
        Vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-7f) continue; // a pole's degenerate triangle
        // The direction from the origin to the triangle's centre stands for "outward". That holds
        // for a convex shape with the origin inside it, so a shape built off-centre or with
        // hollows would need another test.
        Vec3 centre = (a + b + c) / 3.0f;
        // The plane has no inside: it must face up.
        Vec3 outward = GetParam().size.y == 0.0f ? Vec3(0, 1, 0) : centre;
        EXPECT_GT(glm::dot(n, outward), 0.0f) << GetParam().name << " triangle " << t / 3;
        // A vertex normal only has to lie within 90 degrees of the face's own, so smooth shading
        // passes while a flipped normal fails.
        for (uint32_t k = 0; k < 3; ++k) EXPECT_GT(glm::dot(v[m->indices()[t + k]].normal, n), 0.0f) << GetParam().name;
        ++checked;
    }
    // Had every triangle been skipped as degenerate, the loop would have passed without comparing
    // anything.
    EXPECT_GT(checked, 0);
    Vec3 size = m->boundsMax() - m->boundsMin();
    EXPECT_NEAR(size.x, GetParam().size.x, 1e-3f) << GetParam().name;
    EXPECT_NEAR(size.y, GetParam().size.y, 1e-3f) << GetParam().name;
    EXPECT_NEAR(size.z, GetParam().size.z, 1e-3f) << GetParam().name;
    // Calls the factory a second time with the same arguments and compares the handles, not the
    // geometry: an equal but separate mesh fails.
    EXPECT_EQ(GetParam().make(), m) << "factories hand out one shared mesh";
}

// The last lambda makes each case's name the suffix of its test name, so names have to be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Render, MeshShapes,
                         ::testing::Values(MeshCase{"Box", [] { return Mesh::Box(); }, {1, 1, 1}},
                                           MeshCase{"RoundedBox", [] { return Mesh::RoundedBox(0.2f); }, {1, 1, 1}},
                                           MeshCase{"Cylinder", [] { return Mesh::Cylinder(); }, {1, 1, 1}},
                                           MeshCase{"Cone", [] { return Mesh::Cone(); }, {1, 1, 1}},
                                           MeshCase{"Sphere", [] { return Mesh::Sphere(); }, {1, 1, 1}},
                                           MeshCase{"Capsule", [] { return Mesh::Capsule(); }, {0.5f, 1, 0.5f}},
                                           MeshCase{"Plane", [] { return Mesh::Plane(); }, {1, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderMesh, CustomMeshDropsTrianglesOutsideItsVertices) {
    std::vector<MeshVertex> v = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}};
    // The second triangle names vertex 7 where only 0 to 2 exist. It goes as a whole, its valid 0
    // and 1 included, so that the remaining indices still come in threes.
    MeshPtr                 m = Mesh::Create("Wedge", v, {0, 2, 1, 0, 1, 7});
    EXPECT_EQ(m->indices(), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_NE(m->id(), Mesh::Box()->id());
}

// ---- Particles ----------------------------------------------------------------------------------------
class RenderParticles : public test::SceneTest {
protected:
    // Loads a scene with one emitter 5 units up. The setup runs while the scene is still being
    // built, so a playOnAwake switched off there takes effect before the emitter would start by
    // itself. The scene holds the emitter; the pointer returned is only borrowed.
    ParticleEmitter* Spawn(std::function<void(ParticleEmitter&)> setup) {
        ParticleEmitter* e = nullptr;
        LoadScene([&](Scene& s) {
            SceneObject* o = s.CreateObject("Fx");
            o->transform()->SetPosition({0, 5, 0});
            e = o->AddComponent<ParticleEmitter>();
            setup(*e);
        });
        return e;
    }
};

TEST_F(RenderParticles, OneShotEmitsRateTimesDurationThenStops) {
    ParticleEmitter* e = Spawn([](ParticleEmitter& p) {
        // 40 a second for 0.5 seconds makes 20. A lifetime of 10 outlasts the whole test, so
        // nothing expires and the live count is the number emitted.
        p.looping = false, p.duration = 0.5f, p.rate = 40, p.lifetime = 10, p.lifetimeJitter = 0;
    });
    RunUntil(2.0);
    EXPECT_FALSE(e->isPlaying());
    EXPECT_NEAR(e->particleCount(), 20, 1);
    e->Play(); // plays again from the start
    RunUntil(3.0);
    // The first 20 are still alive and the second run adds 20 more; the tolerance doubles because
    // each run may be one off.
    EXPECT_NEAR(e->particleCount(), 40, 2);
}

TEST_F(RenderParticles, LoopingReachesRateTimesLifetimeAndRespectsTheCap) {
    // Once particles die as fast as they are made, the live count settles at rate times lifetime:
    // 100 * 0.5 = 50. Without jitter they all live equally long, which keeps the count steady.
    ParticleEmitter* e = Spawn([](ParticleEmitter& p) { p.rate = 100, p.lifetime = 0.5f, p.lifetimeJitter = 0; });
    RunUntil(2.0);
    EXPECT_NEAR(e->particleCount(), 50, 3);
    // The cap is lowered below the number already alive. The check after it asks only that the
    // count does not grow past the earlier 50, not that the surplus vanishes at once.
    e->maxParticles = 10;
    e->Burst(100);
    RunUntil(2.5);
    EXPECT_LE(e->particleCount(), 50);
    // Starting from none, with no frame between the burst and the count, the result is exactly the
    // cap: 100 asked for, 10 made.
    e->Clear();
    e->Burst(100);
    EXPECT_EQ(e->particleCount(), 10);
}

TEST_F(RenderParticles, GravityDragAndStop) {
    ParticleEmitter* e = Spawn([](ParticleEmitter& p) {
        // With no starting speed and no jitter in it, the burst's particles move only as gravity
        // makes them, so the fall can be judged from the height they were spawned at.
        p.playOnAwake = false, p.gravity = 10, p.speed = 0, p.speedJitter = 0, p.lifetime = 5;
    });
    Frames(5);
    EXPECT_EQ(e->particleCount(), 0) << "playOnAwake off: nothing until asked";
    e->Burst(5);
    RunUntil(1.0);
    ASSERT_EQ(e->particleCount(), 5);
    for (const Particle& p : e->particles()) {
        EXPECT_LT(p.position.y, 1.0f); // fell about 4.5 from y = 5
        EXPECT_LT(p.velocity.y, -7.0f);
    }
    EXPECT_LT(e->particles()[0].color.a, 1.0f); // fading toward endColor
    // Passing true removes the living particles as well as ending emission; no frame runs before
    // the checks, so both have to hold at once.
    e->Stop(true);
    EXPECT_EQ(e->particleCount(), 0);
    EXPECT_FALSE(e->isAlive());
}

TEST_F(RenderParticles, NeverDrawFromTheGamesRandom) {
    // Notes the first number seed 7 gives, then seeds again. Had any particle code drawn from
    // Random in between, the last line would get a later number of the sequence. Both a burst and
    // running emission are tried, with two presets.
    Random::Seed(7);
    int expected = Random::Range(0, 1000000);
    Random::Seed(7);
    ParticleEmitter* e = Spawn([](ParticleEmitter& p) { p.ApplySparks(); });
    e->Burst(50);
    e->ApplyFlame();
    e->Play();
    Frames(30);
    // Without particles the comparison below would hold trivially.
    EXPECT_GT(e->particleCount(), 0);
    EXPECT_EQ(Random::Range(0, 1000000), expected);
}

// Through the fog a blended particle turns to the fog's colour like a mesh and keeps its opacity;
// an additive one is light and goes dark (adds nothing); out-of-range fog is clamped.
struct FogCase {
    const char*   name;
    ParticleBlend blend;
    // The fog's share at the particle: 0 is clear, 1 all fog. Some rows go outside that range on
    // purpose, to see it clamped.
    float         fog;
    Vec4          expected;
};
TEST(RenderParticleFog, BlendedTurnsToTheFogAdditiveFadesOut) {
    const Vec4    smoke(0.2f, 0.2f, 0.2f, 0.5f);
    const Vec3    fogColor(0.8f, 0.9f, 1.0f);
    // Blended colours go linearly to the fog's: halfway, red is 0.2 + 0.5 * (0.8 - 0.2) = 0.5.
    // Additive ones are scaled by what the fog leaves: at a quarter, 0.2 * 0.75 = 0.15. Alpha
    // stays 0.5 in every row.
    const FogCase cases[] = {
        {"blended, clear", ParticleBlend::Alpha, 0.0f, smoke},
        {"blended, half", ParticleBlend::Alpha, 0.5f, {0.5f, 0.55f, 0.6f, 0.5f}},
        {"blended, all fog", ParticleBlend::Alpha, 1.0f, {0.8f, 0.9f, 1.0f, 0.5f}},
        {"blended, past the end", ParticleBlend::Alpha, 3.0f, {0.8f, 0.9f, 1.0f, 0.5f}},
        {"additive, clear", ParticleBlend::Additive, 0.0f, smoke},
        {"additive, quarter", ParticleBlend::Additive, 0.25f, {0.15f, 0.15f, 0.15f, 0.5f}},
        {"additive, all fog", ParticleBlend::Additive, 1.0f, {0.0f, 0.0f, 0.0f, 0.5f}},
        {"additive, before the start", ParticleBlend::Additive, -1.0f, smoke},
    };
    for (const FogCase& c : cases) {
        const Vec4 got = ParticleColorInFog(smoke, c.blend, c.fog, fogColor);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-5f) << c.name << " channel " << k;
    }
}

// A far effect is drawn thinned: the share drawn grows with the particles' size on the screen; a
// cloud stacked deep is thinned too; the thinned ones are made as much more opaque as covers a
// pixel as all of them would.
TEST(RenderParticleThinning, ShareBySizeAndOpacityThatCoversTheSame) {
    const struct {
        // The rows fit radius / kParticleFullRadius, held between kParticleLeastShare and 1. The
        // row for radius 10 ties the two constants together: raising the least share or the full
        // radius keeps it true, lowering them may not.
        float radius, share;
    } shares[] = {{0.0f, kParticleLeastShare},
                  {10.0f, kParticleLeastShare},
                  {0.75f * kParticleFullRadius, 0.75f},
                  {kParticleFullRadius, 1.0f},
                  {10.0f * kParticleFullRadius, 1.0f}};
    for (const auto& c : shares) EXPECT_FLOAT_EQ(ParticleDrawShare(c.radius), c.share) << "radius " << c.radius;

    // Stacked deep, a cloud is thinned to kParticleStackDepth deep; no cover, nothing to thin.
    const struct {
        // covered / bounds is how many layers deep the cloud lies. Up to 3 all are drawn; beyond
        // that the share is 3 / depth, so 4000 in 1000 gives 0.75 and 6000 gives 0.5, down to the
        // least share. The row of zeros must not end in a division by zero.
        double covered, bounds;
        float  share;
    } stacks[] = {{0.0, 0.0, 1.0f},        {1000.0, 1000.0, 1.0f}, {3000.0, 1000.0, 1.0f},
                  {4000.0, 1000.0, 0.75f}, {6000.0, 1000.0, 0.5f}, {60000.0, 1000.0, kParticleLeastShare}};
    for (const auto& c : stacks)
        EXPECT_FLOAT_EQ(ParticleStackShare(c.covered, c.bounds), c.share) << c.covered << " in " << c.bounds;

    const struct {
        float alpha, share;
        int   all; // particles stacked on a pixel when all are drawn
    } covers[] = {{0.5f, 1.0f, 4}, {0.5f, 0.5f, 4},  {0.2f, 0.5f, 6},
                  {0.9f, 0.5f, 2}, {0.3f, 0.75f, 8}, {1.0f, 0.5f, 2}};
    for (const auto& c : covers) {
        // Layers of opacity a let (1 - a)^n through. Alpha 0.5 four deep hides 1 - 0.5^4 = 0.9375;
        // at share 0.5 only two are left, and each needs 0.75 to hide the same: 1 - 0.25^2 =
        // 0.9375.
        const float thinned = ThinnedParticleAlpha(c.alpha, c.share);
        const float whole   = 1.0f - std::pow(1.0f - c.alpha, static_cast<float>(c.all));
        // share * all is the number of layers left. The rows are chosen so that it is a whole
        // number, such as 0.75 * 8 = 6.
        const float drawn   = 1.0f - std::pow(1.0f - thinned, c.share * static_cast<float>(c.all));
        EXPECT_NEAR(drawn, whole, 1e-4f) << "alpha " << c.alpha << " share " << c.share;
        EXPECT_GE(thinned, c.alpha);
        EXPECT_LE(thinned, 1.0f);
    }
}

// The ranks the thinning goes by are spread evenly over the emission: any stretch of an effect's
// particles keeps its share, so a thinned column of smoke has no gaps.
TEST_F(RenderParticles, RanksSpreadEvenlyOverTheEmission) {
    // With rate 0 and no start of its own, the emitter holds just what the burst makes, and the
    // cap is set to let all 400 in.
    ParticleEmitter* e = Spawn([](ParticleEmitter& p) {
        p.looping = false, p.playOnAwake = false, p.rate = 0, p.maxParticles = 400, p.lifetime = 10;
    });
    e->Burst(400);
    const std::vector<Particle>& ps = e->particles();
    ASSERT_EQ(ps.size(), 400u);
    for (float share : {0.5f, 0.3f, 0.8f})
        for (size_t first = 0; first + 20 <= ps.size(); first += 20) {
            int kept = 0;
            // A particle is drawn when its rank is below the share, so one kept at 0.3 is also
            // kept at 0.5 and 0.8. Of each 20 in a row, share 0.3 has to keep 5 to 7. Independent
            // random ranks would stray further than that in some stretches.
            for (size_t i = first; i < first + 20; ++i) kept += ps[i].rank < share ? 1 : 0;
            EXPECT_NEAR(kept, 20.0f * share, 1.5f) << "share " << share << " from particle " << first;
        }
}

// ---- Rich text ----------------------------------------------------------------------------------------
struct RichCase {
    const char* name;
    const char* text;
    const char* plain;
    int         tinted; // characters inside colour tags
    // Colour of the first character inside a colour tag; not looked at when tinted is 0.
    Vec4        firstTint;
};
void PrintTo(const RichCase& c, std::ostream* os) { *os << c.name << ": " << c.text; }

class RichText : public ::testing::TestWithParam<RichCase> {};

TEST_P(RichText, TagsColourOrStayText) {
    std::vector<RichChar> chars;
    ParseRichText(GetParam().text, chars);
    EXPECT_EQ(StripRichText(GetParam().text), GetParam().plain);
    int  tinted = 0;
    // No colour has a channel of -1, so a first tint that was never set cannot pass for a real
    // one.
    Vec4 first(-1.0f);
    for (auto& c : chars) {
        if (!c.tinted) continue;
        if (tinted++ == 0) first = c.color;
    }
    EXPECT_EQ(tinted, GetParam().tinted);
    if (GetParam().tinted > 0) {
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(first[k], GetParam().firstTint[k], 0.01f) << GetParam().text;
    }
}

// In the nested case b, c and d are tinted but a and e are not, and the first tint has alpha 0x80,
// which is 128/255. For an unknown colour the opening tag stays as text while its closing tag is
// still dropped.
INSTANTIATE_TEST_SUITE_P(
    Render, RichText,
    ::testing::Values(RichCase{"ColourByName", "<color=yellow>Finish</color>", "Finish", 6, {1, 0.92f, 0.016f, 1}},
                      RichCase{"ColourByHex",
                               "<color=#5FEB3B>Counted</color> 12",
                               "Counted 12",
                               7,
                               {0x5F / 255.0f, 0xEB / 255.0f, 0x3B / 255.0f, 1}},
                      RichCase{"NestedColoursWithAlpha",
                               "a<color=#ff000080>b<color=blue>c</color>d</color>e",
                               "abcde",
                               3,
                               {1, 0, 0, 128 / 255.0f}},
                      RichCase{"OtherTagsAreDropped", "<b>Bold</b> <size=40>big</size>", "Bold big", 0, {}},
                      RichCase{"LoneAnglesStayText", "1 < 2 and <x> stays", "1 < 2 and <x> stays", 0, {}},
                      RichCase{"UnknownColourStaysText", "<color=nocolour>left</color>", "<color=nocolour>left", 0, {}},
                      RichCase{"UnclosedTagStaysText", "unclosed <color=red", "unclosed <color=red", 0, {}},
                      RichCase{"StrayCloseIsDropped", "</color>stray close", "stray close", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderText, Utf8DecodesAndBadBytesBecomeReplacement) {
    std::vector<RichChar> chars;
    ParseRichText("Враг Off", chars);
    // Characters, not bytes: the four Cyrillic letters take two bytes each, so the string is 12
    // bytes long and gives 8 characters.
    ASSERT_EQ(chars.size(), 8u);
    EXPECT_EQ(chars[0].codepoint, 0x412u);
    // The literal is split because \xffb would be read as one hex escape. Byte FF never occurs in
    // UTF-8, and D0 opens a two-byte sequence that the string's end cuts short; each becomes one
    // replacement and the b between them survives.
    ParseRichText(std::string("a\xff"
                              "b\xd0",
                              4),
                  chars);
    // The vector still held the eight characters from before, so a size of four also shows that
    // parsing replaces its contents rather than adding to them.
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[1].codepoint, 0xFFFDu);
    EXPECT_EQ(chars[3].codepoint, 0xFFFDu);
}

// Lays out text with whatever fonts the machine has, and skips its tests where none are found. One
// engine serves all the layouts of a test, so what it caches carries over from call to call.
class RenderTextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!text.LoadFonts(FontSearchPaths(true), FontSearchPaths(false), error)) GTEST_SKIP() << error;
    }
    std::vector<GlyphQuad> Lay(std::string s, Vec2 lo, Vec2 hi, TextAlign align, float size = 40) {
        UiDrawCmd c;
        c.kind = UiDrawCmd::Kind::Text, c.text = std::move(s), c.min = lo, c.max = hi, c.align = align,
        c.fontSize = size;
        // Half opacity on purpose: the colour test below checks that it reaches the tinted glyphs
        // too.
        c.color    = {1, 1, 1, 0.5f};
        std::vector<GlyphQuad> q;
        text.Layout(c, q);
        return q;
    }
    // Lo and Hi give the corners of the box round all the quads, with y growing upward. For no
    // quads they return their huge starting values, so check that there is something to measure.
    static Vec2 Lo(const std::vector<GlyphQuad>& q) {
        Vec2 v(1e9f);
        for (auto& g : q) v = glm::min(v, g.min);
        return v;
    }
    static Vec2 Hi(const std::vector<GlyphQuad>& q) {
        Vec2 v(-1e9f);
        for (auto& g : q) v = glm::max(v, g.max);
        return v;
    }
    TextEngine text;
};

TEST_F(RenderTextLayout, AlignmentPlacesTheBlockInItsRect) {
    auto centre = Lay("GREAT", {100, 100}, {500, 300}, TextAlign::MiddleCenter);
    ASSERT_EQ(centre.size(), 5u);
    // The rect's middle is (300, 200). The tolerance is wider in y because capitals have nothing
    // below the baseline, so their box need not sit in the middle of the line.
    Vec2 mid = (Lo(centre) + Hi(centre)) * 0.5f;
    EXPECT_NEAR(mid.x, 300, 4);
    EXPECT_NEAR(mid.y, 200, 8);
    auto left = Lay("GREAT", {100, 100}, {500, 300}, TextAlign::UpperLeft);
    EXPECT_NEAR(Lo(left).x, 100, 6);
    EXPECT_NEAR(Hi(left).y, 300, 12);
    auto right = Lay("GREAT", {100, 100}, {500, 300}, TextAlign::LowerRight);
    EXPECT_NEAR(Hi(right).x, 500, 6);
    EXPECT_NEAR(Lo(right).y, 100, 14);
    // The same text at another place is the same shape, moved (the cached layout).
    auto moved = Lay("GREAT", {0, 0}, {400, 200}, TextAlign::MiddleCenter);
    // This rect is the first one moved by 100 both ways, with the same size, so the glyphs have to
    // differ by exactly that.
    EXPECT_NEAR(Lo(moved).x + 100, Lo(centre).x, 1e-3f);
}

TEST_F(RenderTextLayout, WrapsAtSpacesInsideTheWidthAndKeepsColours) {
    auto q = Lay("one two <color=red>three</color> four five", {0, 0}, {200, 400}, TextAlign::UpperLeft);
    EXPECT_LE(Hi(q).x, 200.5f);
    EXPECT_GE(Lo(q).x, 0.0f);
    EXPECT_GT(Hi(q).y - Lo(q).y, 80.0f) << "more than one line";
    int red = 0;
    for (auto& g : q) {
        // Untinted glyphs are white, so a green of 0 singles out the tinted ones: the five letters
        // of "three", which must keep their colour across the line breaks.
        if (g.color.r == 1 && g.color.g == 0) ++red;
        EXPECT_NEAR(g.color.a, 0.5f, 1e-6f); // the command's alpha applies to tinted text too
    }
    EXPECT_EQ(red, 5);
    // A word longer than the width overflows rather than vanishing.
    auto lone = Lay("Supercalifragilistic", {0, 0}, {50, 100}, TextAlign::UpperLeft);
    EXPECT_EQ(lone.size(), 20u);
}

// A label that stands still becomes one quad on whole pixels from its second frame; one that
// moves, or has colour tags, stays as its glyphs.
TEST_F(RenderTextLayout, BakesOnlyALabelThatStaysWhereItIs) {
    // Passes true as Layout's last argument, which lets it bake the label; Lay leaves that out.
    // Each call stands for one frame's drawing and has to be followed by EndFrame, since a label
    // is judged by where it was the frame before.
    auto lay = [&](const char* s, Vec2 at) {
        UiDrawCmd c;
        c.kind = UiDrawCmd::Kind::Text, c.text = s, c.min = at, c.max = at + Vec2(400, 60), c.fontSize = 40;
        std::vector<GlyphQuad> q;
        text.Layout(c, q, true);
        return q;
    };
    const struct {
        const char* text;
        Vec2        step; // how far it moves a frame
        bool        baked;
    } cases[] = {
        {"9999. FRANK", {0, 0}, true},
        {"10000. YOU", {0, 1.5f}, false},
        {"<color=yellow>+45</color> coins", {0, 0}, false},
    };
    // Nowhere on a screen: drawn as glyphs (which the clip leaves out), never a picture.
    for (float far : {1e30f, std::numeric_limits<float>::infinity()}) {
        // At 1e30 adding 400 is lost in a float's rounding, so the rect's corners coincide; at
        // infinity no pixel position exists at all. Laying it out twice gives baking its chance,
        // as for a label that stands still.
        lay("9997. KURT", Vec2(far));
        text.EndFrame();
        const auto q = lay("9997. KURT", Vec2(far));
        text.EndFrame();
        EXPECT_TRUE(q.empty() || !q[0].baked) << far;
    }
    for (const auto& c : cases) {
        // Off the pixel grid on purpose, so that the rounding to whole pixels checked below has
        // something to do.
        const Vec2 at(20.3f, 100.6f);
        const auto first = lay(c.text, at);
        text.EndFrame();
        const auto second = lay(c.text, at + c.step);
        text.EndFrame();
        // A baked label is told by being a single quad, so the text must have given several glyphs
        // to begin with; this also makes reading first[0] valid.
        ASSERT_GT(first.size(), 2u) << c.text;
        EXPECT_FALSE(first[0].baked) << c.text;
        ASSERT_EQ(second.size() == 1 && second[0].baked, c.baked) << c.text;
        if (!c.baked) continue;
        // It covers what the glyphs covered, on whole pixels.
        EXPECT_EQ(second[0].min, glm::floor(Lo(first))) << c.text;
        // Rounded outward, low corner down and high corner up, so that no glyph's edge is cut off:
        // a box from 20.3 to 100.6 would become 20 to 101.
        EXPECT_EQ(second[0].max, glm::ceil(Hi(first))) << c.text;
    }
}

TEST(RenderText, MissingFontNamesEveryFileLookedFor) {
    TextEngine  t;
    std::string error;
    // Two candidates for the regular font: the error has to list each path tried, not just the
    // last one.
    EXPECT_FALSE(t.LoadFonts({"/nonexistent/Bold.ttf"}, {"/nonexistent/Regular.ttf", "/also/missing.ttf"}, error));
    EXPECT_FALSE(t.loaded());
    for (const char* f : {"/nonexistent/Bold.ttf", "/nonexistent/Regular.ttf", "/also/missing.ttf"})
        EXPECT_NE(error.find(f), std::string::npos) << error;
    std::vector<GlyphQuad> q;
    UiDrawCmd              c;
    c.kind = UiDrawCmd::Kind::Text, c.text = "x";
    t.Layout(c, q); // without fonts: nothing, and no crash
    EXPECT_TRUE(q.empty());
}

// ---- Sprites ------------------------------------------------------------------------------------------
TEST(RenderSprites, EveryNameTheInterfaceUsesIsGenerated) {
    const auto& names = SpriteArtNames();
    for (const char* n : {Sprites::kWhite, Sprites::kPanel, Sprites::kCircle, Sprites::kStar, Sprites::kCoin,
                          Sprites::kHand, Sprites::kBar, "check", "arrow", "chequer"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const std::string& n : names) {
        SpriteArt a = GenerateSpriteArt(n);
        // A width of 0 is how GenerateSpriteArt answers for a name without art, as the unknown
        // name below shows.
        ASSERT_GT(a.width, 0) << n;
        EXPECT_EQ(a.rgba.size(), static_cast<size_t>(a.width * a.height * 4)) << n;
        // The borders on opposite sides may meet in the middle but not overlap: twice the border
        // is at most the shorter side.
        EXPECT_LT(2 * a.border, std::min(a.width, a.height) + 1) << n;
        bool visible = false;
        // Starts at 3 and steps by 4 to read just the alpha bytes; one nearly opaque pixel is
        // enough.
        for (size_t i = 3; i < a.rgba.size(); i += 4) visible |= a.rgba[i] > 200;
        EXPECT_TRUE(visible) << n << " draws nothing";
    }
    EXPECT_EQ(GenerateSpriteArt("no such sprite").width, 0);
    SpriteArt circle = GenerateSpriteArt("circle");
    // Pixels lie row by row, four bytes each with alpha last. The first pixel read is inside the
    // disc, the second in the corner outside it.
    auto      alpha  = [&](int x, int y) { return circle.rgba[static_cast<size_t>((y * circle.width + x) * 4 + 3)]; };
    EXPECT_EQ(alpha(64, 64), 255);
    EXPECT_EQ(alpha(1, 1), 0);
}

// One table: a sprite's native size is its layout size where the table gives one, else its pixel
// size; art added later keeps a size registered before it, and a size alone draws no art.
TEST(RenderSprites, OneTableGivesEachNameItsArtAndItsNativeSize) {
    EXPECT_EQ(SpriteNativeSize(Sprites::kBar), Vec2(512, 48));
    EXPECT_EQ(GenerateSpriteArt(Sprites::kBar).width, 64);
    // The size is optional, so it has to be there before the next line dereferences it.
    ASSERT_TRUE(SpriteNativeSize("check"));
    EXPECT_EQ(*SpriteNativeSize("check"), Vec2(128, 128));
    EXPECT_EQ(SpriteNativeSize(""), SpriteNativeSize(Sprites::kWhite));
    EXPECT_FALSE(SpriteNativeSize("no such sprite"));

    // Steps in order: a size alone gives no art and no entry among the art names; art added
    // without a size keeps 40 by 24; art added again with a size replaces it by 20 by 10.
    RegisterSprite("test-badge", {40, 24});
    EXPECT_EQ(GenerateSpriteArt("test-badge").width, 0);
    const auto& names = SpriteArtNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "test-badge"), 0);
    AddSpriteArt("test-badge", 16, 8, 0, [](Vec2, float, float) { return Vec4(1.0f); });
    EXPECT_EQ(SpriteNativeSize("test-badge"), Vec2(40, 24));
    EXPECT_EQ(GenerateSpriteArt("test-badge").width, 16);
    AddSpriteArt(
        "test-badge", 16, 8, 0, [](Vec2, float, float) { return Vec4(1.0f); }, Vec2(20, 10));
    EXPECT_EQ(SpriteNativeSize("test-badge"), Vec2(20, 10));
}

// ---- GUI labels and the headless ImGui layer ---------------------------------------------------------
class RenderGui : public test::SceneTest {
protected:
    // Install hands back a layer that is already there, so one left installed would carry its
    // frame count and state into the next test. This also runs when an assertion ends a test
    // early.
    void TearDown() override {
        ImGuiLayer::Uninstall();
        test::SceneTest::TearDown();
    }
};

TEST_F(RenderGui, LabelsUseTopLeftRectsAndLastOneFrame) {
    // The draw list measures y from the bottom while GUI rects measure it from the top, so the
    // numbers expected below depend on this height.
    Input::SetScreenSize(1080, 1920);
    struct Labels : Component {
        bool show = true;
        void OnGUI() override {
            if (!show) return;
            GuiStyle s;
            s.size = 50, s.bold = true;
            GuiLayoutLabel("FPS: 60", s);
            GuiLayoutLabel("second", s);
            GuiLabel({10, 20, 300, 40}, "<color=yellow>Finish</color>");
        }
    };
    Labels* labels = nullptr;
    LoadScene([&](Scene& s) { labels = s.CreateObject("L")->AddComponent<Labels>(); });
    ImGuiLayer::Install();
    Frame();
    const auto& cmds = GuiDrawList().cmds;
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].text, "FPS: 60");
    EXPECT_FLOAT_EQ(cmds[0].fontSize, 50);
    EXPECT_TRUE(cmds[0].bold);
    EXPECT_GT(cmds[0].min.y, cmds[1].min.y) << "automatic labels stack downward";
    // The first automatic label starts 4 pixels below the top edge: 1920 - 4 = 1916.
    EXPECT_FLOAT_EQ(cmds[0].max.y, 1920 - 4.0f);
    // The rect {10, 20, 300, 40} is x, y, width, height from the top left. Its lower edge is 1920
    // - (20 + 40) = 1860, its upper 1920 - 20 = 1900, and its right 10 + 300 = 310.
    EXPECT_EQ(cmds[2].min, Vec2(10, 1920 - 60));
    EXPECT_EQ(cmds[2].max, Vec2(310, 1900));
    // Nothing clears the list by hand: the next frame has to drop the old labels even though no
    // new ones arrive.
    labels->show = false;
    Frame();
    EXPECT_TRUE(GuiDrawList().cmds.empty());
}

// Without a window, OnGUI may still call ImGui: the layer runs its frames and draws nothing.
TEST_F(RenderGui, ImGuiRunsHeadless) {
    struct Overlay : Component {
        float speed = 3;
        bool  on    = true;
        void  OnGUI() override {
            // ImGui accepts widgets only between its NewFrame and the end of that frame, so this
            // works only if the layer has a frame open while OnGUI runs. Begin and End have to
            // stay paired.
            ImGui::Begin("Tuning");
            ImGui::Text("FPS %d", 60);
            ImGui::SliderFloat("speed", &speed, 0, 10);
            ImGui::Checkbox("enemy", &on);
            ImGui::End();
        }
    };
    LoadScene([](Scene& s) { s.CreateObject("O")->AddComponent<Overlay>(); });
    ImGuiLayer* layer = ImGuiLayer::Install();
    EXPECT_EQ(ImGuiLayer::Install(), layer);
    Frames(5);
    EXPECT_EQ(layer->framesRun(), 5);
    EXPECT_FALSE(layer->attached());
    // ImGui by default saves window positions to this file in the working directory. The check
    // expects none to be there from elsewhere either.
    EXPECT_FALSE(std::filesystem::exists("imgui.ini"));
}

// ---- Haptics ------------------------------------------------------------------------------------------
TEST(RenderHaptics, CountsCallsHeadless) {
    // The counters belong to Haptics itself, not to an object made here, so calls from earlier
    // tests would be counted in without a reset.
    Haptics::ResetCount();
    Haptics::Vibrate(600);
    Haptics::Vibrate(400);
    Haptics::Vibrate(0);
    Haptics::Vibrate(-5);
    // Only 600 and 400 count. The zero and negative calls add nothing to the total and leave the
    // last duration at 400.
    EXPECT_EQ(Haptics::callCount(), 2);
    EXPECT_EQ(Haptics::lastDuration(), 400);
    EXPECT_EQ(Haptics::totalDuration(), 1000);
    Haptics::ResetCount();
}

// ---- Window mode without a display ---------------------------------------------------------------------
TEST(RenderWindowMode, NoDisplayExitsTwoNamingHeadless) {
    // Taking these variables away hides any display of the machine running the test and any video
    // driver forced on SDL. The 2>&1 is needed because popen reads standard output alone, and the
    // message may go to standard error.
    std::string cmd =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + RAMRUN_BINARY + " --seconds 0.1 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char        buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the command and returns a wait status, not the exit code. WIFEXITED has to
    // hold before WEXITSTATUS means anything.
    int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(out.find("--headless"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;
}

} // namespace
} // namespace rr
