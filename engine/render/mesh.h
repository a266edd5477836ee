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

    // The built-in round shapes (Sphere, Capsule, Cylinder, Cone) are polygons around a true round
    // outline, shaded smooth from their vertices' normals; drawn small, fewer segments give the
    // same picture. `outlineError`: how far inside the true round shape the mesh's outline may
    // lie, in the mesh's units (0 for other meshes); `shadingStep`: the widest angle (radians)
    // between the normals of one triangle's corners, which the shading is interpolated across.
    // `Coarser`: the version of this shape with the fewest triangles whose outline stays within
    // `tolerance` of the round one when one unit of the mesh spans `unitLength` (the same units
    // as `tolerance`, say pixels on the screen), or no further from it than this mesh's own, and
    // whose shading steps are no wider than this mesh's unless a unit spans at most
    // `smallLength` (too few pixels to show them). Empty when none does, or for any other mesh:
    // then draw this one.
    float          outlineError() const { return m_outlineError; }
    float          shadingStep() const { return m_shadingStep; }
    const MeshPtr& Coarser(float unitLength, float tolerance, float smallLength) const;
    // Every triangle has one normal at its three corners (a box, a plane; not a round shape's
    // smooth sides): lit per vertex, each is one colour all over.
    bool flatFaces() const { return m_flatFaces; }

    Mesh(std::string name, std::vector<MeshVertex> vertices, std::vector<uint32_t> indices);

private:
    // Marks a built-in round shape: its outline error and its coarser versions, fewest triangles
    // first.
    static MeshPtr Round(std::shared_ptr<Mesh> mesh, float outlineError, std::vector<MeshPtr> coarser);
    // A sphere cut from an icosahedron (`frequency` cuts along each of its edges), for drawing
    // spheres small.
    static MeshPtr Geosphere(int frequency);

    std::string             m_name;
    std::vector<MeshVertex> m_vertices;
    std::vector<uint32_t>   m_indices;
    Vec3                    m_min{0.0f}, m_max{0.0f};
    uint32_t                m_id;
    float                   m_outlineError = 0.0f, m_shadingStep = 0.0f;
    bool                    m_flatFaces = true;
    std::vector<MeshPtr>    m_coarser;
};

} // namespace rr
