/*
 * Turns interface text commands into textured quads. Layout parses the colour tags, breaks and
 * aligns the lines, rasterises missing glyphs into a coverage atlas and caches the quads relative
 * to the rect, so a label that moves or changes colour reuses them. A label standing still for two
 * frames is resampled into one picture in a second atlas and drawn as a single quad. When an atlas
 * runs out of room a flag is raised, and the wipe waits for EndFrame, because quads already handed
 * out in the frame still point into it. LoadFonts must succeed first, and EndFrame is to run once
 * a frame, as the cache ages, the baking budget and the two-frame test count by it.
 */
#include "engine/render/text.h"

#include "engine/render/covered_pixels.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace rr {

// ---- Rich text --------------------------------------------------------------------------------------
namespace {
// Decodes the character at s[i] and moves i past it; i must be below s.size(). A malformed or
// cut-off sequence gives U+FFFD and moves on by one byte, so the caller's loop still ends and
// decoding picks up again at the next byte.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto c0   = static_cast<unsigned char>(s[i]);
    auto       cont = [&](size_t k) -> int {
        if (i + k >= s.size()) return -1;
        auto c = static_cast<unsigned char>(s[i + k]);
        return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
    };
    if (c0 < 0x80) return ++i, c0;
    // The number of continuation bytes, from the lead byte. 0 means a stray continuation byte or a
    // lead of 0xC0 or 0xC1, which could only start an overlong form.
    int n = c0 >= 0xF0 && c0 < 0xF8 ? 3 : c0 >= 0xE0 ? 2 : c0 >= 0xC2 && c0 < 0xE0 ? 1 : 0;
    if (n == 0) return ++i, 0xFFFD;
    // The mask keeps the payload bits of the lead byte. For C3 A9, n is 1 and the mask 0x1F: 0xC3
    // gives 3, then 3 << 6 | 0x29 is 0xE9.
    uint32_t cp = c0 & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        int v = cont(static_cast<size_t>(k));
        if (v < 0) return ++i, 0xFFFD;
        cp = (cp << 6) | static_cast<uint32_t>(v);
    }
    i += static_cast<size_t>(n) + 1;
    return cp;
}

// The prefix must be given in lower case: just the characters of s are folded before the
// comparison.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[k])) != prefix[k]) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// Reads the value of a colour tag: #rgb, #rrggbb, #rrggbbaa or a name, with or without quotes. On
// false, out is left as it was.
bool ParseColor(std::string_view spec, Vec4& out) {
    if (!spec.empty() && (spec.front() == '"' || spec.front() == '\'')) spec.remove_prefix(1);
    if (!spec.empty() && (spec.back() == '"' || spec.back() == '\'')) spec.remove_suffix(1);
    if (!spec.empty() && spec.front() == '#') {
        spec.remove_prefix(1);
        // This length check also keeps the loop below inside v[8].
        if (spec.size() != 6 && spec.size() != 8 && spec.size() != 3) return false;
        int v[8];
        for (size_t k = 0; k < spec.size(); ++k)
            if ((v[k] = HexDigit(spec[k])) < 0) return false;
        // One digit a channel, scaled by 15 so that f is full: #f80 gives 1, 0.533, 0.
        if (spec.size() == 3) {
            out = Vec4(v[0] / 15.0f, v[1] / 15.0f, v[2] / 15.0f, 1.0f);
            return true;
        }
        // Two digits a channel: in #ff8000 the green pair 8, 0 makes 128, and 128 / 255 is 0.502.
        // Without a fourth pair the colour is opaque.
        auto byte = [&](int k) { return static_cast<float>(v[2 * k] * 16 + v[2 * k + 1]) / 255.0f; };
        out       = Vec4(byte(0), byte(1), byte(2), spec.size() == 8 ? byte(3) : 1.0f);
        return true;
    }
    struct Named {
        const char* name;
        Vec4        c;
    };
    static const Named names[] = {
        {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"yellow", {1, 0.92f, 0.016f, 1}},
        {"white", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}},
        {"orange", {1, 0.65f, 0, 1}},
        {"cyan", {0, 1, 1, 1}},
        {"aqua", {0, 1, 1, 1}},
        {"magenta", {1, 0, 1, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"lime", {0, 1, 0, 1}},
        {"purple", {0.5f, 0, 0.5f, 1}},
        {"brown", {0.65f, 0.16f, 0.16f, 1}},
        {"silver", {0.75f, 0.75f, 0.75f, 1}},
        {"navy", {0, 0, 0.5f, 1}},
        {"maroon", {0.5f, 0, 0, 1}},
        {"olive", {0.5f, 0.5f, 0, 1}},
        {"teal", {0, 0.5f, 0.5f, 1}},
    };
    // Comparing the lengths first makes the prefix test a whole-word match, so "redder" is not
    // taken for "red".
    for (auto& n : names)
        if (spec.size() == std::strlen(n.name) && StartsWithNoCase(spec, n.name)) return out = n.c, true;
    return false;
}

// Splits the text into code points, each with the colour of the innermost open colour tag. Bold,
// italic and size tags are swallowed without effect. A '<' that starts no known tag, or has no '>'
// after it, is kept as a plain character, so "2 < 3" survives.
void ParseRichText(std::string_view s, std::vector<RichChar>& out) {
    out.clear();
    Vec4 stack[16];
    int  depth = 0;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            size_t close = s.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = s.substr(i + 1, close - i - 1);
                Vec4             c;
                bool             handled = true;
                if (StartsWithNoCase(tag, "color=") && ParseColor(tag.substr(6), c)) {
                    // Depth goes on counting past the 16 stored colours so that closing tags still
                    // pair up. At depth 18 the text takes stack[15], and two closing tags bring it
                    // back to 16 with the stack intact.
                    if (depth < 16) stack[depth] = c;
                    ++depth;
                } else if (StartsWithNoCase(tag, "/color") && tag.size() == 6) {
                    // A closing tag with nothing open is swallowed; depth must not go below zero,
                    // as it indexes the stack.
                    if (depth > 0) --depth;
                } else if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" ||
                           StartsWithNoCase(tag, "size=")) {
                } else handled = false;
                if (handled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        RichChar rc;
        rc.codepoint = DecodeUtf8(s, i);
        if (depth > 0) rc.tinted = true, rc.color = stack[std::min(depth, 16) - 1];
        out.push_back(rc);
    }
}

// Parses and then encodes back to UTF-8, so what it drops is exactly what the layout would not
// draw as text. Malformed bytes come back as an encoded U+FFFD, not as they were.
std::string StripRichText(std::string_view text) {
    std::vector<RichChar> chars;
    ParseRichText(text, chars);
    std::string out;
    for (auto& c : chars) {
        uint32_t cp = c.codepoint;
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (cp & 0x3F));
        else
            out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// ---- Fonts, atlas and layout ------------------------------------------------------------------------
namespace {
// A font file with its metrics in font units; descent is negative below the baseline, as
// stb_truetype has it. info points into data, so data must stay unchanged for as long as the face
// is in use.
struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo             info{};
    int                        ascent = 0, descent = 0, lineGap = 0;
    struct Metric {
        int glyph   = 0;
        int advance = 0; // font units
    };
    std::unordered_map<uint32_t, Metric> metrics;
    // Looks up a code point's glyph and advance once and keeps them. A character the font lacks is
    // kept as well, with glyph 0, the font's missing-glyph shape. The reference stays good when
    // the map grows, since unordered_map does not move its elements.
    const Metric&                        Get(uint32_t cp) {
                               auto it = metrics.find(cp);
                               if (it != metrics.end()) return it->second;
        Metric m;
                               m.glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
                               int lsb = 0;
                               stbtt_GetGlyphHMetrics(&info, m.glyph, &m.advance, &lsb);
                               return metrics[cp] = m;
    }
};

struct Glyph {
    Vec2 uv0{0.0f}, uv1{0.0f};
    Vec2 box0{0.0f}, box1{0.0f}; // pixel box at the bucket size, y up from the baseline
    // Stays true for a glyph with no ink, which takes no atlas space and yields no quad.
    bool empty = true;
};

// A label at one place made into one picture in the atlas (TextEngine::Layout).
struct Bake {
    Vec2 at{0.0f};             // the command's min corner it was made for
    Vec2 lo{0.0f}, hi{0.0f};   // its pixel box on the screen
    Vec2 uv0{0.0f}, uv1{0.0f}; // uv0 at (lo.x, hi.y)
};

// The layout of one label, shared by the places it is drawn at; bakes and seen are per place.
struct CachedLayout {
    std::vector<GlyphQuad> quads; // relative to the rect's min corner; colour: tint or (-1) for inherit
    uint64_t               lastUse = 0;
    std::vector<Bake>      bakes;
    // Where it was drawn lately and in which frame: a label drawn at the same place two frames
    // running is made into a picture.
    std::vector<std::pair<Vec2, uint64_t>> seen;
};

// Glyph bitmaps (or baked labels) packed on shelves in rows of one byte of coverage a texel, a
// texel apart (bilinear sampling reaches that far), with the rows changed since the last upload.
struct Shelves {
    int                  rows;
    std::vector<uint8_t> pixels;
    // Starting at 1 leaves an empty texel along the left and top edges too.
    int                  x = 1, y = 1, height = 0; // the open shelf
    // The changed rows are [dirty0, dirty1). An empty range is dirty0 = rows and dirty1 = 0, so
    // that the min and max in Place work from the first spot on.
    int                  dirty0, dirty1;

    explicit Shelves(int r)
        : rows(r), pixels(static_cast<size_t>(TextEngine::kAtlasSize) * static_cast<size_t>(r), 0), dirty0(r),
          dirty1(0) {}
    uint8_t& at(int px, int py) {
        return pixels[static_cast<size_t>(py) * TextEngine::kAtlasSize + static_cast<size_t>(px)];
    }
    // A free w x h spot; false when there is none.
    bool Place(int w, int h, int& px, int& py) {
        // The row is full: close the shelf and open one below its tallest entry. With a tallest
        // entry of 12 on the shelf at y = 1, the next starts at 1 + 12 + 1 = 14. Spots are not
        // given back singly; Wipe frees them all.
        if (x + w + 1 > TextEngine::kAtlasSize) x = 1, y += height + 1, height = 0;
        if (y + h + 1 > rows || w + 2 > TextEngine::kAtlasSize) return false;
        px = x, py = y;
        x += w + 1;
        height = std::max(height, h);
        // Marked before the caller has written the pixels, so the caller must fill the spot before
        // the next upload.
        dirty0 = std::min(dirty0, py), dirty1 = std::max(dirty1, py + h);
        return true;
    }
    void Wipe() {
        std::fill(pixels.begin(), pixels.end(), uint8_t{0});
        // The whole atlas counts as changed, so that the next upload clears the old texels as
        // well.
        x = y = 1, height = 0, dirty0 = 0, dirty1 = rows;
    }
    Vec2 Uv(int px, int py) const {
        return Vec2(static_cast<float>(px), static_cast<float>(py)) /
               Vec2(static_cast<float>(TextEngine::kAtlasSize), static_cast<float>(rows));
    }
};

// Bakes: at most this many a label (it may stand in several places, or move between a few), and
// this many pixels of them made in a frame (a few bilinear reads each on the game's thread: the
// win screen's 28 labels, 0.34 million pixels, take three frames, about 1 ms each). A label of
// more than kMaxBakePixels stays as its glyphs, which are then large enough to cost little a pixel.
constexpr size_t kBakesPerLabel      = 8;
// The frame budget is tested before a picture is made, not after, so the last one may overshoot
// it: at worst 131071 + 98304 pixels in one frame.
constexpr int    kBakePixelsPerFrame = 1 << 17, kMaxBakePixels = 96 * 1024;

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // An empty file counts as a failure, so LoadFonts goes on to the next path.
    return !out.empty();
}
} // namespace

struct TextEngine::Impl {
    Face                                          faces[2]; // regular, bold
    bool                                          loaded = false;
    Shelves                                       atlas{kAtlasSize};
    Shelves                                       bakeAtlas{kBakeRows};
    // While this is set no more pictures are made; those already made are still drawn, and other
    // labels use their glyphs.
    bool                                          bakesFull = false; // wiped at the end of the frame
    bool                                          full      = false;
    // Goes up when the glyph atlas is wiped, not when just the pictures are.
    uint32_t                                      gen       = 1;
    std::unordered_map<uint64_t, Glyph>           glyphs;
    std::unordered_map<std::string, CachedLayout> layouts;
    // From here to lines: scratch buffers kept between calls to save allocations. Layout and
    // Measure both overwrite chars, so calls must not overlap.
    std::string                                   key;
    std::vector<RichChar>                         chars;
    std::vector<float>                            advances;
    std::vector<std::pair<size_t, size_t>>        lines;
    uint64_t                                      frame = 0;

    // Picks the pixel size a glyph is rasterised at, so that nearby font sizes share bitmaps. Up
    // to 64 it is the whole pixel size, at least 4; above, steps of 8 percent, up to step 40. Size
    // 100 is 5.8 steps above 64, rounded to 6: id 1006 and about 101.6 pixels, which Build scales
    // by 0.985. Ids from 1000 up cannot meet the small ones.
    static float BucketPx(float size, int& id) {
        if (size <= 64.0f) {
            float px = std::max(4.0f, std::round(size));
            id       = static_cast<int>(px);
            return px;
        }
        int b = static_cast<int>(std::lround(std::log(size / 64.0f) / std::log(1.08f)));
        b     = std::min(b, 40);
        id    = 1000 + b;
        return 64.0f * std::pow(1.08f, static_cast<float>(b));
    }

    // Finds or rasterises a glyph. The reference holds until the glyph map is cleared in Wipe.
    const Glyph& GetGlyph(int faceIndex, int bucketId, float bucketPx, uint32_t cp) {
        // Face in bit 63, bucket from bit 32 up, code point in the low 32 bits; faceIndex must be
        // 0 or 1 to fit.
        uint64_t k  = (static_cast<uint64_t>(faceIndex) << 63) | (static_cast<uint64_t>(bucketId) << 32) | cp;
        auto     it = glyphs.find(k);
        if (it != glyphs.end()) return it->second;
        Face& f = faces[faceIndex];
        Glyph g;
        int   gi    = f.Get(cp).glyph;
        float scale = stbtt_ScaleForMappingEmToPixels(&f.info, bucketPx);
        int   x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&f.info, gi, scale, scale, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        if (w > 0 && h > 0 && !stbtt_IsGlyphEmpty(&f.info, gi)) {
            int ax, ay;
            if (!atlas.Place(w, h, ax, ay)) {
                full = true; // wiped at the end of the frame; this glyph is skipped until then
                // Returned without being stored in glyphs, so that the glyph is tried again once
                // the atlas has been wiped.
                return empty;
            }
            stbtt_MakeGlyphBitmap(&f.info, &atlas.at(ax, ay), w, h, kAtlasSize, scale, scale, gi);
            g.uv0   = atlas.Uv(ax, ay);
            g.uv1   = atlas.Uv(ax + w, ay + h);
            // stb_truetype's box runs y down, ours y up, so the two y values swap and change sign:
            // y0 = -9, y1 = 2 become box0.y = -2 and box1.y = 9. The bitmap's first row is its
            // top, so uv0.y belongs to box1.y.
            g.box0  = Vec2(static_cast<float>(x0), static_cast<float>(-y1));
            g.box1  = Vec2(static_cast<float>(x1), static_cast<float>(-y0));
            g.empty = false;
        }
        return glyphs[k] = g;
    }
    Glyph empty;

    // The glyph atlas's coverage at uv as a bilinear filter reads it (clamped to its edge).
    float Sample(Vec2 uv) const {
        // Texel centres lie at half positions: 10.5 texels becomes t = 10 with fraction 0, which
        // reads texel 10 alone. One factor serves both axes because this atlas is square.
        const Vec2 t  = uv * static_cast<float>(kAtlasSize) - 0.5f;
        const Vec2 f  = t - glm::floor(t);
        const int  x0 = static_cast<int>(std::floor(t.x)), y0 = static_cast<int>(std::floor(t.y));
        const auto at = [&](int x, int y) {
            x = std::clamp(x, 0, kAtlasSize - 1), y = std::clamp(y, 0, kAtlasSize - 1);
            return static_cast<float>(atlas.pixels[static_cast<size_t>(y) * kAtlasSize + static_cast<size_t>(x)]);
        };
        const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * f.x;
        const float low = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * f.x;
        return (top + (low - top) * f.y) / 255.0f;
    }

    // The label's glyphs at `at` resampled into one picture on whole pixels, each pixel what the
    // glyph quads over its centre give it drawn one by one (to the rounding of 8-bit coverage), so
    // it is drawn texel for pixel with one quad instead of two triangles a glyph. In an atlas of
    // their own, wiped when full (the glyphs stay).
    bool MakeBake(const CachedLayout& layout, Vec2 at, Bake& out) {
        // Reversed extremes: the first quad replaces both. With no quads the span stays negative
        // and the test below refuses it.
        Vec2 lo(1e30f), hi(-1e30f);
        for (const GlyphQuad& q : layout.quads) lo = glm::min(lo, q.min + at), hi = glm::max(hi, q.max + at);
        lo = glm::floor(lo), hi = glm::ceil(hi);
        // Far off (or not finite): no picture, and no int made of a size that does not fit one.
        const Vec2 span = hi - lo;
        // Put as a negated "all hold", because a NaN fails each comparison and so is refused too.
        // 400 x 40 passes; 400 x 300 is 120000 pixels, over the 98304 allowed.
        if (!(span.x >= 1.0f && span.y >= 1.0f && span.x * span.y <= static_cast<float>(kMaxBakePixels))) return false;
        const int w = static_cast<int>(span.x), h = static_cast<int>(span.y);
        int       x0, y0;
        bakedPixels += w * h;
        if (!bakeAtlas.Place(w, h, x0, y0)) return bakesFull = true, false;
        // Starts at 1, all background showing. Each glyph multiplies in what it lets through, as
        // blending them in turn would: two glyphs of coverage 0.5 leave 0.25, so the picture
        // stores 0.75, or 191.
        bakeThrough.assign(static_cast<size_t>(w * h), 1.0f); // of the pixel's background, glyph after glyph
        for (const GlyphQuad& q : layout.quads) {
            const Vec2 qmin = q.min + at, qmax = q.max + at, size = qmax - qmin;
            // The uv below divides by the size, so a quad without area has to go first.
            if (!(size.x > 0.0f && size.y > 0.0f)) continue;
            // The pixels the quad covers as the rasteriser has it; rows of the picture from its
            // top, as v runs.
            const auto [i0, i1, j0, j1] = CoveredPixels(qmin, qmax, lo.x, hi.y, w, h);
            for (int j = j0; j < j1; ++j)
                for (int i = i0; i < i1; ++i) {
                    // The centre of the pixel on the screen. Rows count down from hi.y because the
                    // picture is stored top row first while the screen's y runs up.
                    const Vec2 p(lo.x + static_cast<float>(i) + 0.5f, hi.y - static_cast<float>(j) - 0.5f);
                    const Vec2 uv(q.uv0.x + (p.x - qmin.x) / size.x * (q.uv1.x - q.uv0.x),
                                  q.uv0.y + (qmax.y - p.y) / size.y * (q.uv1.y - q.uv0.y));
                    bakeThrough[static_cast<size_t>(j * w + i)] *= 1.0f - Sample(uv);
                }
        }
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                bakeAtlas.at(x0 + i, y0 + j) =
                    static_cast<uint8_t>(std::lround((1.0f - bakeThrough[static_cast<size_t>(j * w + i)]) * 255.0f));
        out.at = at, out.lo = lo, out.hi = hi;
        out.uv0 = bakeAtlas.Uv(x0, y0), out.uv1 = bakeAtlas.Uv(x0 + w, y0 + h);
        return true;
    }

    // The label's picture at `at`, made now when it stood there last frame too; null when it is
    // drawn as its glyphs.
    const Bake* BakeAt(CachedLayout& layout, Vec2 at) {
        // Places are compared exactly: the picture was sampled for this very position, and a shift
        // by a fraction of a pixel would need other coverage.
        for (const Bake& b : layout.bakes)
            if (b.at == at) return &b;
        bool steady = false, known = false;
        // First drawn in frame 10, a label gets {at, 10}; in frame 11, 10 + 1 matches and it is
        // steady. The entry is refreshed whatever follows, so a label put off by the budget is
        // still steady next frame and gets another try.
        for (auto& [where, when] : layout.seen)
            if (where == at) steady = when + 1 == frame, known = true, when = frame;
        if (!known) {
            // Drops the place that was first noted longest ago, so a label that moves constantly
            // does not grow the list.
            if (layout.seen.size() >= kBakesPerLabel) layout.seen.erase(layout.seen.begin());
            layout.seen.push_back({at, frame});
        }
        if (!steady || bakesFull || layout.bakes.size() >= kBakesPerLabel || bakedPixels >= kBakePixelsPerFrame)
            return nullptr;
        for (const GlyphQuad& q : layout.quads)
            if (q.color.r >= 0.0f) return nullptr; // colour tags: the picture holds coverage only
        Bake b;

        if (layout.quads.empty() || !MakeBake(layout, at, b)) return nullptr;
        layout.bakes.push_back(b);
        // Points into a vector that the next picture of this label may move, so the caller must
        // use it at once.
        return &layout.bakes.back();
    }
    std::vector<float> bakeThrough;
    int                bakedPixels = 0; // this frame

    // The layouts go along with the glyphs because their quads hold uvs into the glyph atlas.
    // Labels are laid out and rasterised afresh when next drawn.
    void Wipe() {
        atlas.Wipe();
        WipeBakes();
        glyphs.clear();
        layouts.clear();
        full = false;
        ++gen;
    }

    void WipeBakes() {
        bakeAtlas.Wipe();
        // The seen places are forgotten as well, so a label has to stand still for two frames
        // again before it is given a picture.
        for (auto& [key, layout] : layouts) layout.bakes.clear(), layout.seen.clear();
        bakesFull = false;
    }

    // Splits chars into lines at '\n' and, when maxWidth > 0, at spaces so each fits.
    void BreakLines(float maxWidth) {
        lines.clear();
        size_t lineStart = 0, lastSpace = SIZE_MAX;
        float  width = 0.0f, widthAtSpace = 0.0f;
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t cp = chars[i].codepoint;
            if (cp == '\n') {
                lines.push_back({lineStart, i});
                lineStart = i + 1, lastSpace = SIZE_MAX, width = 0.0f;
                continue;
            }
            if (cp == ' ') lastSpace = i, widthAtSpace = width;
            width += advances[i];
            // Half a pixel of slack keeps rounding in the summed advances from forcing a break. A
            // word with no space before it on its line is not split and runs over; a leading space
            // is no break point, as it would leave an empty line.
            if (maxWidth > 0.0f && width > maxWidth + 0.5f && lastSpace != SIZE_MAX && lastSpace > lineStart) {
                lines.push_back({lineStart, lastSpace});
                lineStart = lastSpace + 1;
                width -= widthAtSpace + advances[lastSpace];
                lastSpace = SIZE_MAX;
            }
        }
        // Added even when empty, so there is at least one line and Build can subtract 1 from the
        // count.
        lines.push_back({lineStart, chars.size()});
    }

    // Lays the command's text out as quads relative to the rect's min corner, y up. Advances are
    // taken at the exact font size while bitmaps come from the size bucket, so k scales the glyph
    // boxes to match.
    void Build(const UiDrawCmd& cmd, std::vector<GlyphQuad>& out) {
        Face&       f    = faces[cmd.bold ? 1 : 0];
        const float size = std::max(1.0f, cmd.fontSize);
        const float us   = stbtt_ScaleForMappingEmToPixels(&f.info, size);
        int         bucketId;
        const float bpx = BucketPx(size, bucketId);
        const float k   = size / bpx;
        const float asc = static_cast<float>(f.ascent) * us, desc = static_cast<float>(f.descent) * us;
        const float lineH = (static_cast<float>(f.ascent - f.descent + f.lineGap)) * us;
        const Vec2  rect  = cmd.max - cmd.min;

        ParseRichText(cmd.text, chars);
        advances.resize(chars.size());
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t cp = chars[i].codepoint == '\t' ? ' ' : chars[i].codepoint;
            advances[i] = (cp == '\n' || cp == '\r') ? 0.0f : static_cast<float>(f.Get(cp).advance) * us;
        }
        BreakLines(rect.x);

        // Relies on the align values running row by row in threes: 5 is column 2, row 1, so right
        // and middle.
        const int   col    = static_cast<int>(cmd.align) % 3; // left, centre, right
        const int   row    = static_cast<int>(cmd.align) / 3; // upper, middle, lower
        const float blockH = static_cast<float>(lines.size() - 1) * lineH + (asc - desc);
        // The height of the block's top edge in the rect. For a rect 100 high and a block of 40 it
        // is 100, 70 or 40, which puts the block's bottom at 60, 30 or 0. Text taller than its
        // rect runs over it.
        float       top    = row == 0 ? rect.y : row == 1 ? (rect.y + blockH) * 0.5f : blockH;
        for (size_t li = 0; li < lines.size(); ++li) {
            auto [b, e] = lines[li];
            // Trailing spaces do not count for alignment.
            size_t end = e;
            while (end > b && chars[end - 1].codepoint == ' ') --end;
            float w = 0.0f;
            for (size_t i = b; i < end; ++i) w += advances[i];
            float pen      = col == 0 ? 0.0f : col == 1 ? (rect.x - w) * 0.5f : rect.x - w;
            // On a whole pixel, so that glyph rows are not smeared between two. With top 70,
            // ascent 15.4 and line height 20 the baselines are 55 and 35.
            float baseline = std::round(top - asc - static_cast<float>(li) * lineH);
            for (size_t i = b; i < e; ++i) {
                uint32_t cp = chars[i].codepoint;
                if (cp != ' ' && cp != '\t' && cp != '\r') {
                    const Glyph& g = GetGlyph(cmd.bold ? 1 : 0, bucketId, bpx, cp);
                    if (!g.empty) {
                        GlyphQuad q;
                        q.min   = Vec2(pen + g.box0.x * k, baseline + g.box0.y * k);
                        q.max   = Vec2(pen + g.box1.x * k, baseline + g.box1.y * k);
                        q.uv0   = g.uv0;
                        q.uv1   = g.uv1;
                        // A negative red marks a character outside colour tags. Layout puts the
                        // command's colour in its place, so the cached quads do not depend on that
                        // colour.
                        q.color = chars[i].tinted ? chars[i].color : Vec4(-1.0f);
                        out.push_back(q);
                    }
                }
                // Advances even when the glyph was skipped, so a full atlas leaves a gap but does
                // not shift the characters after it.
                pen += advances[i];
            }
        }
    }
};

TextEngine::TextEngine() : m(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, as unique_ptr needs the full type to delete it.
TextEngine::~TextEngine() = default;

bool TextEngine::LoadFonts(const std::vector<std::string>& boldPaths, const std::vector<std::string>& regularPaths,
                           std::string& error) {
    // Takes the first path that can be read and parsed as a font; the order of the list is the
    // order of preference.
    auto load = [&](Face& face, const std::vector<std::string>& paths) {
        for (auto& p : paths) {
            if (!ReadFile(p, face.data)) continue;
            if (!stbtt_InitFont(&face.info, face.data.data(), stbtt_GetFontOffsetForIndex(face.data.data(), 0)))
                continue;
            stbtt_GetFontVMetrics(&face.info, &face.ascent, &face.descent, &face.lineGap);
            return true;
        }
        return false;
    };
    // Both faces are tried before giving up, so the error can name the paths of both.
    std::string missing;
    if (!load(m->faces[1], boldPaths))
        for (auto& p : boldPaths) missing += (missing.empty() ? "" : ", ") + p;
    if (!load(m->faces[0], regularPaths))
        for (auto& p : regularPaths) missing += (missing.empty() ? "" : ", ") + p;
    if (!missing.empty()) {
        error = "font not found (install fonts-dejavu-core); looked for: " + missing;
        return false;
    }
    m->loaded = true;
    return true;
}

bool TextEngine::loaded() const { return m->loaded; }

// Appends the label's quads to out, in screen coordinates and with their final colours; what out
// held already stays.
void TextEngine::Layout(const UiDrawCmd& cmd, std::vector<GlyphQuad>& out, bool bake) {
    if (!m->loaded || cmd.text.empty()) return;
    // The cache key: everything that shapes the layout except the rect's position.
    std::string& key = m->key;
    key.assign(cmd.text);
    float nums[3] = {cmd.fontSize, cmd.max.x - cmd.min.x, cmd.max.y - cmd.min.y};
    // The raw bytes of the three floats and the two flags go after the text. The tail has a fixed
    // length, so two different labels cannot run together into the same key. The colour is left
    // out, so a fading label keeps its cached layout.
    char  tail[sizeof nums + 2];
    std::memcpy(tail, nums, sizeof nums);
    tail[sizeof nums]     = static_cast<char>(cmd.bold);
    tail[sizeof nums + 1] = static_cast<char>(cmd.align);
    key.append(tail, sizeof tail);
    auto it = m->layouts.find(key);
    if (it == m->layouts.end()) {
        CachedLayout entry;
        m->Build(cmd, entry.quads);
        // The flag stays up until EndFrame, so a layout first built later in this frame is not
        // kept either. Labels cached earlier go on being drawn from the cache.
        if (m->full) { // glyphs are missing this frame; do not keep the gap
            for (auto& q : entry.quads) {
                GlyphQuad o = q;
                o.min += cmd.min, o.max += cmd.min;
                o.color = q.color.r < 0.0f ? cmd.color : Vec4(Vec3(q.color), q.color.a * cmd.color.a);
                out.push_back(o);
            }
            return;
        }
        it = m->layouts.emplace(key, std::move(entry)).first;
    }
    it->second.lastUse = m->frame;
    if (const Bake* b = bake ? m->BakeAt(it->second, cmd.min) : nullptr) {
        GlyphQuad q;
        // The picture's box is already in screen pixels, so cmd.min is not added. The baked flag
        // tells that the uvs refer to the bake atlas.
        q.min = b->lo, q.max = b->hi, q.uv0 = b->uv0, q.uv1 = b->uv1, q.color = cmd.color, q.baked = true;
        out.push_back(q);
        return;
    }
    for (const GlyphQuad& q : it->second.quads) {
        GlyphQuad o = q;
        o.min += cmd.min;
        o.max += cmd.min;
        // A tag's colour replaces the command's but its alpha is multiplied by it, so tagged text
        // fades with the label: 0.5 under 0.5 gives 0.25.
        o.color = q.color.r < 0.0f ? cmd.color : Vec4(Vec3(q.color), q.color.a * cmd.color.a);
        out.push_back(o);
    }
}

// The size of the text without wrapping: the widest line between newlines, by the height Build
// would give that many lines. Tags take no room, and empty text still measures one line high.
Vec2 TextEngine::Measure(std::string_view text, float fontSize, bool bold) {
    if (!m->loaded) return Vec2(0.0f);
    Face&       f  = m->faces[bold ? 1 : 0];
    const float us = stbtt_ScaleForMappingEmToPixels(&f.info, fontSize);
    ParseRichText(text, m->chars);
    float w = 0.0f, best = 0.0f;
    int   lines = 1;
    for (auto& c : m->chars) {
        if (c.codepoint == '\n') {
            best = std::max(best, w), w = 0.0f, ++lines;
            continue;
        }
        w += static_cast<float>(f.Get(c.codepoint == '\t' ? ' ' : c.codepoint).advance) * us;
    }
    best        = std::max(best, w);
    float lineH = static_cast<float>(f.ascent - f.descent + f.lineGap) * us;
    return Vec2(best, static_cast<float>(lines - 1) * lineH + static_cast<float>(f.ascent - f.descent) * us);
}

const std::vector<uint8_t>& TextEngine::atlas() const { return m->atlas.pixels; }
int                         TextEngine::dirtyBegin() const { return m->atlas.dirty0; }
int                         TextEngine::dirtyEnd() const { return m->atlas.dirty1; }
const std::vector<uint8_t>& TextEngine::bakeAtlas() const { return m->bakeAtlas.pixels; }
int                         TextEngine::bakeDirtyBegin() const { return m->bakeAtlas.dirty0; }
int                         TextEngine::bakeDirtyEnd() const { return m->bakeAtlas.dirty1; }
// To be called once the changed rows of both atlases have been uploaded; it sets both ranges back
// to empty, and rows not uploaded by then are no longer reported.
void                        TextEngine::ClearDirty() {
                           m->atlas.dirty0 = kAtlasSize, m->atlas.dirty1 = 0;
                           m->bakeAtlas.dirty0 = kBakeRows, m->bakeAtlas.dirty1 = 0;
}
uint32_t TextEngine::generation() const { return m->gen; }
bool     TextEngine::atlasFull() const { return m->full; }

void TextEngine::EndFrame() {
    // Moves on before the sweep below, and lets BakeAt tell a place drawn last frame from one
    // drawn in this.
    ++m->frame;
    m->bakedPixels = 0;
    if (m->full) {
        m->Wipe();
        // Wipe has emptied the layouts and the pictures too, so nothing is left to do below.
        return;
    }
    if (m->bakesFull) m->WipeBakes();
    // A sweep every 120 frames drops labels unused for more than 240: one last drawn in frame 100
    // survives the sweep at 240 and goes at 360. The atlas space of its pictures is not regained
    // until the bake atlas is wiped.
    if (m->frame % 120 == 0)
        for (auto it = m->layouts.begin(); it != m->layouts.end();)
            it = (m->frame - it->second.lastUse > 240) ? m->layouts.erase(it) : std::next(it);
}

} // namespace rr
