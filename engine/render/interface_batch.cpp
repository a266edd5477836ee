// Plain stacks of the interface pass composed into single layers (engine/render/interface_batch.h).
#include "engine/render/interface_batch.h"

#include <algorithm>
#include <cmath>

namespace rr {

// Red goes in the lowest byte and alpha in the highest. Clamping comes first, since a channel
// above 1 would spill into its neighbour's bits. An alpha of 0.5 becomes 128.
uint32_t PackColor(Vec4 c) {
    c      = glm::clamp(c, Vec4(0.0f), Vec4(1.0f));
    auto b = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

Vec4 UnpackColor(uint32_t c) {
    return Vec4(static_cast<float>(c & 0xFFu), static_cast<float>((c >> 8) & 0xFFu),
                static_cast<float>((c >> 16) & 0xFFu), static_cast<float>(c >> 24)) /
           255.0f;
}

// Integer rounding to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255 leaves
// a channel as it was and alpha 0 clears it.
uint32_t Premultiply(uint32_t c) {
    const uint32_t a   = c >> 24;
    auto           mul = [&](uint32_t v) { return (v * a + 127u) / 255u; };
    return mul(c & 0xFFu) | (mul((c >> 8) & 0xFFu) << 8) | (mul((c >> 16) & 0xFFu) << 16) | (a << 24);
}

// Run this once per list and after Merge. Blended quads keep kModeSolid, so a second run would
// multiply them by alpha again, and Merge composes straight-alpha colours.
void PreparePlainBlends(std::vector<UiVertex>& list, const std::vector<UiPiece>& shapes) {
    for (const UiPiece& p : shapes) {
        if (list[p.first].mode != kModeSolid) continue;
        // through is the share of the scene still seen through the quad and all that was merged
        // into it, so a translucent quad merged over a solid panel can count as opaque here.
        const bool opaque = p.plain && p.through <= kHidesScene;
        for (uint32_t v = p.first; v < p.first + p.count; ++v) {
            if (opaque) list[v].mode = kModeOpaque;
            else list[v].color = Premultiply(list[v].color);
        }
    }
}

// Both inputs and the result are straight alpha, hence the division by the combined alpha. Two
// layers of alpha 0.5 give 0.75, with the top colour weighing 0.5 / 0.75, two thirds. Two fully
// clear layers return zero before that division.
Vec4 ComposeOver(Vec4 top, Vec4 under) {
    const float a = top.a + under.a * (1.0f - top.a);
    if (a <= 0.0f) return Vec4(0.0f);
    return Vec4((Vec3(top) * top.a + Vec3(under) * under.a * (1.0f - top.a)) / a, a);
}

// Cuts outer into horizontal bands at the holes' edges and keeps the gaps between holes in each
// band. A 10 x 10 rect with a hole from 3 to 7 both ways gives four rects: a full band below, one
// on each side, a full band above. Holes must lie within outer, because their edges are not
// clipped to it; Merge passes only such holes.
void SubtractRects(UiRect outer, const std::vector<UiRect>& holes, std::vector<UiRect>& out) {
    out.clear();
    if (outer.hi.x <= outer.lo.x || outer.hi.y <= outer.lo.y) return;
    // The band edges: the outer rect's and each hole's bottom and top.
    std::vector<float> ys = {outer.lo.y, outer.hi.y};
    for (const UiRect& h : holes) ys.push_back(h.lo.y), ys.push_back(h.hi.y);
    std::sort(ys.begin(), ys.end());
    // Repeated edges would make bands of no height.
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<std::pair<float, float>> spans, gaps, last;
    size_t                               lastFirst = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const float y0 = ys[k], y1 = ys[k + 1];
        spans.clear();
        // Every hole edge is a band edge, so a hole spans a band fully or not at all.
        for (const UiRect& h : holes)
            if (h.lo.y <= y0 && h.hi.y >= y1 && h.hi.x > h.lo.x) spans.push_back({h.lo.x, h.hi.x});
        std::sort(spans.begin(), spans.end());
        gaps.clear();
        float x = outer.lo.x;
        for (auto [a, b] : spans) {
            if (a > x) gaps.push_back({x, a});
            // The max copes with overlapping holes: a span ending before x must not pull it back
            // over ground already covered.
            x = std::max(x, b);
        }
        if (outer.hi.x > x) gaps.push_back({x, outer.hi.x});
        // With the same gaps as the band below, its rects grow upward instead of new ones being
        // added, which keeps the quad count down.
        if (k > 0 && gaps == last) { // the band below goes on
            for (size_t g = 0; g < gaps.size(); ++g) out[lastFirst + g].hi.y = y1;
            continue;
        }
        lastFirst = out.size();
        for (auto [a, b] : gaps) out.push_back({Vec2(a, y0), Vec2(b, y1)});
        last = gaps;
    }
}

// ---- Sprite cells ---------------------------------------------------------------------------------------
SpriteCells MakeSpriteCells(const uint8_t* rgba, int width, int height) {
    // Sorts the image into clear, plain and textured cells, then builds coarser levels over them.
    // An image without size returns no levels, which callers must allow for.
    SpriteCells out;
    out.width = width, out.height = height;
    if (width <= 0 || height <= 0) return out;
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    };
    SpriteCells::Level base;
    // Rounded up, so a last partial cell still counts; texel() repeats the edge for what lies
    // beyond the image.
    base.cols = (width + SpriteCells::kCell - 1) / SpriteCells::kCell;
    base.rows = (height + SpriteCells::kCell - 1) / SpriteCells::kCell;
    base.kind.resize(static_cast<size_t>(base.cols * base.rows));
    base.color.resize(base.kind.size());
    for (int cy = 0; cy < base.rows; ++cy)
        for (int cx = 0; cx < base.cols; ++cx) {
            const uint32_t first = texel(cx * SpriteCells::kCell - 1, cy * SpriteCells::kCell - 1);
            bool           clear = true, same = true;
            // The test takes in a margin of one texel around the cell, because a bilinear read
            // near its border mixes in the neighbours. Without it a plain cell beside a different
            // one would lose that blend.
            for (int y = cy * SpriteCells::kCell - 1; y <= (cy + 1) * SpriteCells::kCell; ++y)
                for (int x = cx * SpriteCells::kCell - 1; x <= (cx + 1) * SpriteCells::kCell; ++x) {
                    const uint32_t t = texel(x, y);
                    clear            = clear && (t >> 24) == 0;
                    same             = same && t == first;
                }
            const size_t i = static_cast<size_t>(cy * base.cols + cx);
            // Clear is asked first: texels of alpha 0 make a clear cell even when their hidden
            // colours differ.
            base.kind[i]   = clear ? SpriteCells::kClear : same ? SpriteCells::kPlain : SpriteCells::kTextured;
            base.color[i]  = first;
        }
    out.levels.push_back(std::move(base));
    // Each level halves the last, rounding up, down to a single cell: 5 x 3 cells become 3 x 2,
    // then 2 x 1, then 1 x 1.
    while (out.levels.back().cols > 1 || out.levels.back().rows > 1) {
        // This reference dies at the push_back below, which may move the levels; each round takes
        // it afresh.
        const SpriteCells::Level& fine = out.levels.back();
        SpriteCells::Level        coarse;
        coarse.cols = (fine.cols + 1) / 2, coarse.rows = (fine.rows + 1) / 2;
        coarse.kind.resize(static_cast<size_t>(coarse.cols * coarse.rows));
        coarse.color.resize(coarse.kind.size());
        for (int cy = 0; cy < coarse.rows; ++cy)
            for (int cx = 0; cx < coarse.cols; ++cx) {
                const size_t at0   = static_cast<size_t>(2 * cy * fine.cols + 2 * cx);
                uint8_t      kind  = fine.kind[at0];
                uint32_t     color = fine.color[at0];
                for (int y = 2 * cy; y < std::min(2 * cy + 2, fine.rows); ++y)
                    for (int x = 2 * cx; x < std::min(2 * cx + 2, fine.cols); ++x) {
                        const size_t at = static_cast<size_t>(y * fine.cols + x);
                        // A coarse cell stays clear or plain only if all its children agree, plain
                        // ones in colour too. Once textured it remains so, as any other kind
                        // differs from it.
                        if (fine.kind[at] != kind || (kind == SpriteCells::kPlain && fine.color[at] != color))
                            kind = SpriteCells::kTextured;
                    }
                const size_t i = static_cast<size_t>(cy * coarse.cols + cx);
                coarse.kind[i] = kind, coarse.color[i] = color;
            }
        out.levels.push_back(std::move(coarse));
    }
    return out;
}

// Covers the given texel rect with non-overlapping parts, leaving the clear ones out. Cells are at
// least minCell across where the levels reach that far, otherwise of the coarsest level.
void SplitSprite(const SpriteCells& cells, UiRect texels, float minCell, std::vector<SpritePart>& out) {
    out.clear();
    if (cells.levels.empty() || texels.hi.x <= texels.lo.x || texels.hi.y <= texels.lo.y) return;
    size_t level = 0;
    while (level + 1 < cells.levels.size() && static_cast<float>(SpriteCells::kCell << level) < minCell) ++level;
    const SpriteCells::Level& map  = cells.levels[level];
    const float               size = static_cast<float>(SpriteCells::kCell << level);
    // The cell range holds at least one cell in each direction. With cells of 32, texels 10 to 70
    // of a wide enough sprite take cells 0 to 2, and the outer two are trimmed below, giving edges
    // 10, 32, 64 and 70.
    const int                 cx0  = std::clamp(static_cast<int>(std::floor(texels.lo.x / size)), 0, map.cols - 1);
    const int                 cx1  = std::clamp(static_cast<int>(std::ceil(texels.hi.x / size)), cx0 + 1, map.cols);
    const int                 cy0  = std::clamp(static_cast<int>(std::floor(texels.lo.y / size)), 0, map.rows - 1);
    const int                 cy1  = std::clamp(static_cast<int>(std::ceil(texels.hi.y / size)), cy0 + 1, map.rows);
    // Runs of one kind (and colour) along each row of cells; a run just like one of the row above
    // makes that one taller.
    std::vector<SpritePart> row, open;
    for (int cy = cy0; cy < cy1; ++cy) {
        const float y0 = cy == cy0 ? texels.lo.y : static_cast<float>(cy) * size;
        const float y1 = cy + 1 == cy1 ? texels.hi.y : static_cast<float>(cy + 1) * size;
        row.clear();
        for (int cx = cx0; cx < cx1; ++cx) {
            const size_t   i    = static_cast<size_t>(cy * map.cols + cx);
            const uint8_t  kind = map.kind[i];
            // Only plain cells carry a colour that matters; zero for the rest lets neighbouring
            // clear or textured cells join into one run.
            const uint32_t col  = kind == SpriteCells::kPlain ? map.color[i] : 0u;
            const float    x0   = cx == cx0 ? texels.lo.x : static_cast<float>(cx) * size;
            const float    x1   = cx + 1 == cx1 ? texels.hi.x : static_cast<float>(cx + 1) * size;
            if (!row.empty() && row.back().kind == kind && row.back().color == col) row.back().texels.hi.x = x1;
            else row.push_back({UiRect{Vec2(x0, y0), Vec2(x1, y1)}, kind, col});
        }
        // Runs fill the whole row, clear ones included, so equal kinds, colours and x edges mean
        // the two rows can be one.
        bool same = row.size() == open.size();
        for (size_t k = 0; same && k < row.size(); ++k)
            same = row[k].kind == open[k].kind && row[k].color == open[k].color &&
                   row[k].texels.lo.x == open[k].texels.lo.x && row[k].texels.hi.x == open[k].texels.hi.x;
        if (same) {
            for (SpritePart& o : open) o.texels.hi.y = y1;
            continue;
        }
        // The rows above can grow no further, so they are emitted before this row takes their
        // place.
        for (const SpritePart& o : open)
            if (o.kind != SpriteCells::kClear) out.push_back(o);
        open.swap(row);
    }
    // The last group of rows has no differing row after it to push it out.
    for (const SpritePart& o : open)
        if (o.kind != SpriteCells::kClear) out.push_back(o);
    // Plain parts go first. The parts do not overlap, so their order does not change the picture.
    std::stable_partition(out.begin(), out.end(), [](const SpritePart& p) { return p.kind == SpriteCells::kPlain; });
}

// ---- Plain stacks ---------------------------------------------------------------------------------------
namespace {
// Strict comparisons: pieces that only share an edge do not overlap, so panels side by side can
// both lie under one quad.
bool Overlaps(const UiPiece& a, const UiPiece& b) {
    return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y;
}

} // namespace

// Gives a plain quad the colour of itself over what lies beneath, then cuts that area out of the
// lower quads, so those pixels are blended once. Colours must be straight alpha. Returns false
// with both lists untouched when nothing merged.
bool PlainStackMerger::Merge(std::vector<UiVertex>& list, std::vector<UiPiece>& shapes) {
    holes.clear();
    // Going from the bottom up lets stacks collapse: with A under B under C, B first takes in A,
    // then C takes in B's composed colour, and the walk down from C stops at B.
    for (size_t p = 0; p < shapes.size(); ++p) {
        UiPiece& top = shapes[p];
        if (!top.plain) continue;
        // The nearest earlier pieces over it decide: plain quads of one colour side by side that
        // hold all of it between them (one panel, or a panel's middle and its border) take it
        // in; anything else (a glyph, a picture, a quad over part of it) must stay between, so
        // the stack stays as it is.
        const float area    = (top.hi.x - top.lo.x) * (top.hi.y - top.lo.y);
        float       covered = 0.0f;
        bool        takes   = true;
        below.clear();
        for (size_t j = p; j-- > 0 && covered < area;) {
            const UiPiece& b = shapes[j];
            if (!Overlaps(b, top)) continue;
            takes = b.plain && (below.empty() || (list[b.first].color == list[shapes[below[0]].first].color &&
                                                  b.through == shapes[below[0]].through));
            // The quads below must not overlap one another, or the area sum would count a part
            // twice and the colour under it would not be the same throughout.
            for (uint32_t k : below) takes = takes && !Overlaps(shapes[k], b);
            if (!takes) break;
            below.push_back(static_cast<uint32_t>(j));
            const Vec2 part = glm::min(b.hi, top.hi) - glm::max(b.lo, top.lo);
            covered += part.x * part.y;
        }
        // The small tolerance absorbs float rounding when several quads add up to the full area.
        if (!takes || below.empty() || covered < area * (1.0f - 1e-5f)) continue;
        const UiPiece& under0 = shapes[below[0]];
        const Vec4     over   = UnpackColor(list[top.first].color);
        const uint32_t packed = PackColor(ComposeOver(over, UnpackColor(list[under0.first].color)));
        for (uint32_t v = top.first; v < top.first + top.count; ++v) list[v].color = packed;
        // A top of alpha 0.5 over a quad letting 0.5 through lets 0.25 through; over one letting
        // nothing through it stays 0.
        top.through = (1.0f - over.a) * under0.through;
        for (uint32_t k : below)
            holes.push_back({k, UiRect{glm::max(shapes[k].lo, top.lo), glm::min(shapes[k].hi, top.hi)}});
    }
    if (holes.empty()) return false;

    // The lower quads drawn around their holes, in their places in the list.
    std::stable_sort(holes.begin(), holes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    vertices.clear();
    pieces.clear();
    size_t h = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const UiPiece& s = shapes[i];
        // A piece without holes is copied as it is, with first moved to its new place in the
        // vertex list.
        if (h == holes.size() || holes[h].first != i) {
            UiPiece copy = s;
            copy.first   = static_cast<uint32_t>(vertices.size());
            vertices.insert(vertices.end(), list.begin() + s.first, list.begin() + s.first + s.count);
            pieces.push_back(copy);
            continue;
        }
        under.clear();
        for (; h < holes.size() && holes[h].first == i; ++h) under.push_back(holes[h].second);
        // A quad covered entirely leaves no rects and so drops out of the list.
        SubtractRects(UiRect{s.lo, s.hi}, under, rects);
        const UiVertex model = list[s.first];
        for (const UiRect& r : rects) {
            UiPiece piece = s;
            piece.first = static_cast<uint32_t>(vertices.size()), piece.lo = r.lo, piece.hi = r.hi;
            // Bottom-left comes first and top-right third, the order in which GroupBakes::Make
            // reads a quad's corners.
            const Vec2 corners[6] = {r.lo, {r.hi.x, r.lo.y}, r.hi, r.lo, r.hi, {r.lo.x, r.hi.y}};
            for (Vec2 c : corners) {
                UiVertex v = model;
                v.pos      = c;
                vertices.push_back(v);
            }
            piece.count = 6;
            pieces.push_back(piece);
        }
    }
    // Swapping leaves the old storage in the members for the next call to reuse. Vertex and piece
    // indices taken before the merge no longer hold.
    list.swap(vertices);
    shapes.swap(pieces);
    return true;
}

} // namespace rr
