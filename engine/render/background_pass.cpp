// Pass 1: the sky gradient and the endless ground, drawn as one background grid whose rows are
// merged where their colours run straight on.
#include "engine/render/renderer_impl.h"

namespace rr {

void Renderer::Impl::DrawBackground(const Mat4& viewProj, Vec3 camPos, Vec3 camForward, const Lighting& lit) {
    const RenderSettings& rs    = RenderSettings::Current();
    const Mat4            inv   = glm::inverse(viewProj);
    const Vec3            below = rs.fog ? rs.fogColor : rs.skyHorizon * 0.85f;
    // The ground is flat and faces up: one lit colour (as the mesh shader works it out), fogged
    // by each point's view depth like the meshes on it.
    const Vec3  groundLit     = rs.groundColor * (lit.skyAmbient + lit.lightColor * std::max(lit.toLight.y, 0.0f));
    const float groundBelow   = camPos.y - rs.groundHeight; // the camera's height above it
    const bool  groundVisible = rs.groundPlane && groundBelow > 0.0f;
    for (int r = 0; r < kSkyRows; ++r)
        for (int c = 0; c < kSkyCols; ++c) {
            Vec2 ndc(-1.0f + 2.0f * static_cast<float>(c) / (kSkyCols - 1),
                     -1.0f + 2.0f * static_cast<float>(r) / (kSkyRows - 1));
            Vec4 far = inv * Vec4(ndc, 1.0f, 1.0f);
            Vec3 dir = glm::normalize(Vec3(far) / far.w - camPos);
            Vec3 col;
            if (dir.y >= 0.0f) {
                col = glm::mix(rs.skyHorizon, rs.skyTop, glm::smoothstep(0.0f, 0.55f, dir.y));
            } else if (groundVisible) {
                const float depth = glm::dot(dir * (groundBelow / -dir.y), camForward);
                const float f     = std::clamp((depth - lit.fog.x) * lit.fog.y, 0.0f, 1.0f) * lit.fog.z;
                col               = glm::mix(groundLit, rs.fogColor, f);
            } else {
                col = glm::mix(rs.skyHorizon, below, glm::smoothstep(0.0f, 0.3f, -dir.y));
            }
            sky[static_cast<size_t>(r * kSkyCols + c)] = {ndc, col};
        }
    const int rows = MergeSkyRows();
    glDepthMask(GL_FALSE);
    glUseProgram(skyProg);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(rows * kSkyCols * sizeof(SkyVertex)), sky.data());
    glDrawElements(GL_TRIANGLES, (rows - 1) * (kSkyCols - 1) * 6, GL_UNSIGNED_SHORT, nullptr);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
}

int Renderer::Impl::MergeSkyRows() {
    // Where the colour runs straight from one row to a later one (a plain sky high up, the ground
    // before the fog or beyond it), the rows between add nothing but triangle edges: keep a row
    // only where leaving it out would change a colour by more than a step of 8-bit colour.
    constexpr float kTolerance = 0.75f / 255.0f;
    auto            at = [&](int r, int c) -> const SkyVertex& { return sky[static_cast<size_t>(r * kSkyCols + c)]; };
    auto            straight = [&](int a, int b) {
        for (int k = a + 1; k < b; ++k)
            for (int c = 0; c < kSkyCols; ++c) {
                const float t    = (at(k, c).ndc.y - at(a, c).ndc.y) / (at(b, c).ndc.y - at(a, c).ndc.y);
                const Vec3  line = glm::mix(at(a, c).color, at(b, c).color, t);
                const Vec3  d    = glm::abs(line - at(k, c).color);
                if (std::max({d.r, d.g, d.b}) > kTolerance) return false;
            }
        return true;
    };
    int kept = 1; // row 0 stays where it is
    for (int a = 0; a < kSkyRows - 1;) {
        int b = a + 1;
        while (b + 1 < kSkyRows && straight(a, b + 1)) ++b;
        for (int c = 0; c < kSkyCols; ++c) sky[static_cast<size_t>(kept * kSkyCols + c)] = at(b, c);
        ++kept;
        a = b;
    }
    return kept;
}

} // namespace rr
