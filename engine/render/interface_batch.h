#pragma once
// The interface pass's vertex list and what is done to it before it is drawn (no GL here, so it
// is testable headless). Private to engine/render.
//
// Plain quads stacked on plain quads: a screen's shade with its panels on it, a list's box under
// its striped rows. Each pixel of such a stack was blended once per layer, and on a software
// rasteriser the blended pixels are the interface's cost. Blending is associative, so where a
// plain quad lies wholly inside an earlier one with nothing drawn between them over it, the two
// become one quad of the composed colour there and the lower one is drawn around it: the same
// picture (to the rounding of 8-bit colour), each pixel of the stack blended once.
#include "engine/core/math.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace rr {

struct UiVertex {
    Vec2     pos;
    Vec2     uv;
    uint32_t color; // RGBA8
    float    mode;  // 0 atlas, 1 glyphs: which texture its draw binds; 2 solid: no texture at all;
                    // 3 solid, written over what is under it (no blending); 4 a baked label:
                    // the glyph atlas read texel for pixel (nearest); 5 a group's picture
                    // (interface_bake.h): premultiplied, read texel for pixel
};

inline constexpr float kModeSprite = 0.0f, kModeGlyph = 1.0f, kModeSolid = 2.0f, kModeOpaque = 3.0f, kModeLabel = 4.0f,
                       kModeGroup = 5.0f;

// One emitted shape: its vertices [first, first + count) and its screen bounds.
struct UiPiece {
    uint32_t first = 0, count = 0;
    Vec2     lo{0.0f}, hi{0.0f};
    // A plain (solid), unrotated quad of six vertices filling [lo, hi] exactly.
    bool plain = false;
    // How much of what lies under it shows through: 1 − its alpha, and once the plain layers
    // under it are composed into it, of theirs too (kept unrounded).
    float through = 1.0f;
    bool  world   = false; // of a world-space command (for the counts)
};

struct UiRect {
    Vec2 lo{0.0f}, hi{0.0f};
};

uint32_t PackColor(Vec4 c);
Vec4     UnpackColor(uint32_t c);
// `top` blended over `under` as one colour (straight alpha, blended as the pass blends: colour
// SRC_ALPHA, ONE_MINUS_SRC_ALPHA; alpha ONE, ONE_MINUS_SRC_ALPHA).
Vec4 ComposeOver(Vec4 top, Vec4 under);

// `outer` less the `holes` (each inside it, none overlapping another), as rects in bands from
// the bottom up; neighbouring bands with the same spans are one rect.
void SubtractRects(UiRect outer, const std::vector<UiRect>& holes, std::vector<UiRect>& out);

// Where a sprite's pixels need its texture. Cells of its art are clear (nothing shows: no need
// to draw them), plain (one colour, drawn as a plain quad with no texture fetch, about half the
// cost of a sprite pixel) or textured; judged with a texel's margin, since bilinear sampling
// reaches that far. Coarser levels (cells twice as wide each) keep a small sprite's parts few.
struct SpriteCells {
    static constexpr int     kCell  = 4; // texels, at level 0
    static constexpr uint8_t kClear = 0, kPlain = 1, kTextured = 2;
    struct Level {
        int                   cols = 0, rows = 0;
        std::vector<uint8_t>  kind;
        std::vector<uint32_t> color; // of plain cells, RGBA8
    };
    int                width = 0, height = 0;
    std::vector<Level> levels; // level k: cells of kCell << k texels
};
SpriteCells MakeSpriteCells(const uint8_t* rgba, int width, int height);

// A part of a sprite piece: texels from the sprite's top-left, x right and y down.
struct SpritePart {
    UiRect   texels;
    uint8_t  kind  = SpriteCells::kTextured;
    uint32_t color = 0; // plain: the texel colour, RGBA8
};
// Splits the texel rect of a piece into its plain and textured parts (plain first: the parts do
// not overlap, so their order is free, and that keeps the runs of one kind long), leaving out
// the clear ones, in cells of at least `minCell` texels.
void SplitSprite(const SpriteCells& cells, UiRect texels, float minCell, std::vector<SpritePart>& out);

// Below this much showing through, the scene under a piece need not be drawn: a pixel moves by
// at most two steps of 8-bit colour whatever was there instead.
inline constexpr float kHidesScene = 1.0f / 128.0f;

// RGBA8 with its colour multiplied by its alpha, as the ONE, ONE_MINUS_SRC_ALPHA blend takes it.
uint32_t Premultiply(uint32_t c);
// Readies the plain pieces for the cheaper blends (llvmpipe blends a plain pixel about a quarter
// faster with ONE, ONE_MINUS_SRC_ALPHA than with SRC_ALPHA, and writes one without blending
// faster still): those that let at most kHidesScene through become kModeOpaque (for the same
// reason the scene under them need not be drawn), the rest are premultiplied.
void PreparePlainBlends(std::vector<UiVertex>& vertices, const std::vector<UiPiece>& pieces);

// Composes plain quads into the plain quads under them (as above), rewriting `vertices` and
// `pieces`; true when anything changed. Keeps its scratch space between calls.
class PlainStackMerger {
public:
    bool Merge(std::vector<UiVertex>& vertices, std::vector<UiPiece>& pieces);

private:
    std::vector<std::pair<uint32_t, UiRect>> holes; // the piece under, the hole in it
    std::vector<UiRect>                      under, rects;
    std::vector<uint32_t>                    below; // the pieces a quad is composed with
    std::vector<UiVertex>                    vertices;
    std::vector<UiPiece>                     pieces;
};

} // namespace rr
