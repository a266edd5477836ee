#pragma once
// Text for the renderer: rich-text colour tags, fonts (stb_truetype), a glyph atlas rasterised on
// demand and cached layouts. No GL here: the renderer uploads the atlas's dirty rows itself, so
// layout and tags are testable headless. Private to engine/render.
#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rr {

// One character of a label after the tags are taken out.
struct RichChar {
    uint32_t codepoint = 0;
    bool     tinted    = false; // inside <color=...>
    Vec4     color{1.0f};
};

// Decodes UTF-8 and honours "<color=name>", "<color=#RRGGBB>", "<color=#RRGGBBAA>" … "</color>"
// (nested), dropping "<b>", "<i>", "<size=…>" and their closing tags. Anything else in angle
// brackets is ordinary text. Invalid UTF-8 bytes become U+FFFD.
void ParseRichText(std::string_view text, std::vector<RichChar>& out);
// "red", "yellow", "#5FEB3B"… → colour; false for an unknown name.
bool ParseColor(std::string_view spec, Vec4& out);
// The text without its tags (for measuring or logs).
std::string StripRichText(std::string_view text);

struct GlyphQuad {
    Vec2 min{0.0f}, max{0.0f}; // screen pixels, y up
    Vec2 uv0{0.0f}, uv1{0.0f}; // uv0 at (min.x, max.y), uv1 at (max.x, min.y)
    Vec4 color{1.0f};
    // A whole label made into one picture, on whole pixels: drawn texel for pixel.
    bool baked = false;
};

class TextEngine {
public:
    static constexpr int kAtlasSize = 2048;
    static constexpr int kBakeRows  = 1024; // of the baked labels' atlas, kAtlasSize wide

    TextEngine();
    ~TextEngine();

    // Loads bold and regular faces from the first existing file of each search list; false with
    // a one-line error naming every file looked for.
    bool LoadFonts(const std::vector<std::string>& boldPaths, const std::vector<std::string>& regularPaths,
                   std::string& error);
    bool loaded() const;

    // Appends the glyph quads of a text command (colour = tag colour or the command's, alpha
    // multiplied by the command's), positioned in its rect, unrotated. With `bake`, a label
    // without colour tags that stood at the same place last frame comes as one baked quad: its
    // glyphs resampled on the CPU as a bilinear filter would draw them there, into the atlas.
    void Layout(const UiDrawCmd& cmd, std::vector<GlyphQuad>& out, bool bake = false);
    // Width and height in pixels of a text on one line per '\n' (no wrapping).
    Vec2 Measure(std::string_view text, float fontSize, bool bold);

    // The atlas (one byte of coverage per pixel, kAtlasSize square, rows from v = 0).
    const std::vector<uint8_t>& atlas() const;
    // Rows [dirtyBegin, dirtyEnd) changed since the last ClearDirty.
    int dirtyBegin() const;
    int dirtyEnd() const;
    // The baked labels' atlas (kAtlasSize x kBakeRows, a byte of coverage a texel, as the glyph
    // atlas) and its changed rows.
    const std::vector<uint8_t>& bakeAtlas() const;
    int                         bakeDirtyBegin() const;
    int                         bakeDirtyEnd() const;
    void                        ClearDirty();
    // The glyph atlas ran out of room this frame: some glyphs are missing until it is wiped.
    bool atlasFull() const;
    // Bumped whenever the glyph atlas is wiped (it was full): quads made before are stale.
    uint32_t generation() const;
    // Called once per frame: drops layouts not used for a while.
    void EndFrame();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace rr
