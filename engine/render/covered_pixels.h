#pragma once
// The pixels of a picture made on the CPU that a quad covers, as the rasteriser has it, so that the
// picture (a baked label, a group of the interface) draws what the quads drawn one by one would:
// a pixel is in when its centre is, a centre on the quad's left or bottom edge in and on its right
// or top edge out, the quad's corners first put on the rasteriser's grid of 1/256 pixel. Private
// to engine/render.
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

namespace rr {

// Columns [i0, i1) and rows [j0, j1), rows counted from the picture's top.
struct PixelSpan {
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
};

// The quad [qlo, qhi] (screen pixels, y up) over a w × h picture whose left edge is at x = left
// and top edge at y = top.
inline PixelSpan CoveredPixels(Vec2 qlo, Vec2 qhi, float left, float top, int w, int h) {
    const Vec2 a = glm::round(qlo * 256.0f) / 256.0f, b = glm::round(qhi * 256.0f) / 256.0f;
    return {std::max(0, static_cast<int>(std::ceil(a.x - left - 0.5f))),
            std::min(w, static_cast<int>(std::ceil(b.x - left - 0.5f))),
            std::max(0, static_cast<int>(std::floor(top - b.y - 0.5f)) + 1),
            std::min(h, static_cast<int>(std::floor(top - a.y - 0.5f)) + 1)};
}

} // namespace rr
