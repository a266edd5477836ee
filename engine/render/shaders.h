#pragma once
// GLSL ES 3.00 sources of the renderer. Private to engine/render.
namespace rr::shaders {

// Lighting is per vertex: the art is low-poly with flat faces, so per-pixel lighting would look
// the same and cost far more on a software rasteriser. Fog goes by view depth, which is affine
// across a triangle: the vertex works out the fog factor before its clamp (affine in the depth
// too, so interpolating it is exact) and the pixel only clamps and mixes.
//
// On llvmpipe a pixel's cost grows with each value interpolated to it and each instruction of
// its shader, so the shaders here keep both to what the picture needs: what is the same over a
// whole quad (a particle's or an interface quad's colour) comes `flat`.
// Built a second time with FOG_PER_VERTEX for small things (their triangles span a sliver of
// the fog's range, where the fog is as good as linear): the fog is mixed into the vertex colour
// and the pixel does no more than write it.
inline constexpr const char* kFogPerVertex = "#define FOG_PER_VERTEX 1\n";

inline constexpr const char* kMeshVS = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_m0;
layout(location = 3) in vec4 a_m1;
layout(location = 4) in vec4 a_m2;
layout(location = 5) in vec4 a_m3;
layout(location = 6) in vec4 a_color;
layout(location = 7) in vec4 a_emissive;
uniform mat4 u_viewProj;
uniform vec3 u_toLight;
uniform vec3 u_lightColor;
uniform vec3 u_skyAmbient;
uniform vec3 u_groundAmbient;
uniform vec3 u_camPos;
uniform vec3 u_camForward;
uniform vec4 u_tint; // a shade over the whole scene, folded in: colour * w + xyz (SceneTint)
out vec4 v_color;
#ifdef FOG_PER_VERTEX
uniform vec3 u_fogColor;
uniform vec3 u_fog; // start, 1 / (end - start), on
#else
uniform vec3 u_fog; // start, 1 / (end - start), on
out float v_fog;    // the fog factor before its clamp
#endif
void main() {
    mat4 m = mat4(a_m0, a_m1, a_m2, a_m3);
    vec4 w = m * vec4(a_pos, 1.0);
    // Inverse-transpose for rotation and scale without shear: R S^-1 n = M (n / s^2).
    vec3 s2 = vec3(dot(a_m0.xyz, a_m0.xyz), dot(a_m1.xyz, a_m1.xyz), dot(a_m2.xyz, a_m2.xyz));
    vec3 n = normalize(mat3(m) * (a_normal / max(s2, vec3(1e-8))));
    float ndl = max(dot(n, u_toLight), 0.0);
    vec3 ambient = mix(u_groundAmbient, u_skyAmbient, n.y * 0.5 + 0.5);
    v_color = vec4(a_color.rgb * (ambient + u_lightColor * ndl) + a_emissive.rgb, a_color.a);
    // Before the fog, whose colour comes tinted too: the tint is affine, so it commutes with the mix.
    // A colour lit past white is held there first, as the colour buffer would hold it.
    if (u_tint.w != 1.0) v_color.rgb = min(v_color.rgb, vec3(1.0)) * u_tint.w + u_tint.xyz;
    float depth = dot(w.xyz - u_camPos, u_camForward);
#ifdef FOG_PER_VERTEX
    v_color.rgb = mix(v_color.rgb, u_fogColor, clamp((depth - u_fog.x) * u_fog.y, 0.0, 1.0) * u_fog.z);
#else
    v_fog = (depth - u_fog.x) * u_fog.y * u_fog.z;
#endif
    gl_Position = u_viewProj * w;
}
)";

inline constexpr const char* kMeshFS = R"(#version 300 es
precision mediump float;
in vec4 v_color;
out vec4 o_color;
#ifdef FOG_PER_VERTEX
void main() { o_color = v_color; }
#else
in highp float v_fog;
uniform vec3 u_fogColor;
void main() { o_color = vec4(mix(v_color.rgb, u_fogColor, clamp(v_fog, 0.0, 1.0)), v_color.a); }
#endif
)";

// For measuring (Renderer::SetCountFragments): each fragment adds u_count, a 255th of a channel.
inline constexpr const char* kMeshCountFS = R"(#version 300 es
precision mediump float;
in vec4 v_color;
uniform vec4 u_count;
out vec4 o_color;
void main() { o_color = u_count; }
)";

// The sky and the ground: bands over the screen whose vertex colours (and depths, for what is
// painted on the ground) the CPU works out from the view ray; drawn first, over the whole
// screen, its depth written and not tested.
inline constexpr const char* kSkyVS = R"(#version 300 es
layout(location = 0) in vec3 a_ndc;
layout(location = 1) in vec3 a_color;
out vec3 v_color;
void main() {
    v_color = a_color;
    gl_Position = vec4(a_ndc, 1.0);
}
)";

inline constexpr const char* kSkyFS = R"(#version 300 es
precision mediump float;
in vec3 v_color;
out vec4 o_color;
void main() { o_color = vec4(v_color, 1.0); }
)";

// The billboards (blob shadows, particles) come as four vertices each, indexed as two triangles;
// the corner is the vertex's place in its four. Not instanced: llvmpipe runs its whole vertex
// pipeline once per instance, which made a particle cost more than the pixels it covers.
#define RR_BILLBOARD_CORNER                                                                                            \
    "const vec2 kCorners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));\n"

inline constexpr const char* kShadowVS = R"(#version 300 es
)" RR_BILLBOARD_CORNER R"(
layout(location = 1) in vec4 a_shadow; // x, z, radius, opacity
uniform mat4 u_viewProj;
uniform vec3 u_camPos;
uniform vec3 u_camForward;
uniform vec3 u_fog;
out vec2 v_corner;
out float v_opacity;
void main() {
    vec2 a_corner = kCorners[gl_VertexID & 3];
    vec3 w = vec3(a_shadow.x + a_corner.x * a_shadow.z, 0.012, a_shadow.y + a_corner.y * a_shadow.z);
    float depth = dot(w - u_camPos, u_camForward);
    v_corner = a_corner;
    v_opacity = a_shadow.w * (1.0 - clamp((depth - u_fog.x) * u_fog.y, 0.0, 1.0) * u_fog.z);
    gl_Position = u_viewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kShadowFS = R"(#version 300 es
precision mediump float;
in vec2 v_corner;
in float v_opacity;
uniform vec3 u_shadowColor; // black, or what a shade over the scene makes of it (SceneTint)
out vec4 o_color;
void main() {
    float r2 = dot(v_corner, v_corner);
    o_color = vec4(u_shadowColor, v_opacity * clamp(1.15 - r2 * 1.15, 0.0, 1.0));
}
)";

// Built once per shape with PARTICLE_SHAPE 0 (soft round puff), 1 (hard square chip) or 2 (spark:
// a streak stretched along its velocity on screen).
// A billboard lies in a plane facing the camera, so it reaches the screen by an affine map: the
// vertex works out that map's inverse once (flat), and the pixel finds its place on the billboard
// from gl_FragCoord alone, the same place to the rounding as a corner interpolated to it (and no
// seam along the quad's diagonal). A round puff needs only its distance from the centre: on
// llvmpipe its pixels cost about half what they did with the corner interpolated (at the fire
// hose 34 ms of particles a frame instead of 63, side by side).
inline constexpr const char* kParticleVS = R"(#version 300 es
)" RR_BILLBOARD_CORNER R"(
layout(location = 1) in vec4 a_posSize;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_velRot; // velocity, rotation (degrees)
uniform mat4 u_viewProj;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_forward;
uniform vec2 u_halfViewport; // pixels
uniform float u_faded;       // an opacity that changes no pixel of the 8-bit colour (0: none)
flat out highp vec2 v_centre;   // window pixels
flat out highp vec4 v_toCorner; // rows of the map from pixels off the centre to the corner's frame
flat out vec4 v_color;
void main() {
    vec2 c = kCorners[gl_VertexID & 3];
    vec3 axisX, axisY;
    float extent = a_posSize.w * 0.5;
#if PARTICLE_SHAPE == 2
    vec3 v = a_velRot.xyz - dot(a_velRot.xyz, u_forward) * u_forward;
    float len = length(v);
    axisX = (len > 1e-4 ? v / len : u_right) * extent * (1.0 + min(len * 0.06, 3.0) * 2.0);
    axisY = cross(u_forward, axisX / max(length(axisX), 1e-8)) * extent;
#else
    float r = radians(a_velRot.w);
    float cs = cos(r), sn = sin(r);
    axisX = (u_right * cs + u_up * sn) * extent;
    axisY = (-u_right * sn + u_up * cs) * extent;
#endif
    vec4 centre = u_viewProj * vec4(a_posSize.xyz, 1.0);
    // The axes lie across the view, so they move only x and y in clip space, never w.
    vec4 clipX = u_viewProj * vec4(axisX, 0.0), clipY = u_viewProj * vec4(axisY, 0.0);
    vec2 toPixels = u_halfViewport / centre.w;
    vec2 sx = clipX.xy * toPixels, sy = clipY.xy * toPixels; // the axes on screen, pixels
    float det = sx.x * sy.y - sy.x * sx.y;
    // A billboard of no size covers no pixel; keep the map finite all the same.
    float inv = abs(det) > 1e-12 ? 1.0 / det : 0.0;
    v_centre = centre.xy * toPixels + u_halfViewport;
#if PARTICLE_SHAPE == 0
    // A round puff is the same turned any way: its opacity at d pixels off its centre is
    // alpha (1 - d² / r²)², which is (s - d² s / r²)² with s = √alpha, one product fewer a pixel.
    float s = sqrt(a_color.a);
    v_toCorner = vec4(s * abs(inv), s, 0.0, 0.0);
#else
    v_toCorner = vec4(sy.y, -sy.x, -sx.y, sx.x) * inv;
#endif
    v_color = a_color;
#if PARTICLE_SHAPE == 0
    // Its opacity falls off to nothing at its edge: where it is under u_faded the puff changes no
    // pixel, and its quad reaches no further (for a faint one, well inside its corners).
    c *= sqrt(max(1.0 - sqrt(u_faded / max(a_color.a, 1e-6)), 0.0));
#endif
    gl_Position = centre + clipX * c.x + clipY * c.y;
}
)";

inline constexpr const char* kParticleFS = R"(#version 300 es
precision mediump float;
flat in highp vec2 v_centre;
flat in highp vec4 v_toCorner;
flat in vec4 v_color;
out vec4 o_color;
void main() {
    highp vec2 d = gl_FragCoord.xy - v_centre;
#if PARTICLE_SHAPE == 0
    float t = max(v_toCorner.y - dot(d, d) * v_toCorner.x, 0.0);
    o_color = vec4(v_color.rgb, t * t);
#else
    vec2 c = vec2(dot(d, v_toCorner.xy), dot(d, v_toCorner.zw));
#if PARTICLE_SHAPE == 1
    vec2 e = abs(c);
    float a = 1.0 - smoothstep(0.8, 1.0, max(e.x, e.y));
#else
    float a = max(1.0 - dot(c, c), 0.0);
#endif
    o_color = vec4(v_color.rgb, v_color.a * a);
#endif
}
)";

inline constexpr const char* kUiVS = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
flat out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFS = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
flat in vec4 v_color;
uniform sampler2D u_tex; // the sprite atlas, or the glyph atlas (coverage in red)
uniform float u_glyph;    // 1 with the glyph atlas: white with the coverage for alpha
out vec4 o_color;
void main() {
    vec4 t = texture(u_tex, v_uv);
    o_color = mix(t, vec4(1.0, 1.0, 1.0, t.r), u_glyph) * v_color;
}
)";

// Plain quads (the one-coloured middle of a panel): the vertex colour, no texture fetch.
inline constexpr const char* kUiSolidFS = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
flat in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

} // namespace rr::shaders
