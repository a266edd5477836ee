#pragma once
// MeshRenderer: draws a mesh with its object's world matrix (Transform::localToWorldMatrix), in a
// flat colour lit by the scene's one directional light and the sky's ambient gradient.
// Drawn only while the renderer is enabled and its object is active in the hierarchy.
// Opaque renderers draw first; transparent ones (glass) after them, back to front.
//
// Light: the directional light of the scene (the first enabled Light; its transform's forward is
// the direction the light travels). Without one, RenderSettings::lightDirection is used.
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"

#include <vector>

namespace rr {

class MeshRenderer : public Component {
public:
    MeshRenderer();
    explicit MeshRenderer(MeshPtr mesh, Vec4 color = Vec4(1.0f));
    ~MeshRenderer() override;
    MeshRenderer(const MeshRenderer&)            = delete;
    MeshRenderer& operator=(const MeshRenderer&) = delete;

    MeshPtr mesh;                 // empty: draws nothing
    Vec4    color{1.0f};          // linear-ish RGB 0–1; alpha is used only when `transparent`
    Vec3    emissive{0.0f};       // added after lighting (glowing embers, lit windows)
    bool    transparent  = false; // blended with alpha, no depth writes, sorted back to front
    bool    castShadow   = false; // a soft dark disc on the ground plane (y = 0) below it
    float   shadowRadius = 0.0f;  // world units; 0: from the mesh bounds and the object's scale

    // Every MeshRenderer alive, in creation order (the renderer filters active/enabled ones).
    static const std::vector<MeshRenderer*>& All();

private:
    static void CloseGaps();
    void        Enlist();
    size_t      m_slot = 0; // where this renderer stands in All()
};

// The scene's directional light (only the first enabled one counts).
class Light : public Component {
public:
    Light();
    ~Light() override;
    Light(const Light&)            = delete;
    Light& operator=(const Light&) = delete;

    Vec3  color{1.0f, 0.97f, 0.9f};
    float intensity = 0.85f;

    // The light that shines now, or nullptr.
    static Light* main();
    // Direction the light travels in world space (its transform's forward).
    Vec3 direction() const;
};

} // namespace rr
