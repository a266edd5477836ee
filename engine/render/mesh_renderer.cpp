#include "engine/render/mesh_renderer.h"

#include "engine/render/render_settings.h"
#include "engine/scene/scene_object.h"

#include <algorithm>

namespace rr {
namespace {
// Registered from the constructor to the destructor, so the list never holds a freed renderer
// whatever hooks a subclass overrides.
std::vector<MeshRenderer*>& Renderers() {
    static std::vector<MeshRenderer*> v;
    return v;
}
std::vector<Light*>& Lights() {
    static std::vector<Light*> v;
    return v;
}
template <class T> void Unlist(std::vector<T*>& v, T* p) { v.erase(std::remove(v.begin(), v.end(), p), v.end()); }
} // namespace

MeshRenderer::MeshRenderer() { Renderers().push_back(this); }
MeshRenderer::MeshRenderer(MeshPtr m, Vec4 c) : mesh(std::move(m)), color(c) { Renderers().push_back(this); }
MeshRenderer::~MeshRenderer() { Unlist(Renderers(), this); }
const std::vector<MeshRenderer*>& MeshRenderer::All() { return Renderers(); }

Light::Light() { Lights().push_back(this); }
Light::~Light() { Unlist(Lights(), this); }
Light* Light::main() {
    for (Light* l : Lights())
        if (l->gameObject() && l->isActiveAndEnabled()) return l;
    return nullptr;
}
Vec3 Light::direction() const { return glm::normalize(transform()->forward()); }

RenderSettings& RenderSettings::Current() {
    static RenderSettings s;
    return s;
}
void RenderSettings::Reset() { Current() = RenderSettings{}; }

} // namespace rr
