// Passes 2-4: one walk of the scene sorts the renderers in view into opaque buckets (one instanced
// draw per mesh kind, nearest first), blob shadows and transparent items (back to front); then the
// particles (particle_pass.cpp). One file: the three draw from the same walk. On the way each
// renderer's mesh may go coarser (a round one small on the screen, Mesh::Coarser) and its fog per
// vertex (where that is exact, or as good as).
#include "engine/render/renderer_impl.h"

namespace rr {

void Renderer::Impl::DrawMeshBatch(const GpuMesh& gm, bool flipped, const MeshInstance* inst, size_t count) {
    if (count == 0 || gm.count == 0) return;
    glFrontFace(flipped ? GL_CCW : GL_CW);
    EnsureBuffer(instanceVbo, count * sizeof(MeshInstance), instanceCapacity);
    // Orphan-and-write: the driver may still read last frame's contents.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(MeshInstance)), inst);
    glBindVertexArray(gm.vao);
    const GLsizei st = sizeof(MeshInstance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, st,
                              reinterpret_cast<void*>(offsetof(MeshInstance, model) + c * sizeof(Vec4)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(MeshInstance, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(MeshInstance, emissive)));
    glDrawElementsInstanced(GL_TRIANGLES, gm.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
    ++stats.drawCalls;
    stats.meshTriangles += gm.count / 3 * static_cast<int>(count);
}

void Renderer::Impl::DrawScene(Camera* cam) {
    const RenderSettings& rs       = RenderSettings::Current();
    const Mat4            view     = cam->viewMatrix();
    const Mat4            proj     = cam->projectionMatrix();
    const Mat4            viewProj = proj * view;
    const Vec3            camPos   = cam->transform()->position();
    const Vec3            camFwd   = glm::normalize(cam->transform()->forward());

    // Things smaller than this share of the fog's range get their fog per vertex.
    constexpr float kVertexFogSpan = 0.1f;
    // How far a mesh drawn with fewer segments may move its outline: within half a pixel, the
    // same pixels are covered but for the odd one along the edge.
    // Its shading, interpolated between its vertices, may go coarser only where it is too small to
    // show (a unit of the mesh within a few pixels).
    constexpr float kOutlinePixels = 0.5f, kSmallPixels = 8.0f;
    const float     fogRange = std::max(0.001f, rs.fogEnd - rs.fogStart);

    // The view's six planes (inside: dot(n, p) + d >= 0), to leave out what it cannot see.
    Vec4 planes[6];
    for (int i = 0; i < 3; ++i) {
        const Vec4 row(viewProj[0][i], viewProj[1][i], viewProj[2][i], viewProj[3][i]);
        const Vec4 w(viewProj[0][3], viewProj[1][3], viewProj[2][3], viewProj[3][3]);
        planes[2 * i]     = w + row;
        planes[2 * i + 1] = w - row;
    }
    for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
    // Pixels a world unit spans on the screen at view depth 1 (perspective) or anywhere
    // (orthographic), and the nearest depth at which a mesh may be drawn coarser.
    const bool  perspective   = proj[3][3] == 0.0f;
    const float pixelsPerUnit = std::max(std::fabs(proj[0][0]) * 0.5f * static_cast<float>(width),
                                         std::fabs(proj[1][1]) * 0.5f * static_cast<float>(height));
    const float nearDepth     = cam->nearClipPlane;
    auto        outOfView     = [&](Vec3 centre, float radius) {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return true;
        return false;
    };

    // Fog per vertex gives the picture fog per pixel gives where each face is one colour (flat
    // faces, lit per vertex) and none reaches over the fog's start or end: the fog is then affine
    // in the view depth all over a face, as the depth is, and so is its mix with the face's colour.
    auto VertexFogExact = [&](const Mesh& mesh, const MeshInstance& inst, float depth) {
        if (!fogPerVertexWhereExact) return false;
        if (!rs.fog) return true;
        if (!mesh.flatFaces()) return false;
        const Vec3  half  = (mesh.boundsMax() - mesh.boundsMin()) * 0.5f;
        const float reach = std::fabs(glm::dot(Vec3(inst.model[0]), camFwd)) * half.x +
                            std::fabs(glm::dot(Vec3(inst.model[1]), camFwd)) * half.y +
                            std::fabs(glm::dot(Vec3(inst.model[2]), camFwd)) * half.z;
        const auto over = [&](float d) { return depth - reach < d && d < depth + reach; };
        return !over(rs.fogStart) && !over(rs.fogEnd);
    };

    // What the interface's near-opaque panels hide: their depth goes in after the background.
    sceneHole = LargestPanelHidingScene();

    // Gather renderers into batches.
    for (Bucket* b : activeBuckets) b->instances.clear();
    activeBuckets.clear();
    transparent.clear();
    shadows.clear();
    patches.clear();
    for (MeshRenderer* r : MeshRenderer::All()) {
        if (!r->mesh || !r->gameObject() || !r->isActiveAndEnabled()) continue;
        const Transform* t = r->transform();
        MeshInstance     inst{t->localToWorldMatrix(), r->color, Vec4(r->emissive, 0.0f)};
        const bool       flipped = glm::determinant(glm::mat3(inst.model)) < 0.0f;
        const Vec3       centre  = Vec3(inst.model * Vec4((r->mesh->boundsMin() + r->mesh->boundsMax()) * 0.5f, 1.0f));
        const float      depth   = glm::dot(centre - camPos, camFwd);
        const float      radius  = 0.5f * glm::length((r->mesh->boundsMax() - r->mesh->boundsMin()) * t->lossyScale());
        // A round mesh small on the screen goes with fewer segments: one unit of the mesh spans at
        // most `unit` pixels, by its longest axis at its nearest point.
        const MeshPtr* drawn = &r->mesh;
        if (meshDetailBySize && r->mesh->outlineError() > 0.0f && (!perspective || depth - radius > nearDepth)) {
            const float scale = std::max(
                {glm::length(Vec3(inst.model[0])), glm::length(Vec3(inst.model[1])), glm::length(Vec3(inst.model[2]))});
            const float unit = scale * pixelsPerUnit / (perspective ? depth - radius : 1.0f);
            if (const MeshPtr& coarser = r->mesh->Coarser(unit, kOutlinePixels, kSmallPixels)) drawn = &coarser;
        }
        const GpuMesh* gm  = Upload(*drawn);
        const uint64_t key = (static_cast<uint64_t>((*drawn)->id()) << 1) | (flipped ? 1u : 0u);
        // Its blob shadow may still be in view.
        if (r->castShadow) {
            Vec3  pos          = Vec3(inst.model[3]);
            float shadowRadius = r->shadowRadius;
            if (shadowRadius <= 0.0f) {
                Vec3 ext     = (r->mesh->boundsMax() - r->mesh->boundsMin()) * t->lossyScale();
                shadowRadius = 0.5f * std::max(std::fabs(ext.x), std::fabs(ext.z)) * 1.1f;
            }
            float fade = rs.shadowFadeHeight > 0.0f
                             ? std::clamp(1.0f - std::max(0.0f, pos.y) / rs.shadowFadeHeight, 0.0f, 1.0f)
                             : 1.0f;
            // The blob's square on the ground (kShadowVS), as a flat box.
            Vec2 blobLo, blobHi;
            if (fade > 0.0f && shadowRadius > 0.0f && sceneHole.hi.x > sceneHole.lo.x &&
                BoxOnScreen(viewProj, Vec3(pos.x - shadowRadius, kShadowHeight, pos.z - shadowRadius),
                            Vec3(pos.x + shadowRadius, kShadowHeight, pos.z + shadowRadius), blobLo, blobHi) &&
                ShowsOnScreen(blobLo, blobHi) == Shows::BehindUi) {
                ++stats.shadowsBehindUi;
                fade = 0.0f;
            }
            if (fade > 0.0f && shadowRadius > 0.0f)
                shadows.insert(shadows.end(), 4, Vec4(pos.x, pos.z, shadowRadius, rs.shadowOpacity * fade));
        }
        if (outOfView(centre, radius)) {
            ++stats.culled;
            continue;
        }
        // Off the screen by its box rather than its sphere, or wholly behind a panel.
        Vec2 rectLo, rectHi;
        if (leaveOutUnseen &&
            BoxOnScreen(viewProj * inst.model, r->mesh->boundsMin(), r->mesh->boundsMax(), rectLo, rectHi)) {
            const Shows shows = ShowsOnScreen(rectLo, rectHi);
            if (shows != Shows::Yes) {
                ++(shows == Shows::OffScreen ? stats.culled : stats.meshesBehindUi);
                continue;
            }
        }
        if (r->transparent) {
            transparent.push_back({depth, key, inst});
        } else {
            inst.color.a = 1.0f;
            // Opaque things go nearest first so the depth test turns away what they hide; by
            // the far side of their bounds, so that the ground, reaching from under the camera
            // to the horizon, comes after what stands on it.
            if (!AddGroundPatch(inst, *r->mesh, gm, flipped, depth + radius, viewProj, camPos))
                AddOpaque(gm, key, flipped,
                          2.0f * radius < kVertexFogSpan * fogRange || VertexFogExact(**drawn, inst, depth),
                          depth + radius, inst);
        }
        ++stats.meshInstances;
    }

    // Lit passes share one set of uniforms.
    Light*         light    = Light::main();
    Vec3           lightDir = light ? light->direction() : glm::normalize(rs.lightDirection);
    Vec3           lightCol = light ? light->color * light->intensity : rs.lightColor * rs.lightIntensity;
    const Lighting lit{-lightDir, lightCol, (rs.skyTop + rs.skyHorizon) * 0.5f * rs.ambientIntensity,
                       rs.groundAmbient * rs.ambientIntensity,
                       Vec3(rs.fogStart, 1.0f / fogRange, rs.fog ? 1.0f : 0.0f)};
    const Vec3     fog = lit.fog;
    SetLighting(meshProg, mu, viewProj, camPos, camFwd, lit);
    SetLighting(meshVertexFogProg, muVertexFog, viewProj, camPos, camFwd, lit);

    // 1. The sky, the endless ground and what lies flat on it, over the whole screen with no
    // depth test: llvmpipe shades such a pass far cheaper than a depth-tested one behind the
    // scene, even though the scene then covers most of it.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // Patches the background could not paint are drawn as meshes; with the background pass left
    // out (measuring) they go with it.
    const bool painted = rs.skyGradient && On(RenderPass::Background) && DrawBackground(viewProj, camPos, camFwd, lit);
    StartDrawing(); // where the background drew nothing
    if (!painted && On(RenderPass::Background))
        for (const GroundPatch& p : patches)
            if (p.mesh)
                AddOpaque(p.mesh, (static_cast<uint64_t>(p.mesh->keep->id()) << 1) | (p.flipped ? 1u : 0u), p.flipped,
                          false, p.farDepth, p.inst);
    EndPass(RenderPass::Background);
    HideSceneBehindUi(); // what the interface's near-opaque panels cover is not drawn

    // 2. Opaque: each mesh kind is one instanced draw, so the order is front to back within a
    // kind, and between kinds by their median far depth.
    for (Bucket* b : activeBuckets) {
        std::sort(b->order.begin(), b->order.end());
        b->farDepth = b->order[b->order.size() / 2].first;
    }
    std::sort(activeBuckets.begin(), activeBuckets.end(),
              [](const Bucket* a, const Bucket* b) { return a->farDepth < b->farDepth; });
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (countFragments && On(RenderPass::Opaque)) CountOpaqueFragments(viewProj, camPos, camFwd, lit);
    for (Bucket* b : activeBuckets) {
        if (!On(RenderPass::Opaque)) break;
        glUseProgram(b->vertexFog ? meshVertexFogProg : meshProg);
        run.clear();
        for (const auto& [d, i] : b->order) run.push_back(b->instances[i]);
        DrawMeshBatch(*b->mesh, b->flipped, run.data(), run.size());
    }
    glDisable(GL_CULL_FACE);
    EndPass(RenderPass::Opaque);

    // 3. Blob shadows on the ground.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (!shadows.empty() && On(RenderPass::Shadows)) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2.0f);
        glUseProgram(shadowProg);
        glUniformMatrix4fv(shViewProj, 1, GL_FALSE, &viewProj[0][0]);
        glUniform3fv(shCam, 1, &camPos[0]);
        glUniform3fv(shForward, 1, &camFwd[0]);
        glUniform3fv(shFog, 1, &fog[0]);
        glUniform3fv(shColor, 1, &sceneTint.offset[0]); // black, tinted
        EnsureBuffer(shadowVbo, shadows.size() * sizeof(Vec4), shadowCapacity);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(shadows.size() * sizeof(Vec4)), shadows.data());
        glBindVertexArray(shadowVao);
        EnsureQuadIndices(shadows.size() / 4);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(shadows.size() / 4 * 6), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    EndPass(RenderPass::Shadows);

    // 4. Transparent, back to front; runs of one mesh kind share a draw.
    if (!transparent.empty() && On(RenderPass::Transparent)) {
        std::sort(transparent.begin(), transparent.end(),
                  [](const TransparentItem& a, const TransparentItem& b) { return a.depth > b.depth; });
        glUseProgram(meshProg);
        glEnable(GL_CULL_FACE);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        size_t i = 0;
        while (i < transparent.size()) {
            size_t j = i;
            run.clear();
            while (j < transparent.size() && transparent[j].key == transparent[i].key)
                run.push_back(transparent[j++].inst);
            uint32_t id = static_cast<uint32_t>(transparent[i].key >> 1);
            DrawMeshBatch(meshes[id], (transparent[i].key & 1u) != 0, run.data(), run.size());
            i = j;
        }
        // The billboards below face the camera either way round: culling must not eat half of them.
        glDisable(GL_CULL_FACE);
    }

    EndPass(RenderPass::Transparent);

    DrawParticlePass(cam, viewProj, proj, camPos, camFwd, lit);
    EndPass(RenderPass::Particles);

    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

void Renderer::Impl::CountOpaqueFragments(const Mat4& viewProj, Vec3 camPos, Vec3 camFwd, const Lighting& lit) {
    const int drawCalls = stats.drawCalls, triangles = stats.meshTriangles;
    // Into a cleared colour buffer, added up: green a 255th for every fragment rasterised (no depth
    // test), then red for every one past the depth test as the pass draws them.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    SetLighting(meshCountProg, muCount, viewProj, camPos, camFwd, lit);
    for (int pass = 0; pass < 2; ++pass) {
        glDepthFunc(pass == 0 ? GL_ALWAYS : GL_LEQUAL);
        glDepthMask(pass == 0 ? GL_FALSE : GL_TRUE);
        glUniform4f(meshCountValue, pass == 0 ? 0.0f : 1.0f / 255.0f, pass == 0 ? 1.0f / 255.0f : 0.0f, 0.0f, 0.0f);
        for (Bucket* b : activeBuckets) {
            run.clear();
            for (const auto& [d, i] : b->order) run.push_back(b->instances[i]);
            DrawMeshBatch(*b->mesh, b->flipped, run.data(), run.size());
            if (pass == 0)
                stats.trianglesByMesh.emplace_back(b->mesh->keep->name(),
                                                   b->mesh->count / 3 * static_cast<int>(run.size()));
        }
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 0; i < pixels.size(); i += 4) {
        stats.opaqueShaded += pixels[i];
        stats.opaqueRasterised += pixels[i + 1];
        stats.opaqueCovered += pixels[i] > 0;
    }
    // The counted draws are not the frame's.
    stats.drawCalls = drawCalls, stats.meshTriangles = triangles;
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}

Renderer::Impl::Shows Renderer::Impl::ShowsOnScreen(Vec2 lo, Vec2 hi) const {
    if (!leaveOutUnseen) return Shows::Yes;
    if (hi.x < 0.0f || hi.y < 0.0f || lo.x > static_cast<float>(width) || lo.y > static_cast<float>(height))
        return Shows::OffScreen;
    // A pixel's centre half a pixel in from the hole's edge is inside the panels' depth.
    constexpr float kMargin = 1.0f;
    if (lo.x >= sceneHole.lo.x + kMargin && lo.y >= sceneHole.lo.y + kMargin && hi.x <= sceneHole.hi.x - kMargin &&
        hi.y <= sceneHole.hi.y - kMargin)
        return Shows::BehindUi;
    return Shows::Yes;
}

bool Renderer::Impl::BoxOnScreen(const Mat4& clip, Vec3 lo, Vec3 hi, Vec2& rectLo, Vec2& rectHi) const {
    const Vec2 halfScreen(0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height));
    rectLo = Vec2(1e30f), rectHi = Vec2(-1e30f);
    for (int k = 0; k < 8; ++k) {
        const Vec4 q = clip * Vec4(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z, 1.0f);
        if (q.w <= 1e-6f || q.z < -q.w) return false;
        const Vec2 p = (Vec2(q) / q.w + 1.0f) * halfScreen;
        rectLo = glm::min(rectLo, p), rectHi = glm::max(rectHi, p);
    }
    return true;
}

void Renderer::Impl::AddOpaque(const GpuMesh* gm, uint64_t key, bool flipped, bool vertexFog, float farDepth,
                               const MeshInstance& inst) {
    Bucket& b = buckets[(key << 1) | (vertexFog ? 1u : 0u)];
    if (b.instances.empty()) {
        b.mesh      = gm;
        b.flipped   = flipped;
        b.vertexFog = vertexFog;
        b.order.clear();
        activeBuckets.push_back(&b);
    }
    b.order.push_back({farDepth, static_cast<uint32_t>(b.instances.size())});
    b.instances.push_back(inst);
}

void Renderer::Impl::SetLighting(GLuint prog, const Uniforms& u, const Mat4& viewProj, Vec3 camPos, Vec3 camForward,
                                 const Lighting& lit) {
    const RenderSettings& rs = RenderSettings::Current();
    glUseProgram(prog);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(u.toLight, 1, &lit.toLight[0]);
    glUniform3fv(u.lightColor, 1, &lit.lightColor[0]);
    glUniform3fv(u.skyAmbient, 1, &lit.skyAmbient[0]);
    glUniform3fv(u.groundAmbient, 1, &lit.groundAmbient[0]);
    glUniform3fv(u.camPos, 1, &camPos[0]);
    glUniform3fv(u.camForward, 1, &camForward[0]);
    const Vec3 fogColor = sceneTint.Apply(rs.fogColor);
    glUniform3fv(u.fogColor, 1, &fogColor[0]);
    glUniform3fv(u.fog, 1, &lit.fog[0]);
    glUniform4f(u.tint, sceneTint.offset.x, sceneTint.offset.y, sceneTint.offset.z, sceneTint.scale);
}

} // namespace rr
