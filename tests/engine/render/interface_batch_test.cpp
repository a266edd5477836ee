// The interface pass's list work, headless: plain stacks composed into one layer, the rects
// around their holes, and which parts of a sprite need its texture. Each is checked against
// what drawing it the long way gives: blending layer by layer on a small canvas, or reading the
// sprite's own texels.
#include "engine/render/interface_batch.h"
#include "engine/ui/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace rr {
namespace {

// ---- Composing ---------------------------------------------------------------------------------------
// One blend as the pass sets it up: colour SRC_ALPHA, ONE_MINUS_SRC_ALPHA; alpha ONE, ONE_MINUS_SRC_ALPHA.
Vec4 Blend(Vec4 src, Vec4 dst) {
    return Vec4(Vec3(src) * src.a + Vec3(dst) * (1.0f - src.a), src.a + dst.a * (1.0f - src.a));
}

TEST(InterfaceCompose, OneLayerBlendsAsTheTwo) {
    const struct {
        Vec4 top, under, dst;
    } cases[] = {
        {{0.12f, 0.16f, 0.36f, 0.96f}, {0.04f, 0.05f, 0.14f, 0.84f}, {0.9f, 0.3f, 0.1f, 1.0f}}, // a board on the shade
        {{1, 1, 1, 0.06f}, {0.12f, 0.16f, 0.36f, 0.99f}, {0.2f, 0.2f, 0.2f, 1.0f}},             // a stripe on it
        {{0.2f, 0.84f, 0.36f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.35f}, {0.5f, 0.6f, 0.7f, 0.5f}},      // opaque on top
        {{1, 0, 0, 0.0f}, {0, 0, 1, 0.5f}, {0, 1, 0, 1.0f}},                                    // an invisible top
        {{1, 0, 0, 0.0f}, {0, 0, 1, 0.0f}, {0, 1, 0, 0.25f}},                                   // both invisible
    };
    for (const auto& c : cases) {
        const Vec4 twice = Blend(c.top, Blend(c.under, c.dst));
        const Vec4 once  = Blend(ComposeOver(c.top, c.under), c.dst);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(once[k], twice[k], 1e-5f) << "channel " << k;
    }
}

// ---- The rects around holes --------------------------------------------------------------------------
TEST(InterfaceSubtract, RectsCoverExactlyWhatTheHolesLeave) {
    const UiRect outer{{0, 0}, {100, 80}};
    const struct {
        const char*         name;
        std::vector<UiRect> holes;
        size_t              rects; // as few as the bands allow
    } cases[] = {
        {"no hole", {}, 1},
        {"one in the middle", {{{20, 20}, {80, 60}}}, 4},
        {"touching the left edge", {{{0, 20}, {50, 60}}}, 3},
        {"the whole of it", {{{0, 0}, {100, 80}}}, 0},
        {"two side by side", {{{10, 20}, {40, 60}}, {{60, 20}, {90, 60}}}, 5},
        {"two at different heights", {{{10, 10}, {40, 30}}, {{60, 40}, {90, 70}}}, 7},
    };
    std::vector<UiRect> out;
    for (const auto& c : cases) {
        SubtractRects(outer, c.holes, out);
        EXPECT_EQ(out.size(), c.rects) << c.name;
        auto inside = [](const UiRect& r, Vec2 p) {
            return p.x > r.lo.x && p.x < r.hi.x && p.y > r.lo.y && p.y < r.hi.y;
        };
        for (float y = 0.5f; y < 80.0f; y += 1.0f)
            for (float x = 0.5f; x < 100.0f; x += 1.0f) {
                const Vec2 p(x, y);
                const bool hole =
                    std::any_of(c.holes.begin(), c.holes.end(), [&](const UiRect& h) { return inside(h, p); });
                const long covered =
                    std::count_if(out.begin(), out.end(), [&](const UiRect& r) { return inside(r, p); });
                ASSERT_EQ(covered, hole ? 0 : 1) << c.name << " at " << x << ", " << y;
            }
    }
}

// ---- Plain stacks -------------------------------------------------------------------------------------
// A list as the pass makes it: rects of one colour each, plain or not (a glyph, a picture, a
// turned quad: drawn, but never composed).
struct Layer {
    UiRect rect;
    Vec4   color;
    bool   plain = true;
};

void Build(const std::vector<Layer>& layers, std::vector<UiVertex>& vertices, std::vector<UiPiece>& pieces) {
    vertices.clear(), pieces.clear();
    for (const Layer& l : layers) {
        UiPiece p;
        p.first = static_cast<uint32_t>(vertices.size()), p.count = 6, p.lo = l.rect.lo, p.hi = l.rect.hi;
        p.plain = l.plain, p.through = 1.0f - l.color.a;
        pieces.push_back(p);
        const uint32_t c = PackColor(l.color);
        for (Vec2 v : {l.rect.lo, Vec2(l.rect.hi.x, l.rect.lo.y), l.rect.hi, l.rect.lo, l.rect.hi,
                       Vec2(l.rect.lo.x, l.rect.hi.y)})
            vertices.push_back({v, Vec2(0.0f), c, l.plain ? kModeSolid : kModeSprite});
    }
}

// The list blended piece by piece over a canvas of one colour (a piece covers the pixel centres
// inside its bounds, all of it one colour), each as the pass draws its kind: plain quads
// premultiplied (ONE, ONE_MINUS_SRC_ALPHA) once PreparePlainBlends has run, opaque ones written.
std::vector<Vec4> Draw(const std::vector<UiVertex>& vertices, const std::vector<UiPiece>& pieces, int w, int h,
                       bool plainBlends = false) {
    std::vector<Vec4> canvas(static_cast<size_t>(w * h), Vec4(0.3f, 0.5f, 0.2f, 1.0f));
    for (const UiPiece& p : pieces) {
        const Vec4  c    = UnpackColor(vertices[p.first].color);
        const float mode = vertices[p.first].mode;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                if (cx < p.lo.x || cx >= p.hi.x || cy < p.lo.y || cy >= p.hi.y) continue;
                Vec4& d = canvas[static_cast<size_t>(y * w + x)];
                if (mode == kModeOpaque) d = c;
                else if (mode == kModeSolid && plainBlends) d = c + d * (1.0f - c.a);
                else d = Blend(c, d);
                d = glm::round(d * 255.0f) / 255.0f; // an 8-bit frame
            }
    }
    return canvas;
}

TEST(InterfacePlainStacks, ComposedListDrawsTheSamePicture) {
    const Vec4   shade(0.04f, 0.05f, 0.14f, 0.84f), board(0.12f, 0.16f, 0.36f, 0.96f), stripe(1, 1, 1, 0.06f);
    const UiRect screen{{0, 0}, {60, 90}};
    const struct {
        const char*        name;
        std::vector<Layer> layers;
        bool               merges;
        float              through; // of the last layer, once composed
    } cases[] = {
        {"a board and a row stripe on the shade",
         {{screen, shade}, {{{5, 10}, {55, 70}}, board}, {{{8, 20}, {52, 30}}, stripe}},
         true,
         0.16f * 0.04f * 0.94f},
        {"two panels side by side",
         {{screen, shade}, {{{5, 10}, {25, 30}}, board}, {{{35, 10}, {55, 30}}, board}},
         true,
         0.16f * 0.04f},
        {"a label between the shade and the panel over it",
         {{screen, shade}, {{{0, 12}, {30, 20}}, Vec4(1), false}, {{{5, 10}, {55, 70}}, board}},
         false,
         0.04f},
        {"a panel over the shade's edge", {{{{0, 0}, {60, 50}}, shade}, {{{5, 40}, {55, 70}}, board}}, false, 0.04f},
        {"a turned panel", {{screen, shade}, {{{5, 10}, {55, 70}}, board, false}}, false, 0.04f},
        {"a stripe over a panel's middle and its border",
         {{screen, shade}, {{{5, 10}, {15, 70}}, board}, {{{15, 10}, {55, 70}}, board}, {{{8, 20}, {52, 30}}, stripe}},
         true,
         0.16f * 0.04f * 0.94f},
        {"a stripe over two panels of two colours",
         {{screen, shade},
          {{{5, 10}, {15, 70}}, board},
          {{{15, 10}, {55, 70}}, Vec4(0.2f, 0.5f, 0.3f, 0.96f)},
          {{{8, 20}, {52, 30}}, stripe}},
         true,
         0.94f},
        {"a stripe over a panel's middle and the shade beside it",
         {{screen, shade}, {{{15, 10}, {55, 70}}, board}, {{{8, 20}, {52, 30}}, stripe}},
         true,
         0.94f},
        {"a panel over part of another",
         {{screen, shade}, {{{5, 10}, {40, 40}}, board}, {{{20, 20}, {55, 60}}, board}},
         true,
         0.04f},
    };
    std::vector<UiVertex> vertices;
    std::vector<UiPiece>  pieces;
    PlainStackMerger      merger;
    for (const auto& c : cases) {
        Build(c.layers, vertices, pieces);
        const std::vector<Vec4> before = Draw(vertices, pieces, 60, 90);
        EXPECT_EQ(merger.Merge(vertices, pieces), c.merges) << c.name;
        const std::vector<Vec4> after = Draw(vertices, pieces, 60, 90);
        float                   worst = 0.0f;
        for (size_t i = 0; i < before.size(); ++i)
            worst = std::max(worst, glm::compMax(glm::abs(before[i] - after[i])));
        EXPECT_LE(worst * 255.0f, 2.01f) << c.name;
        // Readied for the cheaper blends, the list still draws the picture it drew layer by layer:
        // only the layers hiding what is under them are written as they are.
        std::vector<UiVertex> blends = vertices;
        PreparePlainBlends(blends, pieces);
        const std::vector<Vec4> blended = Draw(blends, pieces, 60, 90, true);
        worst                           = 0.0f;
        for (size_t i = 0; i < before.size(); ++i)
            worst = std::max(worst, glm::compMax(glm::abs(Vec3(before[i]) - Vec3(blended[i]))));
        EXPECT_LE(worst * 255.0f, 3.01f) << c.name << ", plain blends";
        for (const UiPiece& p : pieces)
            EXPECT_EQ(blends[p.first].mode == kModeOpaque, p.plain && p.through <= kHidesScene) << c.name;
        // The last layer's share of what is under the whole stack.
        const Layer& last = c.layers.back();
        const auto   it   = std::find_if(pieces.begin(), pieces.end(),
                                         [&](const UiPiece& p) { return p.lo == last.rect.lo && p.hi == last.rect.hi; });
        ASSERT_NE(it, pieces.end()) << c.name;
        EXPECT_NEAR(it->through, c.through, 1e-3f) << c.name;
    }
}

// ---- Sprite cells -------------------------------------------------------------------------------------
struct SpriteCase {
    const char* sprite;
    UiRect      texels; // of the piece
    float       minCell;
};
void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.sprite << " min " << c.minCell; }

class InterfaceSpriteCells : public ::testing::TestWithParam<SpriteCase> {};

// Every part of a piece tells the truth about the texels a pixel in it samples (bilinear: a
// texel's reach), the parts do not overlap, and what they leave out shows nothing.
TEST_P(InterfaceSpriteCells, PartsMatchTheArt) {
    const SpriteCase& c   = GetParam();
    const SpriteArt   art = GenerateSpriteArt(c.sprite);
    ASSERT_GT(art.width, 0) << c.sprite;
    const SpriteCells       cells = MakeSpriteCells(art.rgba.data(), art.width, art.height);
    std::vector<SpritePart> parts;
    SplitSprite(cells, c.texels, c.minCell, parts);
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, art.width - 1), y = std::clamp(y, 0, art.height - 1);
        const uint8_t* p =
            &art.rgba[(static_cast<size_t>(y) * static_cast<size_t>(art.width) + static_cast<size_t>(x)) * 4];
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    };
    bool plainDone = false;
    for (const SpritePart& p : parts) {
        EXPECT_NE(p.kind, SpriteCells::kClear);
        if (p.kind != SpriteCells::kPlain) plainDone = true;
        else EXPECT_FALSE(plainDone) << "plain parts come first";
    }
    int plainTexels = 0, clearTexels = 0;
    for (float y = c.texels.lo.y + 0.25f; y < c.texels.hi.y; y += 0.5f)
        for (float x = c.texels.lo.x + 0.25f; x < c.texels.hi.x; x += 0.5f) {
            const SpritePart* in = nullptr;
            int               n  = 0;
            for (const SpritePart& p : parts)
                if (x >= p.texels.lo.x && x < p.texels.hi.x && y >= p.texels.lo.y && y < p.texels.hi.y) in = &p, ++n;
            ASSERT_LE(n, 1) << c.sprite << " at " << x << ", " << y;
            // The texels bilinear sampling at (x, y) reads.
            const int tx = static_cast<int>(std::floor(x - 0.5f)), ty = static_cast<int>(std::floor(y - 0.5f));
            for (int dy = 0; dy <= 1; ++dy)
                for (int dx = 0; dx <= 1; ++dx) {
                    const uint32_t t = texel(tx + dx, ty + dy);
                    if (!in) {
                        ASSERT_EQ(t >> 24, 0u) << c.sprite << ": left out but shows at " << x << ", " << y;
                    } else if (in->kind == SpriteCells::kPlain) {
                        ASSERT_EQ(t, in->color) << c.sprite << ": not plain at " << x << ", " << y;
                    }
                }
            plainTexels += in && in->kind == SpriteCells::kPlain;
            clearTexels += !in;
        }
    // Not everything textured: each of these has room that needs no texture.
    EXPECT_GT(plainTexels + clearTexels, 0) << c.sprite;
}

INSTANTIATE_TEST_SUITE_P(Sprites, InterfaceSpriteCells,
                         ::testing::Values(SpriteCase{"panel", {{0, 0}, {96, 96}}, 4},  // whole, finest cells
                                           SpriteCase{"panel", {{32, 0}, {64, 32}}, 4}, // a nine-slice edge
                                           SpriteCase{"panel", {{0, 0}, {32, 32}}, 16}, // a corner, coarse cells
                                           SpriteCase{"coin", {{0, 0}, {128, 128}}, 8},
                                           SpriteCase{"star", {{10.5f, 3.25f}, {117, 100.5f}}, 4}, // off the cell grid
                                           SpriteCase{"bar", {{0, 0}, {64, 32}}, 4}));

} // namespace
} // namespace rr
