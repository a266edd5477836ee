#include "engine/render/text.h"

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
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto c0   = static_cast<unsigned char>(s[i]);
    auto       cont = [&](size_t k) -> int {
        if (i + k >= s.size()) return -1;
        auto c = static_cast<unsigned char>(s[i + k]);
        return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
    };
    if (c0 < 0x80) return ++i, c0;
    int n = c0 >= 0xF0 && c0 < 0xF8 ? 3 : c0 >= 0xE0 ? 2 : c0 >= 0xC2 && c0 < 0xE0 ? 1 : 0;
    if (n == 0) return ++i, 0xFFFD;
    uint32_t cp = c0 & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        int v = cont(static_cast<size_t>(k));
        if (v < 0) return ++i, 0xFFFD;
        cp = (cp << 6) | static_cast<uint32_t>(v);
    }
    i += static_cast<size_t>(n) + 1;
    return cp;
}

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

bool ParseColor(std::string_view spec, Vec4& out) {
    if (!spec.empty() && (spec.front() == '"' || spec.front() == '\'')) spec.remove_prefix(1);
    if (!spec.empty() && (spec.back() == '"' || spec.back() == '\'')) spec.remove_suffix(1);
    if (!spec.empty() && spec.front() == '#') {
        spec.remove_prefix(1);
        if (spec.size() != 6 && spec.size() != 8 && spec.size() != 3) return false;
        int v[8];
        for (size_t k = 0; k < spec.size(); ++k)
            if ((v[k] = HexDigit(spec[k])) < 0) return false;
        if (spec.size() == 3) {
            out = Vec4(v[0] / 15.0f, v[1] / 15.0f, v[2] / 15.0f, 1.0f);
            return true;
        }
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
    for (auto& n : names)
        if (spec.size() == std::strlen(n.name) && StartsWithNoCase(spec, n.name)) return out = n.c, true;
    return false;
}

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
                    if (depth < 16) stack[depth] = c;
                    ++depth;
                } else if (StartsWithNoCase(tag, "/color") && tag.size() == 6) {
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
struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo             info{};
    int                        ascent = 0, descent = 0, lineGap = 0;
    struct Metric {
        int glyph   = 0;
        int advance = 0; // font units
    };
    std::unordered_map<uint32_t, Metric> metrics;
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
    bool empty = true;
};

struct CachedLayout {
    std::vector<GlyphQuad> quads; // relative to the rect's min corner; colour: tint or (-1) for inherit
    uint64_t               lastUse = 0;
};

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !out.empty();
}
} // namespace

struct TextEngine::Impl {
    Face                                faces[2]; // regular, bold
    bool                                loaded = false;
    std::vector<uint8_t>                atlas  = std::vector<uint8_t>(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    int                                 dirty0 = kAtlasSize, dirty1 = 0;
    int                                 shelfX = 1, shelfY = 1, shelfH = 0;
    bool                                full = false;
    uint32_t                            gen  = 1;
    std::unordered_map<uint64_t, Glyph> glyphs;
    std::unordered_map<std::string, CachedLayout> layouts;
    std::string                                   key;
    std::vector<RichChar>                         chars;
    std::vector<float>                            advances;
    std::vector<std::pair<size_t, size_t>>        lines;
    uint64_t                                      frame = 0;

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

    const Glyph& GetGlyph(int faceIndex, int bucketId, float bucketPx, uint32_t cp) {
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
            if (shelfX + w + 1 > kAtlasSize) shelfX = 1, shelfY += shelfH + 1, shelfH = 0;
            if (shelfY + h + 1 > kAtlasSize || w + 2 > kAtlasSize) {
                full = true; // wiped at the end of the frame; this glyph is skipped until then
                return empty;
            }
            stbtt_MakeGlyphBitmap(&f.info,
                                  &atlas[static_cast<size_t>(shelfY) * kAtlasSize + static_cast<size_t>(shelfX)], w, h,
                                  kAtlasSize, scale, scale, gi);
            const float inv = 1.0f / kAtlasSize;
            g.uv0           = Vec2(static_cast<float>(shelfX) * inv, static_cast<float>(shelfY) * inv);
            g.uv1           = Vec2(static_cast<float>(shelfX + w) * inv, static_cast<float>(shelfY + h) * inv);
            g.box0          = Vec2(static_cast<float>(x0), static_cast<float>(-y1));
            g.box1          = Vec2(static_cast<float>(x1), static_cast<float>(-y0));
            g.empty         = false;
            dirty0          = std::min(dirty0, shelfY);
            dirty1          = std::max(dirty1, shelfY + h);
            shelfX += w + 1;
            shelfH = std::max(shelfH, h);
        }
        return glyphs[k] = g;
    }
    Glyph empty;

    void Wipe() {
        std::fill(atlas.begin(), atlas.end(), uint8_t{0});
        glyphs.clear();
        layouts.clear();
        shelfX = shelfY = 1;
        shelfH          = 0;
        full            = false;
        dirty0          = 0;
        dirty1          = kAtlasSize;
        ++gen;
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
            if (maxWidth > 0.0f && width > maxWidth + 0.5f && lastSpace != SIZE_MAX && lastSpace > lineStart) {
                lines.push_back({lineStart, lastSpace});
                lineStart = lastSpace + 1;
                width -= widthAtSpace + advances[lastSpace];
                lastSpace = SIZE_MAX;
            }
        }
        lines.push_back({lineStart, chars.size()});
    }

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

        const int   col    = static_cast<int>(cmd.align) % 3; // left, centre, right
        const int   row    = static_cast<int>(cmd.align) / 3; // upper, middle, lower
        const float blockH = static_cast<float>(lines.size() - 1) * lineH + (asc - desc);
        float       top    = row == 0 ? rect.y : row == 1 ? (rect.y + blockH) * 0.5f : blockH;
        for (size_t li = 0; li < lines.size(); ++li) {
            auto [b, e] = lines[li];
            // Trailing spaces do not count for alignment.
            size_t end = e;
            while (end > b && chars[end - 1].codepoint == ' ') --end;
            float w = 0.0f;
            for (size_t i = b; i < end; ++i) w += advances[i];
            float pen      = col == 0 ? 0.0f : col == 1 ? (rect.x - w) * 0.5f : rect.x - w;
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
                        q.color = chars[i].tinted ? chars[i].color : Vec4(-1.0f);
                        out.push_back(q);
                    }
                }
                pen += advances[i];
            }
        }
    }
};

TextEngine::TextEngine() : m(std::make_unique<Impl>()) {}
TextEngine::~TextEngine() = default;

bool TextEngine::LoadFonts(const std::vector<std::string>& boldPaths, const std::vector<std::string>& regularPaths,
                           std::string& error) {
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

void TextEngine::Layout(const UiDrawCmd& cmd, std::vector<GlyphQuad>& out) {
    if (!m->loaded || cmd.text.empty()) return;
    // The cache key: everything that shapes the layout except the rect's position.
    std::string& key = m->key;
    key.assign(cmd.text);
    float nums[3] = {cmd.fontSize, cmd.max.x - cmd.min.x, cmd.max.y - cmd.min.y};
    char  tail[sizeof nums + 2];
    std::memcpy(tail, nums, sizeof nums);
    tail[sizeof nums]     = static_cast<char>(cmd.bold);
    tail[sizeof nums + 1] = static_cast<char>(cmd.align);
    key.append(tail, sizeof tail);
    auto it = m->layouts.find(key);
    if (it == m->layouts.end()) {
        CachedLayout entry;
        m->Build(cmd, entry.quads);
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
    for (const GlyphQuad& q : it->second.quads) {
        GlyphQuad o = q;
        o.min += cmd.min;
        o.max += cmd.min;
        o.color = q.color.r < 0.0f ? cmd.color : Vec4(Vec3(q.color), q.color.a * cmd.color.a);
        out.push_back(o);
    }
}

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

const std::vector<uint8_t>& TextEngine::atlas() const { return m->atlas; }
int                         TextEngine::dirtyBegin() const { return m->dirty0; }
int                         TextEngine::dirtyEnd() const { return m->dirty1; }
void                        TextEngine::ClearDirty() { m->dirty0 = kAtlasSize, m->dirty1 = 0; }
uint32_t                    TextEngine::generation() const { return m->gen; }

void TextEngine::EndFrame() {
    ++m->frame;
    if (m->full) {
        m->Wipe();
        return;
    }
    if (m->frame % 120 == 0)
        for (auto it = m->layouts.begin(); it != m->layouts.end();)
            it = (m->frame - it->second.lastUse > 240) ? m->layouts.erase(it) : std::next(it);
}

} // namespace rr
