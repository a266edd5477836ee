// Groups of interface commands made into one picture, headless: the picture holds what blending
// the group's quads one over another gives (checked pixel by pixel against that blend), it is
// made only for a group drawn two frames running, and an atlas that cannot hold the pictures in
// use stops being refilled.
#include "engine/render/interface_bake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rr {
namespace {

// The quads of a group as the pass lists them: six vertices, bottom-left first, top-right third.
struct Quads {
    std::vector<UiVertex> vertices;
    std::vector<UiPiece>  pieces;
    void Add(Vec2 lo, Vec2 hi, Vec4 color, float mode, Vec2 uvLo = Vec2(0.0f), Vec2 uvHi = Vec2(1.0f)) {
        UiPiece p;
        p.first = static_cast<uint32_t>(vertices.size()), p.count = 6, p.lo = lo, p.hi = hi;
        pieces.push_back(p);
        const UiVertex corner[4] = {{lo, uvLo, PackColor(color), mode},
                                    {{hi.x, lo.y}, {uvHi.x, uvLo.y}, PackColor(color), mode},
                                    {hi, uvHi, PackColor(color), mode},
                                    {{lo.x, hi.y}, {uvLo.x, uvHi.y}, PackColor(color), mode}};
        for (int k : {0, 1, 2, 0, 2, 3}) vertices.push_back(corner[k]);
    }
};

// One blend as the pass sets it up, on premultiplied colour kept in the picture.
Vec4 Over(Vec4 src, Vec4 dst) {
    return Vec4(Vec3(src) * src.a + Vec3(dst) * (1.0f - src.a), src.a + dst.a * (1.0f - src.a));
}

Vec4 PictureTexel(const GroupBakes& bakes, const GroupBakes::Picture& pic, int i, int j) {
    const uint8_t* p =
        &bakes.pixels()[(static_cast<size_t>(pic.y + j) * GroupBakes::kWidth + static_cast<size_t>(pic.x + i)) * 4];
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

TEST(GroupBakes, PictureHoldsTheQuadsBlendedInOrder) {
    // A 2 x 2 coverage texture: its texels read bilinear at the quad's pixel centres.
    const uint8_t    coverage[4] = {0, 255, 128, 64};
    const BakeSource glyphs{coverage, 2, 2, 1};
    const BakeSource none{};
    Quads            q;
    // Colours as the vertices carry them (8 bits a channel).
    auto       rgba8 = [](Vec4 c) { return UnpackColor(PackColor(c)); };
    const Vec4 board = rgba8({0.1f, 0.2f, 0.6f, 0.8f}), tint = rgba8({1.0f, 0.8f, 0.2f, 0.9f}),
               shine = rgba8({1, 1, 1, 0.25f});
    q.Add({10, 20}, {18, 26}, board, kModeSolid);
    q.Add({11, 21}, {15, 25}, tint, kModeGlyph, {0, 1}, {1, 0}); // v down the texture, y up the screen
    // Its edges between pixel centres and on them: x from 13.5 (centre 13.5 in) to 17.5 (out).
    q.Add({13.5f, 20.5f}, {17.5f, 23.0f}, shine, kModeSolid);
    GroupBakes                 bakes;
    const GroupBakes::Picture* pic = bakes.Make("k", Vec2(10, 20), q.vertices, q.pieces, 0, none, glyphs);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->lo, Vec2(0, 0));
    EXPECT_EQ(pic->hi, Vec2(8, 6));
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 8; ++i) {
            const Vec2 p(10.5f + static_cast<float>(i), 25.5f - static_cast<float>(j)); // rows from the top
            Vec4       want(0.0f);
            want = Over(board, want);
            if (p.x > 11 && p.x < 15 && p.y > 21 && p.y < 25) {
                const Vec2 uv((p.x - 11) / 4, 1 - (p.y - 21) / 4);
                want = Over(tint * glyphs.Sample(uv), want);
            }
            if (p.x >= 13.5f && p.x < 17.5f && p.y >= 20.5f && p.y < 23.0f) want = Over(shine, want);
            const Vec4 got = PictureTexel(bakes, *pic, i, j);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], want[c], 0.6f / 255.0f) << i << ", " << j << " channel " << c;
        }
    EXPECT_EQ(bakes.Find("k"), pic);
    EXPECT_EQ(bakes.Find("other"), nullptr);
    // The parts: the board's rows with nothing on them plain, the rest textured, nothing clear.
    bool plain = false, textured = false;
    for (const SpritePart& part : pic->parts) {
        plain    = plain || part.kind == SpriteCells::kPlain;
        textured = textured || part.kind == SpriteCells::kTextured;
        EXPECT_NE(part.kind, SpriteCells::kClear);
    }
    EXPECT_TRUE(textured);
    (void)plain; // an 8 x 6 picture is one cell
}

TEST(GroupBakes, SteadyOnlyWhenDrawnTheFrameBefore) {
    const struct {
        const char*       name;
        std::vector<bool> drawn; // frame by frame
        std::vector<bool> steady;
    } cases[] = {
        {"two frames running", {true, true, true}, {false, true, true}},
        {"a frame left out", {true, false, true, true}, {false, false, false, true}},
        {"every other frame", {true, false, true, false, true}, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        GroupBakes bakes;
        for (size_t f = 0; f < c.drawn.size(); ++f) {
            if (c.drawn[f]) {
                EXPECT_EQ(bakes.Steady("k"), c.steady[f]) << c.name << ", frame " << f;
                EXPECT_EQ(bakes.Steady("k"), c.steady[f]) << c.name << ", frame " << f << ", asked again";
            }
            bakes.EndFrame();
        }
    }
}

TEST(GroupBakes, AtlasThatCannotHoldThePicturesRests) {
    Quads q;
    q.Add({0, 0}, {1000, 200}, {1, 1, 1, 0.5f}, kModeSolid); // two to a shelf, five shelves: ten fit
    const BakeSource none{};
    GroupBakes       bakes;
    // Eleven pictures, one a frame (a frame's budget each).
    auto fill = [&](int round) {
        int made = 0;
        for (int k = 0; k < 11; ++k) {
            made += bakes.Make("p" + std::to_string(round) + "-" + std::to_string(k), Vec2(0.0f), q.vertices, q.pieces,
                               0, none, none) != nullptr;
            bakes.EndFrame();
        }
        return made;
    };
    EXPECT_EQ(fill(0), 10);
    EXPECT_EQ(fill(1), 10) << "wiped once: made again";
    EXPECT_EQ(fill(2), 0) << "full again soon after: resting";
    for (uint64_t f = 0; f < GroupBakes::kRestFrames; ++f) bakes.EndFrame();
    EXPECT_EQ(fill(3), 10);
}

} // namespace
} // namespace rr
