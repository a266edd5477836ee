#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

namespace rr {
namespace {

constexpr float kPi = 3.14159265358979f;

uint32_t NextMeshId() {
    static uint32_t next = 1;
    return next++;
}

// Builds indexed triangles; each Add* keeps counter-clockwise winding seen from outside.
struct Builder {
    std::vector<MeshVertex> v;
    std::vector<uint32_t>   i;
    uint32_t                Vert(Vec3 p, Vec3 n) {
                       v.push_back({p, n});
                       return static_cast<uint32_t>(v.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) { i.insert(i.end(), {a, b, c}); }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { Tri(a, b, c), Tri(a, c, d); }
};

// A cube face grid with every point pushed onto the rounded box: clamp to the inner box, then
// out along the offset by the corner radius. Grid lines are dense only in the rounded bands.
MeshPtr MakeRoundedBox(float r) {
    r = std::clamp(r, 0.0f, 0.5f);
    // One facet per face on each rounded edge (two across the edge, with smooth normals): at
    // phone sizes it reads as round, and a third of the triangles of two facets keeps many
    // bevelled boxes cheap to draw.
    const int          bands = 1;
    std::vector<float> ticks{-0.5f};
    for (int k = 1; k <= bands; ++k) {
        float a = static_cast<float>(k) / bands * kPi * 0.5f;
        ticks.push_back(-0.5f + r - r * std::cos(a));
    }
    if (0.5f - r > -0.5f + r) ticks.push_back(0.5f - r);
    for (int k = bands - 1; k >= 0; --k) {
        float a = static_cast<float>(k) / bands * kPi * 0.5f;
        ticks.push_back(0.5f - r + r * std::cos(a));
    }
    ticks.erase(std::unique(ticks.begin(), ticks.end(), [](float a, float b) { return std::fabs(a - b) < 1e-6f; }),
                ticks.end());

    Builder    b;
    const Vec3 inner(0.5f - r);
    const int  n = static_cast<int>(ticks.size());
    // Face normal, and the two in-face axes u, v with u × v = normal.
    const Vec3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                              {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                              {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (auto& f : faces) {
        uint32_t base = static_cast<uint32_t>(b.v.size());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                Vec3 p   = f[0] * 0.5f + f[1] * ticks[static_cast<size_t>(x)] + f[2] * ticks[static_cast<size_t>(y)];
                Vec3 c   = glm::clamp(p, -inner, inner);
                Vec3 d   = p - c;
                Vec3 nrm = glm::length(d) > 1e-6f ? glm::normalize(d) : f[0];
                b.Vert(c + nrm * r, nrm);
            }
        auto at = [&](int x, int y) { return base + static_cast<uint32_t>(y * n + x); };
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x) b.Quad(at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1));
    }
    char name[32];
    std::snprintf(name, sizeof name, "RoundedBox%.3f", static_cast<double>(r));
    return std::make_shared<Mesh>(name, std::move(b.v), std::move(b.i));
}

MeshPtr MakeBox() {
    Builder    b;
    const Vec3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                              {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                              {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (auto& f : faces) {
        Vec3     c = f[0] * 0.5f, u = f[1] * 0.5f, v = f[2] * 0.5f;
        uint32_t a = b.Vert(c - u - v, f[0]), bb = b.Vert(c + u - v, f[0]), cc = b.Vert(c + u + v, f[0]),
                 d = b.Vert(c - u + v, f[0]);
        b.Quad(a, bb, cc, d);
    }
    return std::make_shared<Mesh>("Box", std::move(b.v), std::move(b.i));
}

// A disc cap at height y facing up (+1) or down (-1).
void AddCap(Builder& b, int seg, float radius, float y, float facing) {
    Vec3     n(0.0f, facing, 0.0f);
    uint32_t centre = b.Vert({0.0f, y, 0.0f}, n);
    uint32_t first  = static_cast<uint32_t>(b.v.size());
    for (int s = 0; s < seg; ++s) {
        float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(seg);
        b.Vert({radius * std::cos(a), y, radius * std::sin(a)}, n);
    }
    for (int s = 0; s < seg; ++s) {
        uint32_t p = first + static_cast<uint32_t>(s), q = first + static_cast<uint32_t>((s + 1) % seg);
        // Angles grow from +x toward +z, i.e. clockwise seen from above (+y) in a right-handed frame.
        if (facing > 0) b.Tri(centre, q, p);
        else b.Tri(centre, p, q);
    }
}

std::shared_ptr<Mesh> MakeCylinder(int seg) {
    Builder b;
    for (int s = 0; s <= seg; ++s) {
        float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(seg);
        Vec3  n(std::cos(a), 0.0f, std::sin(a));
        b.Vert(n * 0.5f + Vec3(0, -0.5f, 0), n);
        b.Vert(n * 0.5f + Vec3(0, 0.5f, 0), n);
    }
    for (int s = 0; s < seg; ++s) {
        uint32_t i0 = static_cast<uint32_t>(s * 2);
        b.Quad(i0, i0 + 1, i0 + 3, i0 + 2);
    }
    AddCap(b, seg, 0.5f, 0.5f, 1.0f);
    AddCap(b, seg, 0.5f, -0.5f, -1.0f);
    return std::make_shared<Mesh>("Cylinder" + std::to_string(seg), std::move(b.v), std::move(b.i));
}

std::shared_ptr<Mesh> MakeCone(int seg) {
    Builder     b;
    const float r = 0.5f, h = 1.0f;
    for (int s = 0; s < seg; ++s) {
        float    a0  = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(seg);
        float    a1  = 2.0f * kPi * static_cast<float>(s + 1) / static_cast<float>(seg);
        float    am  = (a0 + a1) * 0.5f;
        auto     nrm = [&](float a) { return glm::normalize(Vec3(std::cos(a) * h, r, std::sin(a) * h)); };
        uint32_t p   = b.Vert({r * std::cos(a0), -0.5f, r * std::sin(a0)}, nrm(a0));
        uint32_t q   = b.Vert({r * std::cos(a1), -0.5f, r * std::sin(a1)}, nrm(a1));
        uint32_t t   = b.Vert({0.0f, 0.5f, 0.0f}, nrm(am));
        b.Tri(p, t, q);
    }
    AddCap(b, seg, r, -0.5f, -1.0f);
    return std::make_shared<Mesh>("Cone" + std::to_string(seg), std::move(b.v), std::move(b.i));
}

// A sphere of `radius` whose upper half is lifted by `stretch` and lower half lowered by it
// (stretch 0: a sphere; > 0: a capsule).
std::shared_ptr<Mesh> MakeRoundBody(std::string name, int seg, float radius, float stretch) {
    Builder   b;
    const int rings = seg / 2 * 2;            // even, so the equator is a ring and the halves split there
    std::vector<std::pair<float, float>> lat; // (polar angle, y offset)
    for (int k = 0; k <= rings; ++k) {
        float phi = kPi * static_cast<float>(k) / static_cast<float>(rings);
        if (k == rings / 2 && stretch > 0.0f) {
            lat.push_back({phi, stretch});
            lat.push_back({phi, -stretch});
        } else lat.push_back({phi, k < rings / 2 ? stretch : -stretch});
    }
    const int cols = seg + 1;
    for (auto [phi, off] : lat)
        for (int s = 0; s <= seg; ++s) {
            float th = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(seg);
            Vec3  n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            b.Vert(n * radius + Vec3(0.0f, off, 0.0f), n);
        }
    for (size_t k = 0; k + 1 < lat.size(); ++k)
        for (int s = 0; s < seg; ++s) {
            uint32_t a = static_cast<uint32_t>(k * cols + s), c = static_cast<uint32_t>((k + 1) * cols + s);
            // Rows go from the top down, columns from +x toward +z. At the poles a row's quads are
            // triangles (the other half would have no area, yet cost the renderer a triangle).
            if (k == 0) b.Tri(a, c + 1, c);
            else if (k + 2 == lat.size()) b.Tri(a, a + 1, c + 1);
            else b.Quad(a, a + 1, c + 1, c);
        }
    return std::make_shared<Mesh>(std::move(name), std::move(b.v), std::move(b.i));
}

// How far inside the true round body (the points within `radius` of the axis from -stretch to
// +stretch) the mesh's outline may lie: the most the body reaches beyond any of its faces' planes.
float RoundBodyError(const Mesh& m, float radius, float stretch) {
    const auto& v   = m.vertices();
    const auto& idx = m.indices();
    float       err = 0.0f;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const Vec3 a = v[idx[t]].position, b = v[idx[t + 1]].position, c = v[idx[t + 2]].position;
        const Vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-9f) continue;
        const Vec3 u = glm::normalize(n);
        err          = std::max(err, radius + stretch * std::fabs(u.y) - glm::dot(u, a));
    }
    return err;
}

// The segment counts a round shape is also made with when drawn small, coarsest first: those
// under `segments` (more steps would split the draws into more batches for little gain).
template <class Make> std::vector<MeshPtr> CoarserSteps(int segments, Make make) {
    static constexpr int kSteps[] = {4, 6, 8, 10, 12, 16, 20, 24, 32, 48, 64, 96};
    std::vector<MeshPtr> out;
    for (int s : kSteps)
        if (s < segments) out.push_back(make(s));
    return out;
}

// Of `meshes`, those with fewer triangles than `than`, fewest first.
std::vector<MeshPtr> FewerTriangles(const Mesh& than, std::vector<MeshPtr> meshes) {
    std::erase_if(meshes, [&](const MeshPtr& m) { return m->indices().size() >= than.indices().size(); });
    std::stable_sort(meshes.begin(), meshes.end(),
                     [](const MeshPtr& a, const MeshPtr& b) { return a->indices().size() < b->indices().size(); });
    return meshes;
}

// A polygon of `segments` sides inside a circle of radius 0.5: how far inside the circle its
// sides lie at their middles.
float PolygonError(int segments) { return 0.5f * (1.0f - std::cos(kPi / static_cast<float>(segments))); }

// A sphere of diameter 1 as an icosahedron with each face cut into `f` × `f` triangles, pushed
// out onto the sphere: its triangles are near alike all over, where a sphere of rings and
// segments spends many of them on thin slivers toward its poles. For the same outline it needs
// about half the triangles, and is shaded as smooth (its normals point out from the centre).
std::shared_ptr<Mesh> MakeGeodesic(int f) {
    const float t            = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const Vec3  ico[12]      = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    const int   faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    Builder     b;
    // Points on the edges between two faces are made once, found by where they lie.
    std::map<std::tuple<int, int, int>, uint32_t> made;
    auto                                          at = [&](Vec3 p) {
        const Vec3 n = glm::normalize(p);
        const auto k =
            std::make_tuple(static_cast<int>(std::lround(n.x * 1e5f)), static_cast<int>(std::lround(n.y * 1e5f)),
                                                                     static_cast<int>(std::lround(n.z * 1e5f)));
        auto it = made.find(k);
        if (it != made.end()) return it->second;
        return made[k] = b.Vert(n * 0.5f, n);
    };
    for (const auto& face : faces) {
        Vec3 a = ico[face[0]], c1 = ico[face[1]], c2 = ico[face[2]];
        // Outward winding: counter-clockwise seen from outside.
        if (glm::dot(glm::cross(c1 - a, c2 - a), a + c1 + c2) < 0.0f) std::swap(c1, c2);
        auto grid = [&](int i, int j) {
            return at(a + (c1 - a) * (static_cast<float>(i) / static_cast<float>(f)) +
                      (c2 - a) * (static_cast<float>(j) / static_cast<float>(f)));
        };
        for (int i = 0; i < f; ++i)
            for (int j = 0; i + j < f; ++j) {
                b.Tri(grid(i, j), grid(i + 1, j), grid(i, j + 1));
                if (i + j + 1 < f) b.Tri(grid(i + 1, j), grid(i + 1, j + 1), grid(i, j + 1));
            }
    }
    return std::make_shared<Mesh>("Geosphere" + std::to_string(f), std::move(b.v), std::move(b.i));
}

MeshPtr MakePlane() {
    Builder  b;
    Vec3     n(0, 1, 0);
    uint32_t a = b.Vert({-0.5f, 0, -0.5f}, n), c = b.Vert({0.5f, 0, -0.5f}, n), d = b.Vert({0.5f, 0, 0.5f}, n),
             e = b.Vert({-0.5f, 0, 0.5f}, n);
    b.Quad(a, e, d, c);
    return std::make_shared<Mesh>("Plane", std::move(b.v), std::move(b.i));
}

MeshPtr Cached(const std::string& key, const std::function<MeshPtr()>& make) {
    static std::map<std::string, MeshPtr> cache;
    auto                                  it = cache.find(key);
    if (it != cache.end()) return it->second;
    return cache[key] = make();
}

int ClampSegments(int s) { return std::clamp(s, 3, 128); }

} // namespace

Mesh::Mesh(std::string name, std::vector<MeshVertex> vertices, std::vector<uint32_t> indices)
    : m_name(std::move(name)), m_vertices(std::move(vertices)), m_indices(std::move(indices)), m_id(NextMeshId()) {
    // Drop triangles that point past the vertex list rather than read out of bounds when drawn.
    std::vector<uint32_t> kept;
    kept.reserve(m_indices.size());
    for (size_t t = 0; t + 2 < m_indices.size(); t += 3)
        if (m_indices[t] < m_vertices.size() && m_indices[t + 1] < m_vertices.size() &&
            m_indices[t + 2] < m_vertices.size())
            kept.insert(kept.end(), {m_indices[t], m_indices[t + 1], m_indices[t + 2]});
    m_indices.swap(kept);
    for (size_t t = 0; t + 2 < m_indices.size() && m_flatFaces; t += 3) {
        const Vec3 n = m_vertices[m_indices[t]].normal;
        m_flatFaces  = m_vertices[m_indices[t + 1]].normal == n && m_vertices[m_indices[t + 2]].normal == n;
    }
    if (!m_vertices.empty()) {
        m_min = m_max = m_vertices.front().position;
        for (auto& v : m_vertices) m_min = glm::min(m_min, v.position), m_max = glm::max(m_max, v.position);
    }
}

MeshPtr Mesh::Box() { return Cached("box", MakeBox); }
MeshPtr Mesh::RoundedBox(float radius) {
    radius = std::clamp(radius, 0.0f, 0.5f);
    char key[32];
    std::snprintf(key, sizeof key, "rbox%.3f", static_cast<double>(radius));
    return Cached(key, [radius] { return MakeRoundedBox(radius); });
}
MeshPtr Mesh::Cylinder(int segments) {
    segments = ClampSegments(segments);
    return Cached("cyl" + std::to_string(segments), [segments] {
        return Round(MakeCylinder(segments), PolygonError(segments), CoarserSteps(segments, Cylinder));
    });
}
MeshPtr Mesh::Cone(int segments) {
    segments = ClampSegments(segments);
    return Cached("cone" + std::to_string(segments), [segments] {
        return Round(MakeCone(segments), PolygonError(segments), CoarserSteps(segments, Cone));
    });
}
MeshPtr Mesh::Sphere(int segments) {
    segments = std::max(4, ClampSegments(segments));
    return Cached("sph" + std::to_string(segments), [segments] {
        auto                 m       = MakeRoundBody("Sphere" + std::to_string(segments), segments, 0.5f, 0.0f);
        std::vector<MeshPtr> coarser = CoarserSteps(segments, Sphere);
        for (int f = 1; f <= 8; ++f) coarser.push_back(Geosphere(f));
        return Round(m, RoundBodyError(*m, 0.5f, 0.0f), FewerTriangles(*m, std::move(coarser)));
    });
}
MeshPtr Mesh::Geosphere(int frequency) {
    return Cached("geo" + std::to_string(frequency), [frequency] {
        auto m = MakeGeodesic(frequency);
        return Round(m, RoundBodyError(*m, 0.5f, 0.0f), {});
    });
}
MeshPtr Mesh::Capsule(int segments) {
    segments = std::max(4, ClampSegments(segments));
    return Cached("cap" + std::to_string(segments), [segments] {
        auto m = MakeRoundBody("Capsule" + std::to_string(segments), segments, 0.25f, 0.25f);
        return Round(m, RoundBodyError(*m, 0.25f, 0.25f), CoarserSteps(segments, Capsule));
    });
}

MeshPtr Mesh::Round(std::shared_ptr<Mesh> mesh, float outlineError, std::vector<MeshPtr> coarser) {
    mesh->m_outlineError = outlineError;
    mesh->m_coarser      = std::move(coarser);
    const auto& v        = mesh->m_vertices;
    for (size_t t = 0; t + 2 < mesh->m_indices.size(); t += 3)
        for (size_t k = 0; k < 3; ++k) {
            const float c = glm::dot(v[mesh->m_indices[t + k]].normal, v[mesh->m_indices[t + (k + 1) % 3]].normal);
            mesh->m_shadingStep = std::max(mesh->m_shadingStep, std::acos(std::clamp(c, -1.0f, 1.0f)));
        }
    return mesh;
}

const MeshPtr& Mesh::Coarser(float unitLength, float tolerance, float smallLength) const {
    static const MeshPtr none;
    for (const MeshPtr& m : m_coarser)
        if ((m->m_outlineError * unitLength <= tolerance || m->m_outlineError <= m_outlineError) &&
            (unitLength <= smallLength || m->m_shadingStep <= m_shadingStep * 1.001f))
            return m;
    return none;
}
MeshPtr Mesh::Plane() { return Cached("plane", MakePlane); }
MeshPtr Mesh::Create(std::string name, std::vector<MeshVertex> vertices, std::vector<uint32_t> indices) {
    return std::make_shared<Mesh>(std::move(name), std::move(vertices), std::move(indices));
}

} // namespace rr
