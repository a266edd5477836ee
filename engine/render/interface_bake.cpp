// Interface groups made into one picture (engine/render/interface_bake.h).
#include "engine/render/interface_bake.h"

#include "engine/render/covered_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rr {

Vec4 BakeSource::Sample(Vec2 uv) const {
    if (!pixels || width <= 0 || height <= 0) return Vec4(0.0f);
    const Vec2 t  = uv * Vec2(static_cast<float>(width), static_cast<float>(height)) - 0.5f;
    const Vec2 f  = t - glm::floor(t);
    const int  x0 = static_cast<int>(std::floor(t.x)), y0 = static_cast<int>(std::floor(t.y));
    // The four texels read from a start inside a block reach at most one texel past it, and
    // MakeSpriteCells tests that margin too, so a clear or plain block answers without reading
    // them. Starts off the texture take the clamped path below.
    if (blocks && x0 >= 0 && y0 >= 0 && x0 < width && y0 < height) {
        const size_t  b    = static_cast<size_t>((y0 / SpriteCells::kCell) * blocks->cols + x0 / SpriteCells::kCell);
        const uint8_t kind = blocks->kind[b];
        if (kind == SpriteCells::kClear) return Vec4(0.0f);
        if (kind == SpriteCells::kPlain) return UnpackColor(blocks->color[b]);
    }
    const auto at = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                   static_cast<size_t>(channels)];
        return channels == 1 ? Vec4(255.0f, 255.0f, 255.0f, p[0]) : Vec4(p[0], p[1], p[2], p[3]);
    };
    const Vec4 top = glm::mix(at(x0, y0), at(x0 + 1, y0), f.x);
    const Vec4 low = glm::mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), f.x);
    return glm::mix(top, low, f.y) / 255.0f;
}

// Keeps the finest level alone, the one Sample indexes by kCell. An image without size gives a
// Level without cells.
SpriteCells::Level MakeBlocks(const uint8_t* rgba, int width, int height) {
    SpriteCells cells = MakeSpriteCells(rgba, width, height);
    return cells.levels.empty() ? SpriteCells::Level{} : std::move(cells.levels.front());
}

// Stamping lastUse keeps the picture from the sweep in EndFrame. The pointer holds until EndFrame
// or Restart drops the picture.
const GroupBakes::Picture* GroupBakes::Find(const std::string& key) {
    auto it = pictures.find(key);
    if (it == pictures.end()) return nullptr;
    it->second.lastUse = frame;
    return &it->second;
}

bool GroupBakes::Steady(const std::string& key) {
    auto [it, added] = seen.try_emplace(key, Seen{frame, false});
    Seen& s          = it->second;
    // A second call in one frame repeats the first answer; going on would compare the frame with
    // itself and call the key unsteady.
    if (added || s.last == frame) return s.steady;
    // Last drawn in frame 7 and again in 8 is steady, again in 9 is not. This must read s.last
    // before it moves on.
    s.steady = s.last + 1 == frame;
    s.last   = frame;
    return s.steady;
}

const GroupBakes::Picture* GroupBakes::Make(const std::string& key, Vec2 origin, const std::vector<UiVertex>& vertices,
                                            const std::vector<UiPiece>& pieces, size_t firstPiece,
                                            const BakeSource& sprites, const BakeSource& glyphs) {
    if (full || resting > 0 || firstPiece >= pieces.size()) return nullptr;
    Vec2 lo(1e30f), hi(-1e30f);
    for (size_t k = firstPiece; k < pieces.size(); ++k) {
        if (pieces[k].count != 6) return nullptr; // a fan: not a quad
        lo = glm::min(lo, pieces[k].lo), hi = glm::max(hi, pieces[k].hi);
    }
    lo = glm::floor(lo), hi = glm::ceil(hi);
    const Vec2 span = hi - lo;
    // Negated as a whole so that a NaN span is refused too. The width limit leaves a free column
    // on either side, which Place does not check for a new shelf.
    if (!(span.x >= 1.0f && span.y >= 1.0f && span.x * span.y <= static_cast<float>(largest) &&
          span.x <= static_cast<float>(kWidth - 2) && span.y <= static_cast<float>(kMaxHeight)))
        return nullptr;
    const int w = static_cast<int>(span.x), h = static_cast<int>(span.y);
    // A group refused here may pass in a later frame, as EndFrame sets madePixels back to zero.
    if (madePixels + w * h > budget) return nullptr;
    int ax = 0, ay = 0;
    // With full set, further calls this frame give up at once, until EndFrame wipes the atlas.
    if (!Place(w, h, ax, ay)) return full = true, nullptr;
    madePixels += w * h;

    // Each quad over the pixels it covers as the rasteriser has it (CoveredPixels), blended over
    // what is there as the pass blends it (straight alpha), kept premultiplied. Rows from the
    // picture's top.
    premultiplied.assign(static_cast<size_t>(w * h), Vec4(0.0f));
    for (size_t k = firstPiece; k < pieces.size(); ++k) {
        const UiVertex& a    = vertices[pieces[k].first];     // bottom-left
        const UiVertex& b    = vertices[pieces[k].first + 2]; // top-right
        const Vec2      size = b.pos - a.pos;
        // Also keeps the uv step below from dividing by zero.
        if (!(size.x > 0.0f && size.y > 0.0f)) continue;
        const Vec4 color            = UnpackColor(a.color);
        const auto [i0, i1, j0, j1] = CoveredPixels(a.pos, b.pos, lo.x, hi.y, w, h);
        for (int j = j0; j < j1; ++j)
            for (int i = i0; i < i1; ++i) {
                // The pixel's centre: rows count down from hi.y while positions grow upward.
                const Vec2 p(lo.x + static_cast<float>(i) + 0.5f, hi.y - static_cast<float>(j) - 0.5f);
                const Vec2 uv  = a.uv + (p - a.pos) / size * (b.uv - a.uv);
                Vec4       src = color;
                if (a.mode == kModeSprite) src *= sprites.Sample(uv);
                else if (a.mode == kModeGlyph) src *= glyphs.Sample(uv);
                Vec4& dst = premultiplied[static_cast<size_t>(j * w + i)];
                // Half-transparent white over an empty pixel leaves 0.5 in all four channels, and
                // a second one over it 0.75. The vertex colours must still be straight alpha, so
                // this has to come before PreparePlainBlends, or alpha would count twice.
                dst       = Vec4(Vec3(src) * src.a + Vec3(dst) * (1.0f - src.a), src.a + dst.a * (1.0f - src.a));
            }
    }
    rgba.resize(static_cast<size_t>(w * h) * 4);
    for (size_t p = 0; p < premultiplied.size(); ++p)
        for (int c = 0; c < 4; ++c)
            rgba[p * 4 + static_cast<size_t>(c)] =
                static_cast<uint8_t>(std::lround(std::clamp(premultiplied[p][c], 0.0f, 1.0f) * 255.0f));
    for (int j = 0; j < h; ++j)
        std::memcpy(&atlas[(static_cast<size_t>(ay + j) * kWidth + static_cast<size_t>(ax)) * 4],
                    &rgba[static_cast<size_t>(j * w) * 4], static_cast<size_t>(w) * 4);
    dirty0 = std::min(dirty0, ay), dirty1 = std::max(dirty1, ay + h), dirtyX = std::max(dirtyX, ax + w);

    Picture pic;
    // Kept relative to origin, so the same group moved by whole pixels can use the same picture.
    pic.lo = lo - origin, pic.hi = hi - origin, pic.x = ax, pic.y = ay, pic.lastUse = frame;
    // The cells are cut from premultiplied bytes, so the colours of the plain parts are
    // premultiplied as well.
    const SpriteCells cells = MakeSpriteCells(rgba.data(), w, h);
    SplitSprite(cells, UiRect{Vec2(0.0f), span}, kMinCell, pic.parts);
    return &(pictures[key] = std::move(pic));
}

bool GroupBakes::Place(int w, int h, int& x, int& y) {
    // A shelf about as tall as the picture, else a new one below the last.
    for (Shelf& s : shelves)
        if (s.height >= h && s.height <= h + h / 4 + 4 && s.x + w + 1 <= kWidth) {
            x = s.x, y = s.y, s.x += w + 1;
            return true;
        }
    if (nextShelf + h + 1 > kHeight) return false;
    // A first picture of 100 x 40 lands at (1, 1): its shelf is free from x = 102 and the next
    // shelf starts at row 42, a texel clear of it both ways.
    shelves.push_back({nextShelf, h, 1 + w + 1});
    x = 1, y = nextShelf, nextShelf += h + 1;
    return true;
}

// Old texels stay in the atlas, but no picture refers to them. What Steady has noted is kept, so
// groups already steady can be made again at once.
void GroupBakes::Restart(int pixels, int most) {
    pictures.clear();
    shelves.clear();
    nextShelf = 1, full = false, madePixels = 0, budget = pixels, largest = most;
}

void GroupBakes::EndFrame() {
    ++frame;
    madePixels = 0;
    if (resting > 0) --resting;
    if (full) {
        // Start again: the pictures in use are made again over the next frames. Full again soon
        // after, the pictures in use do not fit together: none are made for a while, rather than
        // all of them again and again.
        if (lastWipe != 0 && frame - lastWipe < kRestFrames) resting = kRestFrames;
        lastWipe = frame;
        // Pointers from Find and Make dangle after this, so the frame's drawing must be done with
        // them.
        pictures.clear();
        shelves.clear();
        nextShelf = 1, full = false;
    }
    if (frame % 120 == 0) {
        // Erasing a picture does not free its place on the shelf; only a wipe or Restart does.
        for (auto it = pictures.begin(); it != pictures.end();)
            it = frame - it->second.lastUse > 240 ? pictures.erase(it) : std::next(it);
        // Forgetting an old key changes no answer: a new key and one with a gap are both unsteady.
        for (auto it = seen.begin(); it != seen.end();)
            it = frame - it->second.last > 2 ? seen.erase(it) : std::next(it);
    }
}

} // namespace rr
