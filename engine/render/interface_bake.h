#pragma once
// Groups of interface commands made into one picture (no GL here, so it is testable headless).
// Private to engine/render.
//
// A panel with the stars on it, a label over its shadow, a button with its shine and its text: a
// run of commands each inside the first one's rectangle, drawn the same two frames running, is
// composited here on the CPU into one premultiplied picture on whole pixels, as the pass would
// blend its quads one over another (over is associative), and drawn as that picture: each pixel
// of the stack blended once, read nearest, and no triangles of its many small pieces. The picture
// is drawn as its parts (interface_batch.h's cells): its clear parts left out, its plain parts as
// plain quads, the rest from this atlas texel for pixel.
#include "engine/render/interface_batch.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace rr {

// A texture the pass draws from, as the CPU reads it: rows from v = 0, `channels` bytes a texel
// (4: RGBA, 1: coverage, read as white with that alpha).
struct BakeSource {
    const uint8_t* pixels = nullptr;
    int            width = 0, height = 0;
    int            channels = 4;
    // The texel colour at uv as a bilinear filter reads it, clamped to the edge (straight alpha).
    Vec4 Sample(Vec2 uv) const;
};

class GroupBakes {
public:
    static constexpr int kWidth = 2048, kHeight = 1024;
    // At most this many pixels to a picture, and made in a frame (on the game's thread).
    static constexpr int kMaxPixels = 1 << 18, kPixelsPerFrame = 1 << 18, kMaxHeight = 256;
    // The frames without new pictures once the atlas fills up twice within as many.
    static constexpr uint64_t kRestFrames = 600;
    // The parts are cells of at least this many pixels (llvmpipe's tiles are 64 across).
    static constexpr float kMinCell = 32.0f;

    struct Picture {
        Vec2                    lo{0.0f}, hi{0.0f}; // whole pixels, from the group's origin, y up
        int                     x = 0, y = 0;       // its top-left texel in the atlas
        std::vector<SpritePart> parts;              // texels from its top-left, x right, y down
        uint64_t                lastUse = 0;
    };

    // The picture made for `key`, or null.
    const Picture* Find(const std::string& key);
    // Notes that `key` is drawn this frame; true when it was drawn the frame before too.
    bool Steady(const std::string& key);
    // Makes the picture of `key` from the quads of `pieces` (axis-aligned quads of six vertices:
    // sprite, glyph or plain, blended in order), with `origin` the whole-pixel point that the
    // key's positions are measured from; null when it does not fit (or the frame's budget is
    // spent): the group is then drawn as it is.
    const Picture* Make(const std::string& key, Vec2 origin, const std::vector<UiVertex>& vertices,
                        const std::vector<UiPiece>& pieces, size_t firstPiece, const BakeSource& sprites,
                        const BakeSource& glyphs);
    // Called once a frame: forgets pictures unused for a while, wipes the atlas once full.
    void EndFrame();

    // The atlas (RGBA, premultiplied, kWidth x kHeight, rows from v = 0) and its rows changed
    // since the last ClearDirty.
    const std::vector<uint8_t>& pixels() const { return atlas; }
    int                         dirtyBegin() const { return dirty0; }
    int                         dirtyEnd() const { return dirty1; }
    void                        ClearDirty() { dirty0 = kHeight, dirty1 = 0; }

private:
    std::vector<uint8_t> atlas = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4, 0);
    struct Shelf {
        int y, height, x; // its top row, its height, where its free part starts
    };
    std::vector<Shelf> shelves;
    int                nextShelf = 1;             // the top row of the next one
    uint64_t           lastWipe = 0, resting = 0; // lastWipe 0: never
    // A free w x h spot, a texel from the others; false when there is none.
    bool                                     Place(int w, int h, int& x, int& y);
    int                                      dirty0 = kHeight, dirty1 = 0;
    bool                                     full       = false;
    int                                      madePixels = 0; // this frame
    uint64_t                                 frame      = 1;
    std::unordered_map<std::string, Picture> pictures;
    struct Seen {
        uint64_t last;   // the frame it was last drawn in
        bool     steady; // and the frame before it too
    };
    std::unordered_map<std::string, Seen> seen;
    std::vector<Vec4>                     premultiplied;
    std::vector<uint8_t>                  rgba;
};

} // namespace rr
