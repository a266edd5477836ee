#pragma once
// Meshes made in code: the low-poly shapes the game's art is built from. Geometry is plain CPU
// data (headless code can read bounds); the renderer uploads a mesh the first time it draws it.
//
// Sizes: every built-in shape fits the unit cube centred on the origin, so an object's scale is
// its size in world units:
//   Box, RoundedBox   1 × 1 × 1
//   Cylinder, Cone    diameter 1, height 1 along y (the cone's tip at y = +0.5)
//   Sphere            diameter 1
//   Capsule           diameter 0.5, height 1 along y (hemispherical ends)
//   Plane             1 × 1 in x–z at y = 0, facing +y
// The factories return shared, cached meshes: call them as often as you like.
#include "engine/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rr {

struct MeshVertex {
    Vec3 position{0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};
};

class Mesh;
using MeshPtr = std::shared_ptr<const Mesh>;

class Mesh {
public:
    static MeshPtr Box();
    // `radius`: corner radius as a share of the unit size (0–0.5).
    static MeshPtr RoundedBox(float radius = 0.12f);
    static MeshPtr Cylinder(int segments = 20);
    static MeshPtr Cone(int segments = 20);
    static MeshPtr Sphere(int segments = 20);
    static MeshPtr Capsule(int segments = 16);
    static MeshPtr Plane();
    // A mesh of your own: triangles as index triples (counter-clockwise seen from outside, in the
    // usual right-handed modelling sense; the renderer accounts for the left-handed view).
    static MeshPtr Create(std::string name, std::vector<MeshVertex> vertices, std::vector<uint32_t> indices);

    const std::string&             name() const { return m_name; }
    const std::vector<MeshVertex>& vertices() const { return m_vertices; }
    const std::vector<uint32_t>&   indices() const { return m_indices; }
    Vec3                           boundsMin() const { return m_min; }
    Vec3                           boundsMax() const { return m_max; }
    // Unique for the life of the process (the renderer's upload cache keys on it).
    uint32_t id() const { return m_id; }

    Mesh(std::string name, std::vector<MeshVertex> vertices, std::vector<uint32_t> indices);

private:
    std::string             m_name;
    std::vector<MeshVertex> m_vertices;
    std::vector<uint32_t>   m_indices;
    Vec3                    m_min{0.0f}, m_max{0.0f};
    uint32_t                m_id;
};

} // namespace rr
