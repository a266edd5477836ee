// Pass 1: the sky gradient and the endless ground, drawn as one background of horizontal bands
// whose rows are merged where their colours run straight on. Boxes and planes lying flat on the
// ground (the roads) are painted into it: a band is cut where a patch's outline crosses it, and
// the pieces take the ground's colour or the patch's, so no pixel is shaded twice.
#include "engine/render/renderer_impl.h"

namespace rr {

namespace {
constexpr float kFlatAboveGround = 0.02f; // how far above the ground a patch's top may be
constexpr float kFlatThickness   = 0.1f;  // and how thick it may be: its sides are no more than a sliver
// What lies behind a patch's plane by less than this counts as on it: a wall standing on a road
// draws over the road with its depth or without (at the same depth the test may go either way).
constexpr float kOnPlane      = -0.001f;
constexpr float kSparkStretch = 7.0f; // a spark's streak: at most this many times its size long (kParticleVS)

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
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of `points` (which it sorts), counter-clockwise, as (x, y, 0, 1).
void ConvexHull(std::vector<Vec2>& points, std::vector<Vec4>& hull) {
    hull.clear();
    if (points.size() < 3) return;
    std::sort(points.begin(), points.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    for (int pass = 0; pass < 2; ++pass) { // the lower chain, then the upper
        const size_t start = hull.size();
        for (size_t k = 0; k < points.size(); ++k) {
            const Vec2 q = pass == 0 ? points[k] : points[points.size() - 1 - k];
            while (hull.size() >= start + 2 && Cross(Vec2(hull[hull.size() - 2]), Vec2(hull.back()), q) <= 0.0f)
                hull.pop_back();
            hull.push_back(Vec4(q, 0.0f, 1.0f));
        }
        hull.pop_back(); // the first point of the other chain
    }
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
        f.top      = top;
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
    backgroundDepthFirst = background.size();
    if (painted && groundDepthWhereNeeded) BuildPatchDepth(patchAt, viewProj);

    if (sceneTint.on())
        for (SkyVertex& v : background) v.color = sceneTint.Apply(v.color);
    StartDrawing(); // the frame's CPU work is done up to here
    glUseProgram(skyProg);
    glBindVertexArray(skyVao);
    EnsureBuffer(skyVbo, background.size() * sizeof(SkyVertex), backgroundCapacity);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(background.size() * sizeof(SkyVertex)),
                    background.data());
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    // Where near-opaque panels of the interface hide the scene (the scene is not drawn there
    // either), the background is left out too: drawn in the four strips about the largest
    // rectangle they cover (a background pixel there would add at most 1/128 of its colour).
    const UiRect hole = backgroundAroundUi ? sceneHole : UiRect{};
    auto         draw = [&](size_t first, size_t count) {
        if (hole.hi.x <= hole.lo.x) {
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
            ++stats.drawCalls;
            return;
        }
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        glEnable(GL_SCISSOR_TEST);
        for (UiRect strip :
             {UiRect{{0.0f, 0.0f}, {w, hole.lo.y}}, UiRect{{0.0f, hole.hi.y}, {w, h}},
              UiRect{{0.0f, hole.lo.y}, {hole.lo.x, hole.hi.y}}, UiRect{{hole.hi.x, hole.lo.y}, {w, hole.hi.y}}}) {
            if (strip.hi.x <= strip.lo.x || strip.hi.y <= strip.lo.y) continue;
            glScissor(static_cast<GLint>(strip.lo.x), static_cast<GLint>(strip.lo.y),
                              static_cast<GLsizei>(strip.hi.x - strip.lo.x), static_cast<GLsizei>(strip.hi.y - strip.lo.y));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
            ++stats.drawCalls;
        }
        glDisable(GL_SCISSOR_TEST);
    };
    stats.backgroundLeftOutPixels =
        static_cast<double>(hole.hi.x - hole.lo.x) * static_cast<double>(hole.hi.y - hole.lo.y);
    if (!groundDepthWhereNeeded) {
        // Every pixel's depth written, not tested: the sky and the ground at the far plane (as
        // cleared), the patches at their own depth.
        glEnable(GL_DEPTH_TEST);
        draw(0, background.size());
    } else {
        // The sky and the ground lie at the far plane the depth is cleared to, and the patches'
        // depth matters only where something lies behind them: the colour with no depth test
        // (on llvmpipe a pixel then costs about a fifth less), then that depth alone.
        glDisable(GL_DEPTH_TEST);
        draw(0, backgroundDepthFirst);
        if (background.size() > backgroundDepthFirst) {
            glEnable(GL_DEPTH_TEST);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(backgroundDepthFirst),
                         static_cast<GLsizei>(background.size() - backgroundDepthFirst));
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            ++stats.drawCalls;
        }
    }
    glDisable(GL_DEPTH_TEST);
    return painted;
}

UiRect Renderer::Impl::LargestPanelHidingScene() {
    UiRect best;
    if (!uiPrepared || ui.size() == uiDrawn) return best; // the scene is hidden nowhere
    // The panels that hide the scene (the whole pixels each covers), and the grid their edges
    // make: a cell of it is covered when a panel covers it (a board is many panels, its rows
    // cut out of it and laid over it, side by side).
    const Vec2 screen(static_cast<float>(width), static_cast<float>(height));
    holeRects.clear();
    holeXs.assign({0.0f, screen.x});
    holeYs.assign({0.0f, screen.y});
    for (const UiPiece& p : uiPieces) {
        if (!p.plain || p.through > kHidesScene) continue;
        const Vec2 lo = glm::clamp(glm::ceil(p.lo), Vec2(0.0f), screen);
        const Vec2 hi = glm::clamp(glm::floor(p.hi), Vec2(0.0f), screen);
        if (hi.x <= lo.x || hi.y <= lo.y) continue;
        holeRects.push_back({lo, hi});
        holeXs.insert(holeXs.end(), {lo.x, hi.x});
        holeYs.insert(holeYs.end(), {lo.y, hi.y});
    }
    if (holeRects.empty()) return best;
    for (auto* edges : {&holeXs, &holeYs}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    const size_t cols = holeXs.size() - 1, rows = holeYs.size() - 1;
    auto         index = [](const std::vector<float>& edges, float v) {
        return static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), v) - edges.begin());
    };
    holeCells.assign(cols * rows, 0);
    for (const UiRect& r : holeRects)
        for (size_t y = index(holeYs, r.lo.y); y < index(holeYs, r.hi.y); ++y)
            for (size_t x = index(holeXs, r.lo.x); x < index(holeXs, r.hi.x); ++x) holeCells[y * cols + x] = 1;
    // The largest rectangle of covered cells: row by row, each column's covered height up to that
    // row as a bar, and the largest rectangle under the bars (a stack of rising bars).
    holeRuns.assign(cols + 1, 0.0f);
    float bestArea = screen.x * screen.y / 16.0f; // worth drawing the background in four strips
    for (size_t y = 0; y < rows; ++y) {
        const float rowHeight = holeYs[y + 1] - holeYs[y];
        for (size_t x = 0; x < cols; ++x) holeRuns[x] = holeCells[y * cols + x] ? holeRuns[x] + rowHeight : 0.0f;
        holeStack.clear();
        for (size_t x = 0; x <= cols; ++x) { // the last bar, of no height, empties the stack
            while (!holeStack.empty() && holeRuns[holeStack.back()] >= holeRuns[x]) {
                const float h = holeRuns[holeStack.back()];
                holeStack.pop_back();
                const float from = holeXs[holeStack.empty() ? 0 : holeStack.back() + 1];
                if (h * (holeXs[x] - from) > bestArea) {
                    bestArea = h * (holeXs[x] - from);
                    best     = {Vec2(from, holeYs[y + 1] - h), Vec2(holeXs[x], holeYs[y + 1])};
                }
            }
            holeStack.push_back(x);
        }
    }
    return best;
}

void Renderer::Impl::BuildPatchDepth(const std::function<SkyVertex(size_t, Vec2)>& patchAt, const Mat4& viewProj) {
    if (patches.empty()) return;
    // Each patch's outline as the lines it lies inside of (dot(line, (x, y, 0, 1)) >= 0).
    patchLines.clear();
    for (const GroundPatch& p : patches) {
        float turn = 0.0f; // the outline's winding
        for (int k = 0; k < p.corners; ++k) turn += Cross(Vec2(0.0f), p.outline[k], p.outline[(k + 1) % p.corners]);
        for (int k = 0; k < 8; ++k) {
            const Vec2 a = p.outline[k % p.corners], e = p.outline[(k + 1) % p.corners] - a;
            const Vec2 inward = (turn > 0.0f ? 1.0f : -1.0f) * Vec2(-e.y, e.x);
            patchLines.push_back(k < p.corners ? Vec4(inward, 0.0f, -glm::dot(inward, a)) : Vec4(0, 0, 0, 1));
        }
    }
    // Whatever lies behind a face of a patch lies below its top, the camera being above it: what
    // reaches no lower than the highest top a patch may have is behind none.
    const float reach = RenderSettings::Current().groundHeight + kFlatAboveGround + kOnPlane;
    auto        box   = [&](const Mat4& m, Vec3 lo, Vec3 hi) {
        Vec3  c[8];
        float low = 1e30f;
        for (int k = 0; k < 8; ++k) {
            c[k] = Vec3(m * Vec4(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z, 1.0f));
            low  = std::min(low, c[k].y);
        }
        if (low > reach) return;
        // Its bounds on the screen, when it lies wholly before the near plane.
        Vec2 rectLo(1e30f), rectHi(-1e30f);
        bool bounded = true;
        for (const Vec3& x : c) {
            const Vec4 q = viewProj * Vec4(x, 1.0f);
            if (q.z < -q.w || q.w <= 1e-6f) {
                bounded = false;
                break;
            }
            rectLo = glm::min(rectLo, Vec2(q) / q.w), rectHi = glm::max(rectHi, Vec2(q) / q.w);
        }
        if (bounded && (rectLo.x > 1.0f || rectLo.y > 1.0f || rectHi.x < -1.0f || rectHi.y < -1.0f)) return;
        for (size_t i = 0; i < patches.size(); ++i) {
            const GroundPatch& p         = patches[i];
            const Vec4         behind    = Vec4(-p.normal, p.offset + kOnPlane); // >= 0: behind its plane
            bool               anyBehind = false, anyBelow = false;
            for (const Vec3& x : c) {
                anyBehind = anyBehind || glm::dot(behind, Vec4(x, 1.0f)) >= 0.0f;
                anyBelow  = anyBelow || x.y <= p.top + kOnPlane;
            }
            if (!anyBehind || !anyBelow) continue;
            // Apart on the screen: all its bounds' corners outside one line of the outline.
            bool apart = false;
            for (int k = 0; bounded && k < p.corners && !apart; ++k) {
                const Vec4& line = patchLines[i * 8 + static_cast<size_t>(k)];
                apart            = std::max(line.x * rectLo.x, line.x * rectHi.x) +
                            std::max(line.y * rectLo.y, line.y * rectHi.y) + line.w <
                        0.0f;
            }
            if (!apart) AddPatchDepth(i, c, patchAt, viewProj);
        }
    };
    for (const Bucket* b : activeBuckets)
        for (const MeshInstance& inst : b->instances)
            box(inst.model, b->mesh->keep->boundsMin(), b->mesh->keep->boundsMax());
    for (const TransparentItem& t : transparent) {
        const auto it = meshes.find(static_cast<uint32_t>(t.key >> 1));
        if (it != meshes.end() && it->second.keep)
            box(t.inst.model, it->second.keep->boundsMin(), it->second.keep->boundsMax());
    }
    for (size_t i = 0; i + 3 < shadows.size(); i += 4) { // four vertices of one blob: x, z, radius
        const Vec4& s = shadows[i];
        box(Mat4(1.0f), Vec3(s.x - s.z, kShadowHeight, s.y - s.z), Vec3(s.x + s.z, kShadowHeight, s.y + s.z));
    }
    for (const ParticleEmitter* e : ParticleEmitter::All()) {
        if (!e->gameObject() || e->particleCount() == 0 || !e->isActiveAndEnabled()) continue;
        // A billboard lies across the view through its particle, its corners no farther from it
        // than half its size along each axis (a spark's streak reaches further along one).
        const float reachOut = e->shape == ParticleShape::Spark ? 0.5f * (kSparkStretch + 1.0f) : 0.75f;
        Vec3        lo(1e30f), hi(-1e30f);
        for (const Particle& p : e->particles()) {
            lo = glm::min(lo, p.position - Vec3(p.size * reachOut));
            hi = glm::max(hi, p.position + Vec3(p.size * reachOut));
        }
        box(Mat4(1.0f), lo, hi);
    }
}

void Renderer::Impl::AddPatchDepth(size_t i, const Vec3 (&c)[8], const std::function<SkyVertex(size_t, Vec2)>& patchAt,
                                   const Mat4& viewProj) {
    const GroundPatch& p      = patches[i];
    const Vec4         behind = Vec4(-p.normal, p.offset + kOnPlane);
    const Vec4         below  = Vec4(0.0f, -1.0f, 0.0f, p.top + kOnPlane);
    // The box's part behind the plane (and below the patch's top, the camera being above it), on
    // screen: its faces cut by those planes and the near plane.
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    depthPoints.clear();
    for (const auto& face : kFaces) {
        Vec4 a[8], b[8];
        for (int k = 0; k < 4; ++k) a[k] = Vec4(c[face[k]], 1.0f);
        int n = ClipPolygon(a, 4, behind, b);
        n     = ClipPolygon(b, n, below, a);
        for (int k = 0; k < n; ++k) a[k] = viewProj * a[k];
        n = ClipPolygon(a, n, Vec4(0.0f, 0.0f, 1.0f, 1.0f), b);
        for (int k = 0; k < n; ++k) depthPoints.push_back(Vec2(b[k]) / std::max(b[k].w, 1e-6f));
    }
    // Their outline, widened by a pixel (the pixels whose centres it only touches), then its
    // part inside the patch's outline and on the screen (the patch's reaches to the near plane).
    ConvexHull(depthPoints, depthPoly[0]);
    const Vec2 pixel(2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height));
    depthPoints.clear();
    for (const Vec4& q : depthPoly[0])
        for (int d = 0; d < 4; ++d)
            depthPoints.push_back(Vec2(q) + Vec2(d & 1 ? pixel.x : -pixel.x, d & 2 ? pixel.y : -pixel.y));
    ConvexHull(depthPoints, depthPoly[0]);
    auto clip = [&](Vec4 line) {
        depthPoly[1].resize(depthPoly[0].size() + 1);
        const int n =
            ClipPolygon(depthPoly[0].data(), static_cast<int>(depthPoly[0].size()), line, depthPoly[1].data());
        depthPoly[1].resize(static_cast<size_t>(n));
        std::swap(depthPoly[0], depthPoly[1]);
    };
    for (int k = 0; k < p.corners && depthPoly[0].size() >= 3; ++k) clip(patchLines[i * 8 + static_cast<size_t>(k)]);
    for (Vec4 side : {Vec4(1, 0, 0, 1), Vec4(-1, 0, 0, 1), Vec4(0, 1, 0, 1), Vec4(0, -1, 0, 1)})
        if (depthPoly[0].size() >= 3) clip(side);
    const auto& part = depthPoly[0];
    if (part.size() < 3) return;
    const SkyVertex first = patchAt(i, Vec2(part[0]));
    SkyVertex       prev  = patchAt(i, Vec2(part[1]));
    for (size_t k = 2; k < part.size(); ++k) {
        const SkyVertex next = patchAt(i, Vec2(part[k]));
        background.insert(background.end(), {first, prev, next});
        stats.groundDepthPixels +=
            0.125 * std::fabs(static_cast<double>(Cross(Vec2(part[0]), Vec2(part[k - 1]), Vec2(part[k])))) * width *
            height;
        prev = next;
    }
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
