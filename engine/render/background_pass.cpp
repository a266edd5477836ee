// Pass 1: the sky gradient and the endless ground, drawn as one background of horizontal bands
// whose rows are merged where their colours run straight on. Boxes and planes lying flat on the
// ground (the roads) are painted into it: a band is cut where a patch's outline crosses it, and
// the pieces take the ground's colour or the patch's, so no pixel is shaded twice.
#include "engine/render/renderer_impl.h"

namespace rr {

namespace {
constexpr float kFlatAboveGround = 0.02f; // how far above the ground a patch's top may be
constexpr float kFlatThickness   = 0.1f;  // and how thick it may be: its sides are no more than a sliver

// Keeps the part of a convex polygon (clip space) where dot(plane, p) >= 0.
int ClipPolygon(const Vec4* in, int n, Vec4 plane, Vec4* out) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const Vec4& a  = in[i];
        const Vec4& b  = in[(i + 1) % n];
        const float da = glm::dot(plane, a), db = glm::dot(plane, b);
        if (da >= 0.0f) out[k++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) out[k++] = a + (b - a) * (da / (da - db));
    }
    return k;
}
} // namespace

bool Renderer::Impl::AddGroundPatch(const MeshInstance& inst, const Mesh& mesh, const GpuMesh* gm, bool flipped,
                                    float farDepth, const Mat4& viewProj, Vec3 camPos) {
    const RenderSettings& rs = RenderSettings::Current();
    if (!paintFlatOnGround || !rs.skyGradient || !rs.groundPlane) return false;
    const bool box = mesh.id() == boxMesh;
    if (!box && mesh.id() != planeMesh) return false;
    const Mat4& m = inst.model;
    // Upright: its own y axis along the world's, its x and z level.
    constexpr float kLevel = 1e-5f;
    if (std::fabs(m[0][1]) > kLevel * glm::length(Vec3(m[0])) ||
        std::fabs(m[2][1]) > kLevel * glm::length(Vec3(m[2])) ||
        std::fabs(m[1][0]) + std::fabs(m[1][2]) > kLevel * std::fabs(m[1][1]) || m[1][1] == 0.0f)
        return false;
    // A plane turned over faces down: culled, it draws nothing from above.
    if (!box && m[1][1] < 0.0f) return false;
    const Vec3  lo = mesh.boundsMin(), hi = mesh.boundsMax();
    const float topY = m[1][1] > 0.0f ? hi.y : lo.y; // the face that ends up on top, in its own y
    const float top = m[3][1] + m[1][1] * topY, bottom = m[3][1] + m[1][1] * (m[1][1] > 0.0f ? lo.y : hi.y);
    if (top > rs.groundHeight + kFlatAboveGround || top - bottom > kFlatThickness || camPos.y <= top) return false;

    // Its faces the camera sees (the top, and of a box the sides that face it), each a convex
    // outline on screen, clipped by the near and far planes.
    const size_t first   = patches.size();
    auto         addFace = [&](Vec3 normal, const Vec3(&corners)[4]) {
        const Vec3 p0 = Vec3(m * Vec4(corners[0], 1.0f));
        if (glm::dot(normal, camPos - p0) <= 0.0f) return; // turned away
        Vec4 a[8], b[8];
        int  n = 0;
        for (const Vec3& c : corners) a[n++] = viewProj * (m * Vec4(c, 1.0f));
        n = ClipPolygon(a, n, Vec4(0.0f, 0.0f, 1.0f, 1.0f), b);
        n = ClipPolygon(b, n, Vec4(0.0f, 0.0f, -1.0f, 1.0f), a);
        if (n < 3) return;
        GroundPatch f;
        f.color    = Vec3(inst.color);
        f.emissive = Vec3(inst.emissive);
        f.normal   = normal;
        f.offset   = glm::dot(normal, p0);
        f.corners  = n;
        f.yMin = 1e30f, f.yMax = -1e30f;
        for (int i = 0; i < n; ++i) {
            f.outline[i] = Vec2(a[i]) / std::max(a[i].w, 1e-6f);
            f.yMin       = std::min(f.yMin, f.outline[i].y);
            f.yMax       = std::max(f.yMax, f.outline[i].y);
        }
        patches.push_back(f);
    };
    addFace(Vec3(0.0f, 1.0f, 0.0f), {{lo.x, topY, lo.z}, {hi.x, topY, lo.z}, {hi.x, topY, hi.z}, {lo.x, topY, hi.z}});
    if (box) {
        const Vec3 ax = glm::normalize(Vec3(m[0])), az = glm::normalize(Vec3(m[2]));
        addFace(ax, {{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}});
        addFace(-ax, {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}});
        addFace(az, {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}});
        addFace(-az, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}});
    }
    if (patches.size() == first) return false;
    // The first face carries the mesh, to draw it whole should the background not paint it.
    GroundPatch& carrier = patches[first];
    carrier.mesh         = gm;
    carrier.flipped      = flipped;
    carrier.inst         = inst;
    carrier.farDepth     = farDepth;
    return true;
}

bool Renderer::Impl::DrawBackground(const Mat4& viewProj, Vec3 camPos, Vec3 camForward, const Lighting& lit) {
    const RenderSettings& rs    = RenderSettings::Current();
    const Mat4            inv   = glm::inverse(viewProj);
    const Vec3            below = rs.fog ? rs.fogColor : rs.skyHorizon * 0.85f;
    // The ground is flat and faces up: one lit colour (as the mesh shader works it out), fogged
    // by each point's view depth like the meshes on it. So are the patches, each at its height.
    const Vec3  groundLit     = rs.groundColor * (lit.skyAmbient + lit.lightColor * std::max(lit.toLight.y, 0.0f));
    const float groundBelow   = camPos.y - rs.groundHeight; // the camera's height above it
    const bool  groundVisible = rs.groundPlane && groundBelow > 0.0f;
    auto        rayAt         = [&](Vec2 ndc) {
        Vec4 far = inv * Vec4(ndc, 1.0f, 1.0f);
        return glm::normalize(Vec3(far) / far.w - camPos);
    };
    auto groundAt = [&](Vec2 ndc) {
        const Vec3 dir = rayAt(ndc);
        if (dir.y >= 0.0f) return glm::mix(rs.skyHorizon, rs.skyTop, glm::smoothstep(0.0f, 0.55f, dir.y));
        if (groundVisible) {
            const float depth = glm::dot(dir * (groundBelow / -dir.y), camForward);
            return glm::mix(groundLit, rs.fogColor, lit.FogAt(depth));
        }
        return glm::mix(rs.skyHorizon, below, glm::smoothstep(0.0f, 0.3f, -dir.y));
    };
    // A face of a patch: lit by its normal as the mesh shader lights it, fogged by the depth of
    // the point the view ray meets on its plane, at that point's depth (what lies below it stays
    // hidden, as under the mesh).
    auto patchAt = [&](size_t i, Vec2 ndc) {
        const GroundPatch& p       = patches[i];
        const Vec3         dir     = rayAt(ndc);
        const Vec3         ambient = glm::mix(lit.groundAmbient, lit.skyAmbient, p.normal.y * 0.5f + 0.5f);
        const Vec3         color =
            p.color * (ambient + lit.lightColor * std::max(glm::dot(p.normal, lit.toLight), 0.0f)) + p.emissive;
        const float toward = glm::dot(p.normal, dir);
        if (toward >= -1e-6f) return SkyVertex{Vec3(ndc, 1.0f), glm::mix(color, rs.fogColor, lit.fog.z)};
        const Vec3 at   = camPos + dir * ((p.offset - glm::dot(p.normal, camPos)) / toward);
        const Vec4 clip = viewProj * Vec4(at, 1.0f);
        return SkyVertex{Vec3(ndc, std::clamp(clip.z / clip.w, -1.0f, 1.0f)),
                         glm::mix(color, rs.fogColor, lit.FogAt(glm::dot(at - camPos, camForward)))};
    };
    auto skyAt = [&](Vec2 ndc) { return SkyVertex{Vec3(ndc, 1.0f), groundAt(ndc)}; };

    skyProbes.resize(static_cast<size_t>(kSkyRows) * patches.size());
    for (int r = 0; r < kSkyRows; ++r) {
        const float y = -1.0f + 2.0f * static_cast<float>(r) / (kSkyRows - 1);
        for (int c = 0; c < kSkyCols; ++c) {
            const Vec2 ndc(-1.0f + 2.0f * static_cast<float>(c) / (kSkyCols - 1), y);
            sky[static_cast<size_t>(r * kSkyCols + c)] = skyAt(ndc);
        }
        // Sides facing the camera are slivers: their colour runs as the top's beside them does.
        for (size_t i = 0; i < patches.size(); ++i)
            skyProbes[static_cast<size_t>(r) * patches.size() + i] =
                patches[i].normal.y > 0.5f ? patchAt(i, Vec2(0.0f, y)).color : Vec3(0.0f);
    }
    // The rows kept, and a row through each corner of a patch: between two rows every patch
    // either spans the band from top to bottom or is not in it.
    const int rows = MergeSkyRows();
    bandRows.clear();
    for (int r = 0; r < rows; ++r) bandRows.push_back(sky[static_cast<size_t>(r * kSkyCols)].ndc.y);
    for (const GroundPatch& p : patches)
        for (int i = 0; i < p.corners; ++i)
            if (std::fabs(p.outline[i].y) < 1.0f) bandRows.push_back(p.outline[i].y);
    std::sort(bandRows.begin(), bandRows.end());
    bandRows.erase(std::unique(bandRows.begin(), bandRows.end(), [](float a, float b) { return b - a < 1e-6f; }),
                   bandRows.end());

    const bool painted = BuildBands(skyAt, patchAt, true);
    if (painted)
        for (const GroundPatch& p : patches) stats.painted += p.mesh != nullptr;
    else BuildBands(skyAt, patchAt, false);
    // Written, not tested: the sky and the ground at the far plane (as cleared), the patches at
    // their own depth.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glUseProgram(skyProg);
    glBindVertexArray(skyVao);
    EnsureBuffer(skyVbo, background.size() * sizeof(SkyVertex), backgroundCapacity);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(background.size() * sizeof(SkyVertex)),
                    background.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(background.size()));
    ++stats.drawCalls;
    glDisable(GL_DEPTH_TEST);
    return painted;
}

bool Renderer::Impl::BuildBands(const std::function<SkyVertex(Vec2)>&         skyAt,
                                const std::function<SkyVertex(size_t, Vec2)>& patchAt, bool withPatches) {
    constexpr float kEps = 1e-5f;
    // Where a patch's outline meets the line at height y (within its range): its x from lo to hi.
    auto span = [](const GroundPatch& p, float y) {
        y = std::clamp(y, p.yMin, p.yMax);
        Vec2 s(1e30f, -1e30f);
        for (int i = 0; i < p.corners; ++i) {
            const Vec2 a = p.outline[i], b = p.outline[(i + 1) % p.corners];
            if ((a.y - y) * (b.y - y) > 0.0f) continue;
            const float x0 = a.y == b.y ? std::min(a.x, b.x) : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
            const float x1 = a.y == b.y ? std::max(a.x, b.x) : x0;
            s              = Vec2(std::min(s.x, x0), std::max(s.y, x1));
        }
        return s;
    };
    struct Piece {
        Vec2 top, bottom; // x from .. to at the band's top and bottom
        int  patch;       // -1: the sky or the ground
    };
    std::vector<Piece> pieces;
    background.clear();
    for (size_t r = 0; r + 1 < bandRows.size(); ++r) {
        const float y0 = bandRows[r], y1 = bandRows[r + 1];
        pieces.clear();
        for (size_t i = 0; withPatches && i < patches.size(); ++i) {
            const GroundPatch& p = patches[i];
            if (p.yMin > y0 + kEps || p.yMax < y1 - kEps) continue;
            pieces.push_back({span(p, y0), span(p, y1), static_cast<int>(i)});
        }
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.top.x + a.bottom.x < b.top.x + b.bottom.x; });
        for (size_t i = 1; i < pieces.size(); ++i) {
            Piece &a = pieces[i - 1], &b = pieces[i];
            if (a.top.y > b.top.x + kEps || a.bottom.y > b.bottom.x + kEps)
                return false; // overlapping on screen: which is on top is the depth test's to say
            // Faces that meet (a road's top and its side) share the edge exactly: no pixel
            // between them is left undrawn.
            if (b.top.x - a.top.y < kEps) b.top.x = a.top.y;
            if (b.bottom.x - a.bottom.y < kEps) b.bottom.x = a.bottom.y;
        }
        // The ground between the patches, and beyond them to the screen's sides (or past them, to
        // where a patch reaches): cut at the grid's columns where they lie wholly inside it.
        float left = -1.0f, right = 1.0f;
        for (const Piece& p : pieces)
            left = std::min({left, p.top.x, p.bottom.x}), right = std::max({right, p.top.y, p.bottom.y});
        auto quad = [&](Vec2 top, Vec2 bottom, int patch) {
            auto at = [&](float x, float y) {
                return patch < 0 ? skyAt(Vec2(x, y)) : patchAt(static_cast<size_t>(patch), Vec2(x, y));
            };
            const SkyVertex a = at(top.x, y0), b = at(top.y, y0), c = at(bottom.y, y1), d = at(bottom.x, y1);
            if (top.y - top.x > kEps) background.insert(background.end(), {a, b, c});
            if (bottom.y - bottom.x > kEps) background.insert(background.end(), {a, c, d});
        };
        auto ground = [&](Vec2 from, Vec2 to) { // from: x at top and bottom; to: likewise
            for (int c = 0; c < kSkyCols; ++c) {
                const float x = -1.0f + 2.0f * static_cast<float>(c) / (kSkyCols - 1);
                if (x > from.x + kEps && x > from.y + kEps && x < to.x - kEps && x < to.y - kEps) {
                    quad(Vec2(from.x, x), Vec2(from.y, x), -1);
                    from = Vec2(x);
                }
            }
            quad(Vec2(from.x, to.x), Vec2(from.y, to.y), -1);
        };
        Vec2 at(left); // the cut reached: x at the top, x at the bottom
        for (const Piece& p : pieces) {
            ground(at, Vec2(p.top.x, p.bottom.x));
            quad(p.top, p.bottom, p.patch);
            at = Vec2(p.top.y, p.bottom.y);
        }
        ground(at, Vec2(right));
    }
    return true;
}

int Renderer::Impl::MergeSkyRows() {
    // Where the colour runs straight from one row to a later one (a plain sky high up, the ground
    // before the fog or beyond it), the rows between add nothing but triangle edges: keep a row
    // only where leaving it out would change a colour by more than a step of 8-bit colour. Each
    // patch's colour down the screen's middle counts as a column too.
    constexpr float kTolerance = 0.75f / 255.0f;
    const size_t    probes     = patches.size();
    auto            at = [&](int r, int c) -> const SkyVertex& { return sky[static_cast<size_t>(r * kSkyCols + c)]; };
    auto            probe = [&](int r, size_t i) -> Vec3& { return skyProbes[static_cast<size_t>(r) * probes + i]; };
    auto            off   = [&](Vec3 a, Vec3 b, Vec3 k, float t) {
        const Vec3 d = glm::abs(glm::mix(a, b, t) - k);
        return std::max({d.r, d.g, d.b}) > kTolerance;
    };
    auto straight = [&](int a, int b) {
        for (int k = a + 1; k < b; ++k) {
            const float t = (at(k, 0).ndc.y - at(a, 0).ndc.y) / (at(b, 0).ndc.y - at(a, 0).ndc.y);
            for (int c = 0; c < kSkyCols; ++c)
                if (off(at(a, c).color, at(b, c).color, at(k, c).color, t)) return false;
            for (size_t i = 0; i < probes; ++i)
                if (off(probe(a, i), probe(b, i), probe(k, i), t)) return false;
        }
        return true;
    };
    int kept = 1; // row 0 stays where it is
    for (int a = 0; a < kSkyRows - 1;) {
        int b = a + 1;
        while (b + 1 < kSkyRows && straight(a, b + 1)) ++b;
        for (int c = 0; c < kSkyCols; ++c) sky[static_cast<size_t>(kept * kSkyCols + c)] = at(b, c);
        for (size_t i = 0; i < probes; ++i) probe(kept, i) = probe(b, i);
        ++kept;
        a = b;
    }
    return kept;
}

} // namespace rr
