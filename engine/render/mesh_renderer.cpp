#include "engine/render/mesh_renderer.h"

#include "engine/render/render_settings.h"
#include "engine/scene/scene_object.h"

#include <algorithm>

namespace rr {
namespace {
// Registered from the constructor to the destructor, so the list never holds a freed renderer
// whatever hooks a subclass overrides. A renderer knows its slot: leaving empties the slot at
// once, and the list closes its gaps (in creation order) when it is next asked for or when half
// of it is gaps (a headless run never asks), so unloading a level of n renderers costs n steps,
// not n * n, and the list never outgrows the renderers alive.
struct RendererList {
    std::vector<MeshRenderer*> list;
    size_t                     gaps = 0;
};
RendererList& Renderers() {
    static RendererList r;
    return r;
}
std::vector<Light*>& Lights() {
    static std::vector<Light*> v;
    return v;
}
template <class T> void Unlist(std::vector<T*>& v, T* p) { v.erase(std::remove(v.begin(), v.end(), p), v.end()); }
} // namespace

void MeshRenderer::Enlist() {
    RendererList& r = Renderers();
    m_slot          = r.list.size();
    r.list.push_back(this);
}

MeshRenderer::MeshRenderer() { Enlist(); }
MeshRenderer::MeshRenderer(MeshPtr m, Vec4 c) : mesh(std::move(m)), color(c) { Enlist(); }
void MeshRenderer::CloseGaps() {
    RendererList& r    = Renderers();
    size_t        kept = 0;
    for (MeshRenderer* m : r.list) {
        if (!m) continue;
        m->m_slot      = kept;
        r.list[kept++] = m;
    }
    r.list.resize(kept);
    r.gaps = 0;
}

MeshRenderer::~MeshRenderer() {
    RendererList& r = Renderers();
    r.list[m_slot]  = nullptr;
    if (++r.gaps * 2 > r.list.size()) CloseGaps();
}
const std::vector<MeshRenderer*>& MeshRenderer::All() {
    if (Renderers().gaps > 0) CloseGaps();
    return Renderers().list;
}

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
