// The sprite table: every sprite's pixels drawn from signed distances (negative inside, in pixels),
// so edges come out anti-aliased at any size the atlas holds them, and its native size.
#include "engine/ui/sprites.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace rr {
namespace sprite_draw {

// Turns a signed distance into alpha over a one-pixel ramp centred on the edge: -0.5 gives 1, 0
// gives 0.5 and 0.5 gives 0. The distance must be in pixels, or edges come out too hard or too
// blurred.
float Coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

float SdCircle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }
// `half` includes the rounding: the box is shrunk by r, measured, then grown by r again, so r
// should not exceed the smaller half extent. For the panel (centre 48, half 47, r 30), p = (95,
// 48) gives q = (30, -17) and 30 - 30 = 0, exactly on the edge.
float SdRoundRect(Vec2 p, Vec2 c, Vec2 half, float r) {
    Vec2 q = glm::abs(p - c) - half + Vec2(r);
    return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
// A line with round ends of radius r. `h` is the nearest place along a-b, clamped so that points
// past an end measure to that end; a and b must differ, because their squared distance is the
// divisor.
float SdSegment(Vec2 p, Vec2 a, Vec2 b, float r) {
    Vec2  pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Distance to a simple polygon, negative inside (even-odd rule).
float SdPolygon(Vec2 p, const std::vector<Vec2>& v) {
    // Squared distances are compared throughout and one root is taken at the end. v[0] is read at
    // once, so the polygon must not be empty, and neighbouring points must differ because each
    // edge's squared length is a divisor.
    float d    = glm::dot(p - v[0], p - v[0]);
    float sign = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        Vec2 b  = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d       = std::min(d, glm::dot(b, b));
        // Flips the sign for each edge crossed by a ray from p towards +x; all true is an edge
        // running one way, all false the other, so winding does not matter. One end is inclusive
        // and the other exclusive, so a corner level with p is not counted twice: in the arrow's
        // head, p = (80, 64) is level with the tip (118, 64) and flips once.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
    }
    return sign * std::sqrt(d);
}
// Outer and inner corners alternate, half a point's angle apart (36 degrees for five points). The
// first is at -90 degrees, which is upwards because y runs down.
std::vector<Vec2> StarPoints(Vec2 c, float outer, float inner, int points) {
    std::vector<Vec2> v;
    for (int k = 0; k < points * 2; ++k) {
        float a = -1.5707963f + 3.14159265f * static_cast<float>(k) / static_cast<float>(points);
        float r = (k % 2 == 0) ? outer : inner;
        v.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}
// Colours are weighted by their alpha and divided by the combined alpha, since straight alpha must
// not carry a darkened colour. Two fully transparent inputs return early to avoid dividing by
// zero.
Vec4 Over(Vec4 base, Vec4 top) {
    float a = top.a + base.a * (1.0f - top.a);
    if (a <= 0.0f) return Vec4(0.0f);
    Vec3 c = (Vec3(top) * top.a + Vec3(base) * base.a * (1.0f - top.a)) / a;
    return Vec4(c, a);
}
// The colour stays whole even outside the shape and only alpha fades, so edge pixels do not
// darken.
Vec4 Fill(Vec3 rgb, float d) { return Vec4(rgb, Coverage(d)); }

} // namespace sprite_draw

namespace {
using namespace sprite_draw;
using Shade = SpriteShade;

Vec4 White(float a) { return Vec4(1.0f, 1.0f, 1.0f, a); }

// One row of the table. `native` left empty means the pixel size serves as the native size.
struct Def {
    std::string         name;
    int                 w = 0, h = 0, border = 0;
    Shade               shade; // empty: a size without art (RegisterSprite)
    std::optional<Vec2> native;
};

float SdHand(Vec2 p) {
    // A pointing hand, index finger up, in a 128 box.
    float d = SdRoundRect(p, {66, 86}, {26, 26}, 14);            // palm and folded fingers
    // The smaller of two distances is the union of the shapes, so the parts merge into one outline
    // without seams.
    d       = std::min(d, SdSegment(p, {52, 60}, {52, 16}, 10)); // index finger
    d       = std::min(d, SdSegment(p, {68, 64}, {70, 56}, 9));
    d       = std::min(d, SdSegment(p, {82, 66}, {84, 58}, 9));
    d       = std::min(d, SdSegment(p, {40, 86}, {28, 70}, 9)); // thumb
    return d;
}

// Every sprite, in atlas order: the engine's art, then what was added. The native sizes of the
// common names are the layout sizes the screens were made with (a panel is drawn at 96 pixels,
// nine-sliced, and laid out at 256); the others are their pixel sizes.
struct LayoutSize {
    const char* name;
    Vec2        size;
};
constexpr LayoutSize kLayoutSizes[] = {
    {Sprites::kWhite, {32.0f, 32.0f}},  {Sprites::kPanel, {256.0f, 256.0f}}, {Sprites::kCircle, {128.0f, 128.0f}},
    {Sprites::kStar, {128.0f, 128.0f}}, {Sprites::kCoin, {96.0f, 96.0f}},    {Sprites::kHand, {160.0f, 200.0f}},
    {Sprites::kBar, {512.0f, 48.0f}},
};

// Built on the first call and then shared and changeable. Adding a row can move the others in
// memory, so don't keep a pointer or reference to a row across an addition.
std::vector<Def>& Table() {
    static std::vector<Def> defs = [] {
        std::vector<Def> rows = {
            {"white", 8, 8, 0, [](Vec2, float, float) { return White(1); }},
            {"panel", 96, 96, 32,
             [](Vec2 p, float w, float h) {
                 // The one-pixel inset puts the edge on a pixel boundary: centres at 0.5 get alpha
                 // 0 and those at 1.5 get 1, so straight sides stay crisp. Radius plus inset is
                 // 31, which fits inside the 32-pixel border, so nine-slicing does not stretch the
                 // corners.
                 return White(Coverage(SdRoundRect(p, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 30)));
             }},
            {"button", 160, 96, 46,
             [](Vec2 p, float w, float h) {
                 float d     = SdRoundRect(p, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 46);
                 // Darkens the bottom 14 rows, well within the 46-pixel border, so the band keeps
                 // its height when the button is stretched.
                 float shade = p.y > h - 14 ? 0.82f : 1.0f;
                 return Vec4(Vec3(shade), Coverage(d));
             }},
            {"bar", 64, 32, 15,
             [](Vec2 p, float w, float h) {
                 return White(Coverage(SdRoundRect(p, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 15)));
             }},
            {"circle", 128, 128, 0,
             [](Vec2 p, float, float) {
                 return White(Coverage(SdCircle(p, {64, 64}, 62)));
             }},
            {"ring", 128, 128, 0,
             [](Vec2 p, float, float) {
                 // The absolute distance to a circle, less 6, makes a band 6 pixels to either side
                 // of it: radii 50 to 62.
                 return White(Coverage(std::fabs(SdCircle(p, {64, 64}, 56)) - 6));
             }},
            {"soft", 64, 64, 0,
             [](Vec2 p, float, float) {
                 // Capped at 1 because the squared falloff would rise again beyond the radius and
                 // light up the corners. Halfway out, alpha is 0.25.
                 float r = std::min(1.0f, glm::length(p - Vec2(32)) / 31.0f);
                 float a = (1.0f - r) * (1.0f - r);
                 return White(a);
             }},
            {"star", 128, 128, 0,
             [](Vec2 p, float, float) {
                 static const std::vector<Vec2> star = StarPoints({64, 68}, 62, 26); // once, not per pixel
                 return White(Coverage(SdPolygon(p, star)));
             }},
            {"coin", 128, 128, 0,
             [](Vec2 p, float, float) {
                 Vec2  c{64, 64};
                 float d   = SdCircle(p, c, 61);
                 Vec4  out = Fill({0.80f, 0.50f, 0.06f}, d);                             // rim
                 out       = Over(out, Fill({1.00f, 0.80f, 0.20f}, SdCircle(p, c, 52))); // face
                 out       = Over(out, Fill({0.90f, 0.62f, 0.10f}, std::fabs(SdCircle(p, c, 40)) - 3));
                 // A star reaches 26 up but only about 21 down from its centre; moving it 3 down
                 // makes it span roughly 41 to 88, balanced about the coin's middle.
                 static const std::vector<Vec2> star = StarPoints(Vec2(64, 64) + Vec2(0, 3), 26, 11);
                 out                                 = Over(out, Fill({0.95f, 0.68f, 0.12f}, SdPolygon(p, star)));
                 float shine                         = SdSegment(p, {38, 44}, {50, 32}, 6);
                 out                                 = Over(out, Vec4(1, 1, 1, 0.7f * Coverage(shine)));
                 out.a *= Coverage(d);
                 return out;
             }},
            {"hand", 128, 160, 0,
             [](Vec2 p, float, float) {
                 float d = SdHand(p - Vec2(0, 16)); // drawn in 128 × 128, centred in the taller box
                 Vec4  o = Fill({0.12f, 0.12f, 0.15f}, d);
                 // Adding 5 to the distance shrinks the shape by 5 pixels, leaving that much of
                 // the dark fill showing as the outline.
                 return Over(o, Fill({1, 1, 1}, d + 5));
             }},
            {"check", 128, 128, 0,
             [](Vec2 p, float, float) {
                 float d = std::min(SdSegment(p, {22, 66}, {52, 96}, 11), SdSegment(p, {52, 96}, {106, 32}, 11));
                 return White(Coverage(d));
             }},
            {"cross", 128, 128, 0,
             [](Vec2 p, float, float) {
                 float d = std::min(SdSegment(p, {28, 28}, {100, 100}, 11), SdSegment(p, {100, 28}, {28, 100}, 11));
                 return White(Coverage(d));
             }},
            {"arrow", 128, 128, 0,
             [](Vec2 p, float, float) {
                 // The shaft runs to x = 80 and the head starts at 70; the overlap keeps a faint
                 // seam from showing between them.
                 float d =
                     std::min(SdRoundRect(p, {46, 64}, {34, 13}, 4), SdPolygon(p, {{70, 22}, {118, 64}, {70, 106}}));
                 return White(Coverage(d));
             }},
            {"chequer", 64, 64, 0,
             [](Vec2 p, float, float) {
                 int  cx = static_cast<int>(p.x) / 16, cy = static_cast<int>(p.y) / 16;
                 bool b = (cx + cy) % 2 == 0;
                 return Vec4(Vec3(b ? 1.0f : 0.08f), 1.0f);
             }},
            {"flag", 128, 128, 0,
             [](Vec2 p, float, float) {
                 Vec4 o = Fill({0.30f, 0.30f, 0.33f}, SdRoundRect(p, {22, 66}, {4, 58}, 3));
                 if (p.x >= 26 && p.x < 118 && p.y >= 12 && p.y < 70) {
                     // The cloth is 92 pixels wide, and 92 * 0.07 is about 6.4 radians, so it
                     // shows roughly one full wave.
                     float wave = 4.0f * std::sin((p.x - 26) * 0.07f);
                     float y    = p.y - wave;
                     if (y >= 12 && y < 70) {
                         // Cells of 15.4 by 14.5 divide the 92 by 58 cloth into six columns and
                         // four rows.
                         int  cx = static_cast<int>((p.x - 26) / 15.4f), cy = static_cast<int>((y - 12) / 14.5f);
                         bool b = (cx + cy) % 2 == 0;
                         o      = Over(o, Vec4(Vec3(b ? 1.0f : 0.08f), 1.0f));
                     }
                 }
                 return o;
             }},
            {"lock", 128, 128, 0,
             [](Vec2 p, float, float) {
                 // A ring of radii 19 to 33. Its bottom, down to y = 83, is swallowed by the body,
                 // which starts at y = 58, so only the arch stands out.
                 float shackle = std::fabs(SdCircle(p, {64, 50}, 26)) - 7;
                 float d       = std::min(SdRoundRect(p, {64, 88}, {40, 30}, 8), shackle);
                 return White(Coverage(d));
             }},
            {"medal", 128, 128, 0,
             [](Vec2 p, float, float) {
                 Vec4 o = Fill({0.20f, 0.45f, 0.90f}, SdPolygon(p, {{30, 0}, {58, 0}, {72, 56}, {50, 62}}));
                 o      = Over(o, Fill({0.90f, 0.22f, 0.22f}, SdPolygon(p, {{70, 0}, {98, 0}, {78, 62}, {56, 56}})));
                 // Painted after the ribbons because their lower ends lie inside this disc and
                 // must be hidden by it.
                 o      = Over(o, Fill({0.80f, 0.50f, 0.06f}, SdCircle(p, {64, 84}, 40)));
                 o      = Over(o, Fill({1.00f, 0.80f, 0.20f}, SdCircle(p, {64, 84}, 33)));
                 static const std::vector<Vec2> star = StarPoints({64, 86}, 22, 9);
                 return Over(o, Fill({1.0f, 0.93f, 0.55f}, SdPolygon(p, star)));
             }},
        };
        // Rows not listed keep an empty native size and fall back to their pixels: the panel
        // becomes 256 wide from 96 pixels of art, while the ring stays at 128.
        for (const LayoutSize& l : kLayoutSizes)
            for (Def& d : rows)
                if (d.name == l.name) d.native = l.size;
        return rows;
    }();
    return defs;
}

// Returns the row itself for changing in place, or null for an unknown name. The pointer holds
// only until a row is added.
Def* Find(std::string_view name) {
    for (Def& d : Table())
        if (d.name == name) return &d;
    return nullptr;
}

} // namespace

// Replacing art reuses the row, so the sprite keeps its place in the atlas order; a new name goes
// to the end.
void AddSpriteArt(std::string name, int width, int height, int border, SpriteShade shade,
                  std::optional<Vec2> nativeSize) {
    Def* d = Find(name);
    // The name is copied here, not moved, because it is still needed for the full row written
    // below.
    if (!d) d = &Table().emplace_back(Def{name});
    // Must come before the row is overwritten, or a size set earlier by RegisterSprite would be
    // lost.
    if (!nativeSize) nativeSize = d->native;
    *d = Def{std::move(name), width, height, border, std::move(shade), nativeSize};
}

// Changes only the size, so existing art stays. A new row has no shade, which keeps it out of
// SpriteArtNames and makes GenerateSpriteArt return an empty result.
void RegisterSprite(std::string name, Vec2 nativeSize) {
    Def* d = Find(name);
    if (!d) d = &Table().emplace_back(Def{std::move(name)});
    d->native = nativeSize;
}

std::optional<Vec2> SpriteNativeSize(std::string_view name) {
    const Def* d = Find(name.empty() ? std::string_view(Sprites::kWhite) : name);
    if (!d) return std::nullopt;
    // An explicit size wins over the pixels, which also serves rows without art, whose width and
    // height are 0.
    if (d->native) return d->native;
    return Vec2(static_cast<float>(d->w), static_cast<float>(d->h));
}

// The returned list is one shared vector refilled on each call, so copy it if it must outlast the
// next call.
const std::vector<std::string>& SpriteArtNames() {
    static std::vector<std::string> names;
    names.clear();
    for (const Def& d : Table())
        if (d.shade) names.push_back(d.name);
    return names;
}

// `d` refers into the table while the shade runs for each pixel, so a shade must not add or
// register sprites.
SpriteArt GenerateSpriteArt(std::string_view name) {
    SpriteArt  art;
    const Def* found = Find(name);
    if (found && found->shade) {
        const Def& d = *found;
        art.name     = d.name;
        art.width    = d.w;
        art.height   = d.h;
        art.border   = d.border;
        art.rgba.resize(static_cast<size_t>(d.w * d.h * 4));
        const float w = static_cast<float>(d.w), h = static_cast<float>(d.h);
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                // Sampling at pixel centres matches the half-pixel ramp in Coverage. The clamp
                // keeps each channel within a byte after scaling: 1 becomes 255 and 0.5 rounds to
                // 128.
                Vec4     c = glm::clamp(d.shade(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), w, h),
                                        Vec4(0.0f), Vec4(1.0f));
                uint8_t* px = &art.rgba[static_cast<size_t>((y * d.w + x) * 4)];
                for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(std::lround(c[k] * 255.0f));
            }
    }
    return art;
}

} // namespace rr
