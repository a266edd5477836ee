// Pass 5: the particles, after the scene they burn and splash in. Emitters far to near (within an
// emitter the particles are not sorted: soft blended puffs of one effect read the same in any
// order), the alpha-blended ones first, then the additive ones. A particle takes the fog the
// meshes get at its depth, worked out here once for all its pixels (a billboard spans a sliver of
// the fog's range); one the fog hides entirely, one wholly off the screen and one faded to
// nothing are left out before they cost a vertex. A blended effect far away (its particles small
// on the screen) or stacked deep (steam, smoke, a fire's flames) is thinned to a share of its
// particles, each more opaque: the finish line's fires seen down the road all race and the
// steam and smoke at the fire hose cost about half the pixels and read the same.
#include "engine/render/renderer_impl.h"

namespace rr {
namespace {
// Fogged this far, a particle adds less than the rounding of the colour it lands on.
constexpr float kFogHides = 1.0f - 0.5f / 255.0f;
// Below this opacity a particle changes no pixel by a step of the 8-bit colour.
constexpr float kFaded = 0.5f / 255.0f;
// A spark's streak reaches out along its velocity up to this many times its size (the particle
// vertex shader's stretch).
constexpr float kSparkReach = 7.0f;
} // namespace

void Renderer::Impl::DrawParticlePass(Camera* cam, const Mat4& viewProj, const Mat4& proj, Vec3 camPos, Vec3 camFwd,
                                      const Lighting& lit) {
    const RenderSettings& rs = RenderSettings::Current();
    emitterOrder.clear();
    for (ParticleEmitter* e : ParticleEmitter::All()) {
        if (!e->gameObject() || e->particleCount() == 0 || !e->isActiveAndEnabled()) continue;
        emitterOrder.push_back({glm::dot(e->transform()->position() - camPos, camFwd), e});
    }
    std::sort(emitterOrder.begin(), emitterOrder.end(), [](auto& a, auto& b) { return a.first > b.first; });
    particlesAlpha.clear();
    particlesAdd.clear();
    runsAlpha.clear();
    runsAdd.clear();
    const Vec2 halfScreen(0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height));
    const Vec2 pixelsPerUnit = Vec2(std::fabs(proj[0][0]), std::fabs(proj[1][1])) * halfScreen; // at depth 1
    for (auto& [d, e] : emitterOrder) {
        const bool  add   = e->blend == ParticleBlend::Additive;
        auto&       list  = add ? particlesAdd : particlesAlpha;
        auto&       runs  = add ? runsAdd : runsAlpha;
        const float reach = e->shape == ParticleShape::Spark ? kSparkReach : 1.0f;
        // What of it is drawn, where it lands and how much of the screen it covers.
        onScreen.clear();
        Vec2   boundsLo(2.0f * halfScreen), boundsHi(0.0f);
        double covered = 0.0;
        for (const Particle& p : e->particles()) {
            // (Not by its colour times its opacity: the blend rounds the opacity to a 255th first,
            // so a dim additive particle of any opacity above half a 255th still adds one.)
            if (p.color.a < kFaded || p.size <= 0.0f) {
                ++stats.particlesFaded;
                continue;
            }
            const float fog = lit.FogAt(glm::dot(p.position - camPos, camFwd));
            if (fog >= kFogHides) {
                ++stats.particlesFaded;
                continue;
            }
            // All of a billboard is at its centre's depth.
            const Vec4 c = viewProj * Vec4(p.position, 1.0f);
            if (c.w <= 0.0f) {
                ++stats.particlesOffScreen;
                continue;
            }
            const Vec2 centre  = (Vec2(c) / c.w + 1.0f) * halfScreen;
            const Vec2 half    = 0.5f * p.size * pixelsPerUnit / c.w;
            const Vec2 reachLo = centre - half * reach, reachHi = centre + half * reach;
            if (reachHi.x < 0.0f || reachHi.y < 0.0f || reachLo.x > 2.0f * halfScreen.x ||
                reachLo.y > 2.0f * halfScreen.y) {
                ++stats.particlesOffScreen;
                continue;
            }
            const Vec2 lo = glm::max(centre - half, Vec2(0.0f)), hi = glm::min(centre + half, 2.0f * halfScreen);
            // Wholly behind a panel that hides the scene, and before the near plane (so that the
            // panel's depth turns every one of its pixels away): not drawn, but still of the
            // effect, whose thinning goes by all of it.
            const bool hidden = c.z > -c.w && ShowsOnScreen(reachLo, reachHi) == Shows::BehindUi;
            onScreen.push_back({&p, lo, hi, fog, hidden});
            if (hi.x <= lo.x || hi.y <= lo.y) continue;
            covered += static_cast<double>((hi.x - lo.x) * (hi.y - lo.y));
            boundsLo = glm::min(boundsLo, lo), boundsHi = glm::max(boundsHi, hi);
        }
        // A blended effect is thinned when it is far (small on the screen) or stacks deep; an
        // additive one never (it would need more light than a pixel holds to make up for the
        // ones left out).
        float share = 1.0f;
        if (!add) {
            if (d > 0.0f) share = ParticleDrawShare(0.25f * (e->startSize + e->endSize) * pixelsPerUnit.y / d);
            const Vec2 bounds = glm::max(boundsHi - boundsLo, Vec2(0.0f));
            share             = std::min(share, ParticleStackShare(covered, static_cast<double>(bounds.x * bounds.y)));
        }
        if (runs.empty() || runs.back().shape != e->shape) runs.push_back({e->shape, list.size() / 4, 0});
        for (const ParticleOnScreen& s : onScreen) {
            const Particle& p = *s.particle;
            if (p.rank >= share || s.hidden) {
                ++(p.rank >= share ? stats.particlesThinned : stats.particlesBehindUi);
                continue;
            }
            double area = static_cast<double>(std::max(0.0f, s.hi.x - s.lo.x) * std::max(0.0f, s.hi.y - s.lo.y));
            stats.particlesTiny += area < 1.0;
            Vec4 color = ParticleColorInFog(p.color, e->blend, s.fog, rs.fogColor);
            // Under a shade folded into the scene: a blended particle's colour is tinted like any
            // colour of the scene; an additive one adds light, which the shade only dims.
            color   = Vec4(add ? Vec3(color) * sceneTint.scale : sceneTint.Apply(Vec3(color)), color.a);
            color.a = ThinnedParticleAlpha(color.a, share);
            if (particlesTrimmed && e->shape == ParticleShape::Soft)
                area *= ParticleReach(color.a, kFaded) * ParticleReach(color.a, kFaded);
            stats.particlePixels += area;
            list.insert(list.end(), 4, {Vec4(p.position, p.size), color, Vec4(p.velocity, p.rotation)});
            ++runs.back().count;
        }
    }
    stats.particles = static_cast<int>(particlesAlpha.size() + particlesAdd.size()) / 4;
    if (!On(RenderPass::Particles)) particlesAlpha.clear(), particlesAdd.clear();
    DrawParticles(particlesAlpha, runsAlpha, false, viewProj, cam);
    DrawParticles(particlesAdd, runsAdd, true, viewProj, cam);
}

void Renderer::Impl::DrawParticles(const std::vector<ParticleInstance>& list, const std::vector<ParticleRun>& runs,
                                   bool additive, const Mat4& viewProj, Camera* cam) {
    if (list.empty()) return;
    Vec3 right = glm::normalize(cam->transform()->right()), up = glm::normalize(cam->transform()->up()),
         fwd = glm::normalize(cam->transform()->forward());
    const Vec2 halfViewport(0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height));
    if (additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // In the list's order (far emitters first); each run with its shape's program.
    auto draw = [&](const std::vector<ParticleInstance>& instances) {
        EnsureBuffer(particleVbo, instances.size() * sizeof(ParticleInstance), particleCapacity);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instances.size() * sizeof(ParticleInstance)),
                        instances.data());
        glBindVertexArray(particleVao);
        EnsureQuadIndices(instances.size() / 4); // into the particles' vertex array
        for (const ParticleRun& run : runs) {
            if (run.count == 0) continue;
            const int k = static_cast<int>(run.shape);
            glUseProgram(particleProg[k]);
            glUniformMatrix4fv(pu[k].viewProj, 1, GL_FALSE, &viewProj[0][0]);
            glUniform3fv(pu[k].right, 1, &right[0]);
            glUniform3fv(pu[k].up, 1, &up[0]);
            glUniform3fv(pu[k].forward, 1, &fwd[0]);
            glUniform2fv(pu[k].viewport, 1, &halfViewport[0]);
            glUniform1f(pu[k].faded, particlesTrimmed ? kFaded : 0.0f);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(run.first * 6 * sizeof(uint32_t)));
            ++stats.drawCalls;
        }
    };
    draw(list);
    if (!additive || !sceneTint.on()) return;
    // Added light saturates at white, and a shade folded into the scene would let it past what
    // the shade leaves of white (scale + offset): the same billboards, of that colour, take the
    // smaller of it and the pixel. Elsewhere no pixel of the shaded scene is above it.
    particlesCap = list;
    for (ParticleInstance& p : particlesCap) p.color = Vec4(sceneTint.Apply(Vec3(1.0f)), 1.0f);
    glBlendEquation(GL_MIN);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    draw(particlesCap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendEquation(GL_FUNC_ADD);
}

} // namespace rr
