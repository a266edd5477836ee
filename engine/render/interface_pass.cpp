// Pass 6: the interface draw list as textured quads in one batch: sprites (nine-sliced, filled,
// clipped), glyphs and untextured runs; plain stacks composed first (interface_batch.h).
#include "engine/render/renderer_impl.h"

namespace rr {

// ---- Interface ----------------------------------------------------------------------------------------
namespace {
// Clips an axis-aligned quad (with its uv rect) to [lo, hi]; false when nothing is left.
bool ClipQuad(Vec2& p0, Vec2& p1, Vec2& uvTL, Vec2& uvBR, Vec2 lo, Vec2 hi) {
    Vec2 q0 = glm::max(p0, lo), q1 = glm::min(p1, hi);
    if (q0.x >= q1.x || q0.y >= q1.y) return false;
    Vec2 size  = p1 - p0;
    auto lerpU = [&](float x) { return uvTL.x + (uvBR.x - uvTL.x) * (size.x > 0 ? (x - p0.x) / size.x : 0.0f); };
    // y up on screen, v down in the atlas: p0.y (bottom) has uvBR.y, p1.y (top) has uvTL.y.
    auto lerpV = [&](float y) { return uvBR.y + (uvTL.y - uvBR.y) * (size.y > 0 ? (y - p0.y) / size.y : 0.0f); };
    Vec2 nTL(lerpU(q0.x), lerpV(q1.y)), nBR(lerpU(q1.x), lerpV(q0.y));
    p0 = q0, p1 = q1, uvTL = nTL, uvBR = nBR;
    return true;
}
} // namespace

void Renderer::Impl::EmitQuad(Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, uint32_t color, float mode,
                              const UiDrawCmd& cmd) {
    if (cmd.clip && cmd.rotation == 0.0f && !ClipQuad(p0, p1, uvTL, uvBR, cmd.clipMin, cmd.clipMax)) return;
    Vec2 v[4]  = {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
    Vec2 uv[4] = {{uvTL.x, uvBR.y}, {uvBR.x, uvBR.y}, {uvBR.x, uvTL.y}, {uvTL.x, uvTL.y}};
    if (cmd.rotation != 0.0f) {
        Vec2  pivot = cmd.min + (cmd.max - cmd.min) * cmd.pivot;
        float a = glm::radians(cmd.rotation), c = std::cos(a), s = std::sin(a);
        for (Vec2& p : v) {
            Vec2 d = p - pivot;
            p      = pivot + Vec2(d.x * c - d.y * s, d.x * s + d.y * c);
        }
    }
    UiPiece piece;
    piece.first = static_cast<uint32_t>(ui.size()), piece.count = 6;
    piece.lo      = glm::min(glm::min(v[0], v[1]), glm::min(v[2], v[3]));
    piece.hi      = glm::max(glm::max(v[0], v[1]), glm::max(v[2], v[3]));
    piece.plain   = mode == kModeSolid && cmd.rotation == 0.0f;
    piece.through = 1.0f - static_cast<float>(color >> 24) / 255.0f;
    piece.world   = cmd.world;
    uiPieces.push_back(piece);
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) ui.push_back({v[k], uv[k], color, mode});
    ++stats.uiQuads;
}

void Renderer::Impl::AppendSprite(const UiDrawCmd& cmd) {
    const AtlasEntry& e     = Sprite(cmd.sprite);
    const uint32_t    color = PackColor(cmd.color);
    Vec2              lo = cmd.min, hi = cmd.max;
    if (hi.x <= lo.x || hi.y <= lo.y || cmd.color.a <= 0.0f) return;
    float amount = std::clamp(cmd.fillAmount, 0.0f, 1.0f);
    if (cmd.fill != FillMethod::None && amount <= 0.0f) return;

    if (cmd.fill == FillMethod::Radial360 && amount < 1.0f) {
        // A fan around the centre from the top (or the bottom with fillOrigin), clockwise.
        Vec2  c = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        float start = cmd.fillOrigin ? -1.5707963f : 1.5707963f;
        float sweep = amount * 6.2831853f;
        auto  edge  = [&](float a) {
            Vec2  d(std::cos(a), std::sin(a));
            float t = 1.0f / std::max(std::fabs(d.x) / half.x, std::fabs(d.y) / half.y);
            return c + d * t;
        };
        float angles[8];
        int   n     = 0;
        angles[n++] = 0.0f;
        // Corners inside the sweep, in sweep order.
        float cornerOffsets[4];
        int   nc = 0;
        for (Vec2 k : {Vec2(1, 1), Vec2(1, -1), Vec2(-1, -1), Vec2(-1, 1)}) {
            float a   = std::atan2(k.y * half.y, k.x * half.x);
            float off = std::fmod(start - a + 4.0f * 3.14159265f, 6.2831853f);
            if (off > 0.0f && off < sweep) cornerOffsets[nc++] = off;
        }
        for (int a = 1; a < nc; ++a) // at most four: insertion sort
            for (int b = a; b > 0 && cornerOffsets[b - 1] > cornerOffsets[b]; --b)
                std::swap(cornerOffsets[b - 1], cornerOffsets[b]);
        for (int k = 0; k < nc; ++k) angles[n++] = cornerOffsets[k];
        angles[n++] = sweep;
        auto uvAt   = [&](Vec2 p) {
            Vec2 t = (p - lo) / (hi - lo);
            return Vec2(e.uv0.x + (e.uv1.x - e.uv0.x) * t.x, e.uv1.y + (e.uv0.y - e.uv1.y) * t.y);
        };
        Vec2  pivot = lo + (hi - lo) * cmd.pivot;
        float ra = glm::radians(cmd.rotation), rc = std::cos(ra), rsn = std::sin(ra);
        auto  rot = [&](Vec2 p) {
            if (cmd.rotation == 0.0f) return p;
            Vec2 d = p - pivot;
            return pivot + Vec2(d.x * rc - d.y * rsn, d.x * rsn + d.y * rc);
        };
        UiPiece fan;
        fan.first = static_cast<uint32_t>(ui.size()), fan.lo = Vec2(1e30f), fan.hi = Vec2(-1e30f);
        for (int k = 0; k + 1 < n; ++k) {
            Vec2 a = edge(start - angles[k]), b = edge(start - angles[k + 1]);
            for (Vec2 p : {c, a, b}) {
                ui.push_back({rot(p), uvAt(p), color, kModeSprite});
                fan.lo = glm::min(fan.lo, rot(p)), fan.hi = glm::max(fan.hi, rot(p));
            }
        }
        fan.count = static_cast<uint32_t>(ui.size()) - fan.first;
        fan.world = cmd.world;
        uiPieces.push_back(fan);
        ++stats.uiQuads;
        return;
    }

    // Horizontal and vertical fills clip the sprite to the filled part.
    Vec2 fillLo = lo, fillHi = hi;
    if (cmd.fill == FillMethod::Horizontal && amount < 1.0f) {
        float w = (hi.x - lo.x) * amount;
        if (cmd.fillOrigin) fillLo.x = hi.x - w;
        else fillHi.x = lo.x + w;
    } else if (cmd.fill == FillMethod::Vertical && amount < 1.0f) {
        float h = (hi.y - lo.y) * amount;
        if (cmd.fillOrigin) fillLo.y = hi.y - h;
        else fillHi.y = lo.y + h;
    }

    const uint32_t middleColor = e.solidMiddle ? PackColor(cmd.color * e.middle) : color;
    spriteQuads.clear();
    auto piece = [&](Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, bool middle) {
        if (!ClipQuad(p0, p1, uvTL, uvBR, fillLo, fillHi)) return;
        if (middle && e.solidMiddle) spriteQuads.push_back({p0, p1, uvTL, uvBR, middleColor, kModeSolid});
        else SplitSpritePiece(e, p0, p1, uvTL, uvBR, color, cmd);
    };
    // The sprite's pieces do not overlap: its plain parts first, then those that need the
    // texture, so each kind is one run.
    auto emit = [&] {
        for (float mode : {kModeSolid, kModeSprite})
            for (const PendingQuad& q : spriteQuads)
                if (q.mode == mode) EmitQuad(q.p0, q.p1, q.uvTL, q.uvBR, q.color, q.mode, cmd);
    };
    if (e.border <= 0) {
        piece(lo, hi, e.uv0, e.uv1, true);
        emit();
        return;
    }
    // Nine-slice: corners keep their shape; the border scales with the screen like the canvas.
    Vec2  size  = hi - lo;
    float scale = std::max(0.25f, static_cast<float>(width) / 1080.0f);
    float b     = std::min({static_cast<float>(e.border) * scale, size.x * 0.5f, size.y * 0.5f});
    Vec2  ub    = Vec2(static_cast<float>(e.border)) / e.size * (e.uv1 - e.uv0);
    float xs[4] = {lo.x, lo.x + b, hi.x - b, hi.x};
    float ys[4] = {hi.y, hi.y - b, lo.y + b, lo.y}; // top to bottom, matching v
    float us[4] = {e.uv0.x, e.uv0.x + ub.x, e.uv1.x - ub.x, e.uv1.x};
    float vs[4] = {e.uv0.y, e.uv0.y + ub.y, e.uv1.y - ub.y, e.uv1.y};
    // The middle first: its pieces do not overlap, and a plain middle then makes one run and the
    // eight border pieces another.
    for (int k = 0; k < 9; ++k) {
        const int cell = (k + 4) % 9, r = cell / 3, c = cell % 3;
        if (xs[c + 1] <= xs[c] || ys[r] <= ys[r + 1]) continue;
        piece(Vec2(xs[c], ys[r + 1]), Vec2(xs[c + 1], ys[r]), Vec2(us[c], vs[r]), Vec2(us[c + 1], vs[r + 1]),
              cell == 4);
    }
    emit();
}

void Renderer::Impl::SplitSpritePiece(const AtlasEntry& e, Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, uint32_t color,
                                      const UiDrawCmd& cmd) {
    // Below this a piece is one quad, and no part is drawn narrower than kMinCell pixels: llvmpipe
    // spends about as much on each triangle in each tile it cuts as on a thousand pixels of
    // texture, so a part must save more than that.
    constexpr float kSplitArea = 4096.0f, kMinCell = 32.0f;
    const Vec2      uvSize = e.uv1 - e.uv0, screen = p1 - p0;
    if (!uiShortcuts || e.cells.levels.empty() || screen.x * screen.y < kSplitArea || uvSize.x <= 0.0f ||
        uvSize.y <= 0.0f) {
        spriteQuads.push_back({p0, p1, uvTL, uvBR, color, kModeSprite});
        return;
    }
    const UiRect tex{(uvTL - e.uv0) / uvSize * e.size, (uvBR - e.uv0) / uvSize * e.size};
    const Vec2   span = tex.hi - tex.lo;
    if (!(span.x > 0.0f && span.y > 0.0f)) {
        spriteQuads.push_back({p0, p1, uvTL, uvBR, color, kModeSprite});
        return;
    }
    // Pixels per texel. A piece stretched along one axis (a nine-slice edge) has its parts run
    // the length of it, so its cells can be as fine across it as the art is: the texture is then
    // needed only along its anti-aliased rim.
    const Vec2  per = screen / span;
    const float lo = std::min(per.x, per.y), hi = std::max(per.x, per.y);
    const float perCell = hi >= 4.0f * lo ? hi : lo;
    SplitSprite(e.cells, tex, kMinCell / perCell, spriteParts);
    // Texel x runs right from p0.x, texel y down from p1.y; the piece's own edges are kept exact.
    auto x = [&](float t) { return t == tex.lo.x ? p0.x : t == tex.hi.x ? p1.x : p0.x + (t - tex.lo.x) * per.x; };
    auto y = [&](float t) { return t == tex.lo.y ? p1.y : t == tex.hi.y ? p0.y : p1.y - (t - tex.lo.y) * per.y; };
    for (const SpritePart& part : spriteParts) {
        const Vec2 a = part.texels.lo, b = part.texels.hi;
        const Vec2 uvA = e.uv0 + a / e.size * uvSize, uvB = e.uv0 + b / e.size * uvSize;
        const Vec2 q0(x(a.x), y(b.y)), q1(x(b.x), y(a.y));
        if (part.kind == SpriteCells::kPlain)
            spriteQuads.push_back({q0, q1, uvA, uvB, PackColor(cmd.color * UnpackColor(part.color)), kModeSolid});
        else spriteQuads.push_back({q0, q1, uvA, uvB, color, kModeSprite});
    }
}

void Renderer::Impl::AppendText(const UiDrawCmd& cmd) {
    if (cmd.color.a <= 0.0f) return;
    glyphs.clear();
    text.Layout(cmd, glyphs, uiShortcuts && uiLabelBakes && cmd.rotation == 0.0f);
    for (const GlyphQuad& q : glyphs) {
        EmitQuad(q.min, q.max, q.uv0, q.uv1, PackColor(q.color), q.baked ? kModeLabel : kModeGlyph, cmd);
        stats.uiBakedLabels += q.baked;
    }
}

// ---- Groups made into pictures ----------------------------------------------------------------------
namespace {
// The commands after a group's first that may join it, and the pixels its first may cover.
constexpr size_t kGroupCommands = 24;

template <typename T> void AppendBytes(std::string& key, const T& v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}
bool Inside(const UiRect& r, const UiRect& outer) {
    return r.lo.x >= outer.lo.x && r.lo.y >= outer.lo.y && r.hi.x <= outer.hi.x && r.hi.y <= outer.hi.y;
}
} // namespace

bool Renderer::Impl::Groupable(const UiDrawCmd& cmd, UiRect& bounds) {
    if (cmd.rotation != 0.0f || cmd.world || (cmd.fill == FillMethod::Radial360 && cmd.fillAmount < 1.0f)) return false;
    if (cmd.kind == UiDrawCmd::Kind::Text) {
        groupGlyphs.clear();
        text.Layout(cmd, groupGlyphs, false);
        if (groupGlyphs.empty()) return false;
        bounds = {Vec2(1e30f), Vec2(-1e30f)};
        for (const GlyphQuad& q : groupGlyphs)
            bounds.lo = glm::min(bounds.lo, q.min), bounds.hi = glm::max(bounds.hi, q.max);
    } else {
        bounds = {cmd.min, cmd.max};
    }
    if (!(bounds.hi.x > bounds.lo.x && bounds.hi.y > bounds.lo.y)) return false;
    // Clipped only where nothing of it is drawn (a row well inside its scroll view).
    return !cmd.clip || Inside(bounds, UiRect{cmd.clipMin, cmd.clipMax});
}

void Renderer::Impl::GroupKey(const std::vector<UiDrawCmd>& cmds, size_t first, size_t end, Vec2 origin) {
    groupKey.clear();
    AppendBytes(groupKey, width);
    for (size_t k = first; k < end; ++k) {
        const UiDrawCmd& c = cmds[k];
        AppendBytes(groupKey, c.kind);
        AppendBytes(groupKey, c.min - origin);
        AppendBytes(groupKey, c.max - origin);
        AppendBytes(groupKey, c.color);
        if (c.kind == UiDrawCmd::Kind::Text) {
            AppendBytes(groupKey, c.fontSize);
            AppendBytes(groupKey, c.bold);
            AppendBytes(groupKey, c.align);
            AppendBytes(groupKey, c.text.size());
            groupKey += c.text;
        } else {
            AppendBytes(groupKey, c.fill);
            AppendBytes(groupKey, c.fillAmount);
            AppendBytes(groupKey, c.fillOrigin);
            AppendBytes(groupKey, c.sprite.size());
            groupKey += c.sprite;
        }
    }
}

const GroupBakes::Picture* Renderer::Impl::MakeGroup(const std::vector<UiDrawCmd>& cmds, size_t first, size_t end,
                                                     Vec2 origin) {
    if (text.atlasFull() || atlasPixels.empty()) return nullptr; // glyphs missing this frame
    // The group's quads as the pass draws them without its shortcuts (whole sprites, glyphs),
    // appended for the picture and taken off again.
    const size_t vertices0 = ui.size(), pieces0 = uiPieces.size();
    const int    quads0    = stats.uiQuads;
    const bool   shortcuts = uiShortcuts;
    uiShortcuts            = false;
    for (size_t k = first; k < end; ++k) AppendUi(cmds[k]);
    uiShortcuts = shortcuts;
    const BakeSource           sprites{atlasPixels.data(), atlasSide, atlasSide, 4};
    const BakeSource           glyphs{text.atlas().data(), TextEngine::kAtlasSize, TextEngine::kAtlasSize, 1};
    const GroupBakes::Picture* pic =
        uiPieces.size() > pieces0 ? groupBakes.Make(groupKey, origin, ui, uiPieces, pieces0, sprites, glyphs) : nullptr;
    ui.resize(vertices0), uiPieces.resize(pieces0), stats.uiQuads = quads0;
    return pic;
}

void Renderer::Impl::EmitGroup(const GroupBakes::Picture& pic, Vec2 origin) {
    static const UiDrawCmd kPlace; // unclipped, unturned
    const Vec2             topLeft = origin + Vec2(pic.lo.x, pic.hi.y);
    const Vec2             texel   = 1.0f / Vec2(GroupBakes::kWidth, GroupBakes::kHeight);
    for (const SpritePart& part : pic.parts) {
        const Vec2 a = part.texels.lo, b = part.texels.hi; // x right, y down
        const Vec2 p0(topLeft.x + a.x, topLeft.y - b.y), p1(topLeft.x + b.x, topLeft.y - a.y);
        if (part.kind == SpriteCells::kPlain) {
            // Straight alpha, as the plain quads are made (PreparePlainBlends premultiplies them).
            const Vec4 c = UnpackColor(part.color);
            EmitQuad(p0, p1, Vec2(0.0f), Vec2(0.0f), PackColor(c.a > 0.0f ? Vec4(Vec3(c) / c.a, c.a) : Vec4(0.0f)),
                     kModeSolid, kPlace);
        } else {
            const Vec2 at(static_cast<float>(pic.x), static_cast<float>(pic.y));
            EmitQuad(p0, p1, (at + a) * texel, (at + b) * texel, 0xFFFFFFFFu, kModeGroup, kPlace);
        }
    }
    ++stats.uiGroups;
}

void Renderer::Impl::AppendUiList(const std::vector<UiDrawCmd>& cmds) {
    const bool groups = uiShortcuts && uiGroupBakes;
    for (size_t i = 0; i < cmds.size();) {
        // The run after cmds[i] inside its rectangle, and its longest part (of two or more) that
        // stood as it is last frame too.
        size_t end = i + 1;
        UiRect bounds, rect{cmds[i].min, cmds[i].max};
        if (groups && !(uiLeaveOut && uiLeaveOut(cmds[i])) && Groupable(cmds[i], bounds) &&
            (rect.hi.x - rect.lo.x) * (rect.hi.y - rect.lo.y) <= static_cast<float>(GroupBakes::kMaxPixels))
            while (end < cmds.size() && end - i <= kGroupCommands && !(uiLeaveOut && uiLeaveOut(cmds[end])) &&
                   Groupable(cmds[end], bounds) && Inside(bounds, rect))
                ++end;
        const Vec2 origin = glm::floor(cmds[i].min);
        size_t     done   = 0;
        for (size_t n = end; n >= i + 2 && !done; --n) {
            GroupKey(cmds, i, n, origin);
            const GroupBakes::Picture* pic = groupBakes.Find(groupKey);
            if (!pic && groupBakes.Steady(groupKey)) pic = MakeGroup(cmds, i, n, origin);
            if (pic) EmitGroup(*pic, origin), done = n;
        }
        if (done) i = done;
        else AppendUi(cmds[i++]);
    }
}

void Renderer::Impl::AppendUi(const UiDrawCmd& cmd) {
    if (uiLeaveOut && uiLeaveOut(cmd)) return;
    if (cmd.kind == UiDrawCmd::Kind::Text) AppendText(cmd);
    else AppendSprite(cmd);
}

bool Renderer::Impl::TakeShadeIntoScene() {
    if (uiPieces.empty()) return false;
    const UiPiece p = uiPieces.front(); // the bottom one: only the scene lies under it
    const Vec2    screen(static_cast<float>(width), static_cast<float>(height));
    // A near-opaque one is left to HideSceneBehindUi, which skips the scene under it.
    if (!p.plain || p.count != 6 || p.through <= kHidesScene || p.lo.x > 0.0f || p.lo.y > 0.0f || p.hi.x < screen.x ||
        p.hi.y < screen.y)
        return false;
    const Vec4 c = UnpackColor(ui[p.first].color);
    if (!(c.a > 0.0f && c.a < 1.0f)) return false;
    sceneTint  = {1.0f - c.a, Vec3(c) * c.a};
    sceneShade = c;
    ui.erase(ui.begin() + p.first, ui.begin() + p.first + p.count);
    uiPieces.erase(uiPieces.begin());
    for (UiPiece& q : uiPieces)
        if (q.first > p.first) q.first -= p.count;
    stats.shadeInScene = 1;
    return true;
}

void Renderer::Impl::ComposeOverShade() {
    auto overlap = [](const UiPiece& a, const UiPiece& b) {
        return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y;
    };
    for (size_t i = 0; i < uiPieces.size(); ++i) {
        UiPiece& p = uiPieces[i];
        if (!p.plain || p.through <= kHidesScene || p.through * sceneTint.scale > kHidesScene) continue;
        bool alone = true;
        for (size_t j = 0; j < i && alone; ++j) alone = !overlap(uiPieces[j], p);
        if (!alone) continue;
        const uint32_t packed = PackColor(ComposeOver(UnpackColor(ui[p.first].color), sceneShade));
        for (uint32_t v = p.first; v < p.first + p.count; ++v) ui[v].color = packed;
        p.through *= sceneTint.scale;
    }
}

void Renderer::Impl::PrepareUi(bool hideScene) {
    if (ui.empty() || uiPrepared) return;
    if (hideScene && uiShortcuts && shadeInScene) TakeShadeIntoScene();
    if (uiShortcuts) uiMerger.Merge(ui, uiPieces);
    if (sceneTint.on()) ComposeOverShade();
    if (uiShortcuts && uiPlainBlends) PreparePlainBlends(ui, uiPieces);
    hideScene = hideScene && uiShortcuts;
    uiDrawn   = ui.size();
    for (const UiPiece& p : uiPieces) {
        const Vec2 lo = glm::max(p.lo, Vec2(0.0f)), hi = glm::min(p.hi, Vec2(width, height));
        if (!(hi.x > lo.x && hi.y > lo.y)) continue;
        const double area = static_cast<double>((hi.x - lo.x) * (hi.y - lo.y));
        stats.uiPixels += area;
        const float mode = ui[p.first].mode;
        (mode == kModeSprite  ? stats.uiSpritePixels
         : mode == kModeGlyph ? stats.uiGlyphPixels
         : mode == kModeLabel ? stats.uiLabelPixels
         : mode == kModeGroup ? stats.uiGroupPixels
                              : stats.uiPlainPixels) += area;
        if (p.world) stats.uiWorldPixels += area;
        if (hideScene && p.plain && p.through <= kHidesScene) {
            for (uint32_t v = p.first; v < p.first + p.count; ++v) ui.push_back(ui[v]); // a copy for the depth
            stats.uiHiddenPixels += area;
        }
    }
    EnsureBuffer(uiVbo, ui.size() * sizeof(UiVertex), uiCapacity);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ui.size() * sizeof(UiVertex)), ui.data());
    uiPrepared = true;
}

void Renderer::Impl::HideSceneBehindUi() {
    if (!uiPrepared || ui.size() == uiDrawn) return;
    // Depth only, at the near plane: the scene's depth test then fails there before shading.
    glUseProgram(uiSolidProg);
    glUniform2f(uiSolidScreen, static_cast<float>(width), static_cast<float>(height));
    glBindVertexArray(uiVao);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDepthRangef(0.0f, 0.0f);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(uiDrawn), static_cast<GLsizei>(ui.size() - uiDrawn));
    ++stats.drawCalls;
    glDepthRangef(0.0f, 1.0f);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(0);
}

void Renderer::Impl::FlushUi() {
    if (ui.empty()) { // nothing left to draw (the shade alone, taken into the scene)
        uiPieces.clear();
        uiPrepared = false;
        return;
    }
    PrepareUi(false);
    // Glyphs rasterised and labels baked since the last upload.
    auto upload = [&](GLuint tex, const std::vector<uint8_t>& pixels, int y0, int y1) {
        if (y0 >= y1) return;
        stats.uiUploadRows += y1 - y0;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, TextEngine::kAtlasSize, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                        &pixels[static_cast<size_t>(y0) * TextEngine::kAtlasSize]);
    };
    upload(glyphTex, text.atlas(), text.dirtyBegin(), text.dirtyEnd());
    upload(bakeTex, text.bakeAtlas(), text.bakeDirtyBegin(), text.bakeDirtyEnd());
    text.ClearDirty();
    if (groupBakes.dirtyBegin() < groupBakes.dirtyEnd()) {
        const int y0 = groupBakes.dirtyBegin(), y1 = groupBakes.dirtyEnd();
        stats.uiUploadRows += y1 - y0;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, groupTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, GroupBakes::kWidth, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                        &groupBakes.pixels()[static_cast<size_t>(y0) * GroupBakes::kWidth * 4]);
        groupBakes.ClearDirty();
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(uiSolidProg);
    glUniform2f(uiSolidScreen, static_cast<float>(width), static_cast<float>(height));
    glUseProgram(uiProg);
    glUniform2f(uiScreen, static_cast<float>(width), static_cast<float>(height));
    GLuint bound = uiProg;
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    // One draw per run of sprites, glyphs or plain quads, each with its texture and its blend, in
    // the list's order. Plain quads come premultiplied (or opaque) only as PrepareUi made them.
    enum class Blend { None, Straight, Premultiplied, Unset };
    const bool premultiplied = uiShortcuts && uiPlainBlends;
    Blend      blend         = Blend::Unset;
    size_t     begin         = 0;
    while (begin < uiDrawn) {
        const float mode = ui[begin].mode;
        size_t      end  = begin;
        while (end < uiDrawn && ui[end].mode == mode) ++end;
        const bool   plain = mode == kModeSolid || mode == kModeOpaque;
        const GLuint prog  = plain ? uiSolidProg : uiProg;
        if (prog != bound) glUseProgram(bound = prog);
        if (!plain) {
            glBindTexture(GL_TEXTURE_2D, mode == kModeSprite  ? atlasTex
                                         : mode == kModeLabel ? bakeTex
                                         : mode == kModeGroup ? groupTex
                                                              : glyphTex);
            glUniform1f(uiGlyph, mode == kModeSprite || mode == kModeGroup ? 0.0f : 1.0f);
        }
        // A group's picture is premultiplied whatever the plain quads are.
        const Blend want = mode == kModeOpaque                                           ? Blend::None
                           : (mode == kModeSolid && premultiplied) || mode == kModeGroup ? Blend::Premultiplied
                                                                                         : Blend::Straight;
        if (want != blend) {
            if (want == Blend::None) glDisable(GL_BLEND);
            else glEnable(GL_BLEND);
            if (want == Blend::Straight)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            if (want == Blend::Premultiplied) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            blend = want;
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(begin), static_cast<GLsizei>(end - begin));
        ++stats.drawCalls;
        begin = end;
    }
    glEnable(GL_BLEND); // left as the other passes expect it
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
    ui.clear();
    uiPieces.clear();
    uiPrepared = false;
}

} // namespace rr
