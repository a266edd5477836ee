// The window mode's renderer. Each frame (Render hook):
//   1. the sky gradient and the endless ground (or the camera's background colour); 2. the opaque
//   renderers in view, one instanced draw per mesh kind, nearest first; 3. blob shadows on the
//   ground; 4. transparent renderers back to front; 5. particles (alpha-blended, then additive);
//   6. the interface draw list.
// The GUI labels follow at the end of the GUI pass (EndGUI), before ImGui's windows.
//
// Measured on llvmpipe (the software rasteriser CI and the benchmark run on), which decides most
// choices here: a pass costs by the pixels it touches whatever its shader does, tiles cut by many
// triangle edges cost more than whole ones, and a texture fetch about doubles a pixel's cost.
//
// The view is left-handed: Camera::viewMatrix mirrors x, which turns counter-clockwise model
// triangles clockwise on screen, so the front face is GL_CW (objects with a mirroring scale of
// their own flip it back and are batched apart).
#include "engine/render/renderer.h"

#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/gl_common.h"
#include "engine/render/gui.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/shaders.h"
#include "engine/render/text.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_system.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace rr {
namespace {

Renderer* g_renderer = nullptr;

struct MeshInstance {
    Mat4 model;
    Vec4 color;
    Vec4 emissive;
};
static_assert(sizeof(MeshInstance) == 96);

struct ParticleInstance {
    Vec4  posSize;
    Vec4  color;
    Vec4  velRot;
    float shape;
};

struct UiVertex {
    Vec2     pos;
    Vec2     uv;
    uint32_t color; // RGBA8
    float    mode;  // 0 atlas, 1 glyphs: which texture its draw binds; 2 solid: no texture at all
};

struct GpuMesh {
    GLuint  vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    MeshPtr keep;
};

struct Bucket {
    const GpuMesh*            mesh = nullptr;
    bool                      flipped = false;
    bool                      vertexFog = false; // small things: fog worked out per vertex
    std::vector<MeshInstance> instances;
    std::vector<std::pair<float, uint32_t>> order; // far depth, index into instances
    float                     farDepth = 0.0f;     // the median of its instances' far depths
};

struct TransparentItem {
    float        depth;
    uint64_t     key;
    MeshInstance inst;
};

struct AtlasEntry {
    Vec2 uv0{0.0f}, uv1{0.0f}; // top-left, bottom-right
    Vec2 size{0.0f};
    int  border = 0;
    // The middle (inside the border; all of it without one) is one colour: it is drawn as a
    // plain quad of that colour, with no texture fetch (half the cost of a sprite pixel).
    bool solidMiddle = false;
    Vec4 middle{1.0f};
};

constexpr float kModeSprite = 0.0f, kModeGlyph = 1.0f, kModeSolid = 2.0f;

uint32_t PackColor(Vec4 c) {
    c = glm::clamp(c, Vec4(0.0f), Vec4(1.0f));
    auto b = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

} // namespace

// ---- FrameImage -----------------------------------------------------------------------------------------
Vec4 FrameImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Vec4(0.0f);
    const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

bool FrameImage::SavePng(const std::string& path, std::string& error) const {
    if (width <= 0 || height <= 0) return error = "empty image", false;
    // The frame is shown opaque whatever its alpha channel holds.
    std::vector<uint8_t> opaque = rgba;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    if (!stbi_write_png(path.c_str(), width, height, 4, opaque.data(), width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

const std::vector<std::string>& FontSearchPaths(bool bold) {
    static const std::vector<std::string> b = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                               "/usr/local/share/fonts/DejaVuSans-Bold.ttf"};
    static const std::vector<std::string> r = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                               "/usr/local/share/fonts/DejaVuSans.ttf"};
    return bold ? b : r;
}

// ---- Renderer state -----------------------------------------------------------------------------------
struct Renderer::Impl {
    int width = 1, height = 1;
    GLuint uiSolidProg = 0, meshProg = 0, meshVertexFogProg = 0, skyProg = 0, shadowProg = 0, particleProg = 0, uiProg = 0;
    GLuint instanceVbo = 0, quadVbo = 0, shadowVao = 0, shadowVbo = 0, particleVao = 0, particleVbo = 0;
    GLuint skyVao = 0, uiVao = 0, uiVbo = 0;
    GLuint atlasTex = 0, glyphTex = 0;
    size_t instanceCapacity = 0, shadowCapacity = 0, particleCapacity = 0, uiCapacity = 0;

    std::unordered_map<uint32_t, GpuMesh>  meshes;
    std::unordered_map<uint64_t, Bucket>   buckets;
    std::vector<Bucket*>                   activeBuckets;
    std::vector<TransparentItem>           transparent;
    std::vector<MeshInstance>              run; // one run of transparent instances of one mesh
    std::vector<Vec4>                      shadows;
    std::vector<ParticleInstance>          particlesAlpha, particlesAdd;
    std::vector<std::pair<float, ParticleEmitter*>> emitterOrder;
    std::vector<UiVertex>                  ui;
    std::vector<GlyphQuad>                 glyphs;
    std::unordered_map<std::string, AtlasEntry> atlas;
    AtlasEntry                             white;
    TextEngine                             text;
    const UiDrawList*                      uiOverride = nullptr;
    RenderStats                            stats;

    struct Uniforms {
        GLint viewProj, toLight, lightColor, skyAmbient, groundAmbient, camPos, camForward, fogColor, fog;
    } mu{}, muVertexFog{};
    GLint shViewProj = -1, shCam = -1, shForward = -1, shFog = -1;
    GLuint skyVbo = 0, skyIbo = 0;
    // Rows are dense enough for the ground's fog, which changes fastest toward the horizon; the
    // colour hardly changes along a row. Few, wide cells: llvmpipe fills whole tiles of a big
    // triangle far faster than tiles cut by many edges (a 9 × 65 grid cost half as much again).
    static constexpr int kSkyCols = 3, kSkyRows = 33;
    struct SkyVertex {
        Vec2 ndc;
        Vec3 color;
    };
    std::vector<SkyVertex> sky;
    // What the lit passes share: the light, the ambient and the fog.
    struct Lighting {
        Vec3 toLight, lightColor, skyAmbient, groundAmbient, fog;
    };
    void DrawBackground(const Mat4& viewProj, Vec3 camPos, Vec3 camForward, const Lighting& lit);
    // Packs the rows of the sky grid that are needed to the front of `sky`; returns how many.
    int  MergeSkyRows();
    void SetLighting(GLuint prog, const Uniforms& u, const Mat4& viewProj, Vec3 camPos, Vec3 camForward, const Lighting& lit);

    bool                                  passTiming = false;
    std::chrono::steady_clock::time_point passStart;
    void BeginPasses();
    void EndPass(RenderPass pass);
    GLint paViewProj = -1, paRight = -1, paUp = -1, paForward = -1;
    GLint uiScreen = -1, uiSolidScreen = -1;

    bool Init(std::string& error);
    bool BuildAtlas(std::string& error);
    const GpuMesh* Upload(const MeshPtr& mesh);
    void EnsureBuffer(GLuint buffer, size_t bytes, size_t& capacity);
    void DrawScene(Camera* cam);
    void DrawMeshBatch(const GpuMesh& gm, bool flipped, const MeshInstance* inst, size_t count);
    void DrawParticles(const std::vector<ParticleInstance>& list, bool additive, const Mat4& viewProj, Camera* cam);
    void AppendUi(const UiDrawCmd& cmd);
    void AppendSprite(const UiDrawCmd& cmd);
    void AppendText(const UiDrawCmd& cmd);
    void EmitQuad(Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, uint32_t color, float mode, const UiDrawCmd& cmd);
    void FlushUi();
    const AtlasEntry& Sprite(const std::string& name);
};

namespace {
// A shader source with a #define after its #version line.
std::string WithDefine(const char* source, const char* define) {
    std::string s(source);
    s.insert(s.find('\n') + 1, define);
    return s;
}
} // namespace

bool Renderer::Impl::Init(std::string& error) {
    if (!text.LoadFonts(FontSearchPaths(true), FontSearchPaths(false), error)) return false;
    const std::string vfVS = WithDefine(shaders::kMeshVS, shaders::kFogPerVertex);
    const std::string vfFS = WithDefine(shaders::kMeshFS, shaders::kFogPerVertex);
    struct P {
        GLuint&     out;
        const char *vs, *fs, *name;
    } progs[] = {{meshProg, shaders::kMeshVS, shaders::kMeshFS, "mesh"},
                 {meshVertexFogProg, vfVS.c_str(), vfFS.c_str(), "mesh (fog per vertex)"},
                 {skyProg, shaders::kSkyVS, shaders::kSkyFS, "sky"},
                 {shadowProg, shaders::kShadowVS, shaders::kShadowFS, "shadow"},
                 {particleProg, shaders::kParticleVS, shaders::kParticleFS, "particle"},
                 {uiProg, shaders::kUiVS, shaders::kUiFS, "interface"},
                 {uiSolidProg, shaders::kUiVS, shaders::kUiSolidFS, "interface (plain)"}};
    for (auto& p : progs) {
        std::string e;
        if (!(p.out = gl::Program(p.vs, p.fs, e))) {
            error = std::string("renderer: ") + p.name + " shader: " + e;
            return false;
        }
    }
    for (auto [prog, u] : {std::pair{meshProg, &mu}, std::pair{meshVertexFogProg, &muVertexFog}}) {
        u->viewProj      = glGetUniformLocation(prog, "u_viewProj");
        u->toLight       = glGetUniformLocation(prog, "u_toLight");
        u->lightColor    = glGetUniformLocation(prog, "u_lightColor");
        u->skyAmbient    = glGetUniformLocation(prog, "u_skyAmbient");
        u->groundAmbient = glGetUniformLocation(prog, "u_groundAmbient");
        u->camPos        = glGetUniformLocation(prog, "u_camPos");
        u->camForward    = glGetUniformLocation(prog, "u_camForward");
        u->fogColor      = glGetUniformLocation(prog, "u_fogColor");
        u->fog           = glGetUniformLocation(prog, "u_fog");
    }
    shViewProj       = glGetUniformLocation(shadowProg, "u_viewProj");
    shCam            = glGetUniformLocation(shadowProg, "u_camPos");
    shForward        = glGetUniformLocation(shadowProg, "u_camForward");
    shFog            = glGetUniformLocation(shadowProg, "u_fog");
    paViewProj       = glGetUniformLocation(particleProg, "u_viewProj");
    paRight          = glGetUniformLocation(particleProg, "u_right");
    paUp             = glGetUniformLocation(particleProg, "u_up");
    paForward        = glGetUniformLocation(particleProg, "u_forward");
    uiScreen         = glGetUniformLocation(uiProg, "u_screen");
    uiSolidScreen    = glGetUniformLocation(uiSolidProg, "u_screen");
    glUseProgram(uiProg);
    glUniform1i(glGetUniformLocation(uiProg, "u_tex"), 0);

    glGenBuffers(1, &instanceVbo);

    // The sky grid: kSkyCols × kSkyRows vertices, colours rewritten every frame.
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &skyVbo);
    glGenBuffers(1, &skyIbo);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferData(GL_ARRAY_BUFFER, kSkyCols * kSkyRows * sizeof(SkyVertex), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SkyVertex), reinterpret_cast<void*>(offsetof(SkyVertex, ndc)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SkyVertex), reinterpret_cast<void*>(offsetof(SkyVertex, color)));
    std::vector<uint16_t> skyIndices;
    for (int r = 0; r + 1 < kSkyRows; ++r)
        for (int c = 0; c + 1 < kSkyCols; ++c) {
            auto at = [](int rr, int cc) { return static_cast<uint16_t>(rr * kSkyCols + cc); };
            skyIndices.insert(skyIndices.end(), {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r + 1, c)});
        }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(skyIndices.size() * sizeof(uint16_t)), skyIndices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    sky.resize(kSkyCols * kSkyRows);

    // A unit quad's corners for the shadow and particle billboards.
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);

    glGenVertexArrays(1, &shadowVao);
    glGenBuffers(1, &shadowVbo);
    glBindVertexArray(shadowVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vec4), nullptr);
    glVertexAttribDivisor(1, 1);

    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    const GLsizei ps = sizeof(ParticleInstance);
    for (GLuint a = 1; a <= 4; ++a) glEnableVertexAttribArray(a), glVertexAttribDivisor(a, 1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, posSize)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, color)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, velRot)));
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, shape)));

    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const GLsizei us = sizeof(UiVertex);
    for (GLuint a = 0; a <= 2; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(offsetof(UiVertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, us, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);

    glGenTextures(1, &glyphTex);
    glBindTexture(GL_TEXTURE_2D, glyphTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, TextEngine::kAtlasSize, TextEngine::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 text.atlas().data());
    text.ClearDirty();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampled as white with the coverage for alpha, so glyphs and sprites share one shader
    // that fetches one texel per pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);

    if (!BuildAtlas(error)) return false;
    std::string e = gl::ErrorText();
    if (!e.empty()) {
        error = "renderer: GL error while starting: " + e;
        return false;
    }
    return true;
}

// Packs the generated sprites into one texture, shelf by shelf, each with a 2-pixel apron of its
// own edge pixels so bilinear sampling never bleeds a neighbour in.
bool Renderer::Impl::BuildAtlas(std::string& error) {
    constexpr int kSize = 1024, kPad = 2;
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4, 0);
    int x = 0, y = 0, shelf = 0;
    for (const std::string& name : SpriteArtNames()) {
        SpriteArt art = GenerateSpriteArt(name);
        int       w = art.width + 2 * kPad, h = art.height + 2 * kPad;
        if (x + w > kSize) x = 0, y += shelf, shelf = 0;
        if (y + h > kSize) return error = "renderer: sprite atlas too small", false;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                int sx = std::clamp(xx - kPad, 0, art.width - 1), sy = std::clamp(yy - kPad, 0, art.height - 1);
                std::memcpy(&pixels[(static_cast<size_t>(y + yy) * kSize + static_cast<size_t>(x + xx)) * 4],
                            &art.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(art.width) + static_cast<size_t>(sx)) * 4], 4);
            }
        AtlasEntry e;
        const float inv = 1.0f / kSize;
        e.uv0    = Vec2(static_cast<float>(x + kPad) * inv, static_cast<float>(y + kPad) * inv);
        e.uv1    = Vec2(static_cast<float>(x + kPad + art.width) * inv, static_cast<float>(y + kPad + art.height) * inv);
        e.size   = Vec2(static_cast<float>(art.width), static_cast<float>(art.height));
        e.border = art.border;
        {
            // Is the middle one colour?
            const int b = art.border, x0 = b, y0 = b, x1 = art.width - b, y1 = art.height - b;
            const uint8_t* first = &art.rgba[(static_cast<size_t>(y0) * static_cast<size_t>(art.width) + static_cast<size_t>(x0)) * 4];
            bool           same  = x1 > x0 && y1 > y0;
            for (int yy = y0; same && yy < y1; ++yy)
                for (int xx = x0; same && xx < x1; ++xx)
                    same = std::memcmp(&art.rgba[(static_cast<size_t>(yy) * static_cast<size_t>(art.width) + static_cast<size_t>(xx)) * 4],
                                       first, 4) == 0;
            e.solidMiddle = same;
            if (same) e.middle = Vec4(first[0], first[1], first[2], first[3]) / 255.0f;
        }
        if (name == "white") {
            // Sample the middle only: a plain quad must be exactly its colour.
            Vec2 c = (e.uv0 + e.uv1) * 0.5f;
            e.uv0 = e.uv1 = c;
        }
        atlas[name] = e;
        x += w;
        shelf = std::max(shelf, h);
    }
    white = atlas["white"];
    glGenTextures(1, &atlasTex);
    glBindTexture(GL_TEXTURE_2D, atlasTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

const AtlasEntry& Renderer::Impl::Sprite(const std::string& name) {
    if (name.empty()) return white;
    auto it = atlas.find(name);
    if (it != atlas.end()) return it->second;
    LogWarning("renderer: no sprite named \"" + name + "\"; drawing a plain quad");
    return atlas[name] = white;
}

const GpuMesh* Renderer::Impl::Upload(const MeshPtr& mesh) {
    auto it = meshes.find(mesh->id());
    if (it != meshes.end()) return &it->second;
    GpuMesh g;
    g.keep  = mesh;
    g.count = static_cast<GLsizei>(mesh->indices().size());
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices().size() * sizeof(MeshVertex)),
                 mesh->vertices().data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices().size() * sizeof(uint32_t)),
                 mesh->indices().data(), GL_STATIC_DRAW);
    // Per-instance attributes come from the shared instance buffer, pointed at per draw.
    for (GLuint a = 2; a <= 7; ++a) glEnableVertexAttribArray(a), glVertexAttribDivisor(a, 1);
    glBindVertexArray(0);
    return &(meshes[mesh->id()] = std::move(g));
}

void Renderer::Impl::EnsureBuffer(GLuint buffer, size_t bytes, size_t& capacity) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
}

void Renderer::Impl::DrawMeshBatch(const GpuMesh& gm, bool flipped, const MeshInstance* inst, size_t count) {
    if (count == 0 || gm.count == 0) return;
    glFrontFace(flipped ? GL_CCW : GL_CW);
    EnsureBuffer(instanceVbo, count * sizeof(MeshInstance), instanceCapacity);
    // Orphan-and-write: the driver may still read last frame's contents.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(MeshInstance)), inst);
    glBindVertexArray(gm.vao);
    const GLsizei st = sizeof(MeshInstance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(MeshInstance, model) + c * sizeof(Vec4)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(MeshInstance, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, st, reinterpret_cast<void*>(offsetof(MeshInstance, emissive)));
    glDrawElementsInstanced(GL_TRIANGLES, gm.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
    ++stats.drawCalls;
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
    const float     fogRange       = std::max(0.001f, rs.fogEnd - rs.fogStart);

    // The view's six planes (inside: dot(n, p) + d >= 0), to leave out what it cannot see.
    Vec4 planes[6];
    for (int i = 0; i < 3; ++i) {
        const Vec4 row(viewProj[0][i], viewProj[1][i], viewProj[2][i], viewProj[3][i]);
        const Vec4 w(viewProj[0][3], viewProj[1][3], viewProj[2][3], viewProj[3][3]);
        planes[2 * i]     = w + row;
        planes[2 * i + 1] = w - row;
    }
    for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
    auto outOfView = [&](Vec3 centre, float radius) {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return true;
        return false;
    };

    // Gather renderers into batches.
    for (Bucket* b : activeBuckets) b->instances.clear();
    activeBuckets.clear();
    transparent.clear();
    shadows.clear();
    for (MeshRenderer* r : MeshRenderer::All()) {
        if (!r->mesh || !r->gameObject() || !r->isActiveAndEnabled()) continue;
        const GpuMesh* gm = Upload(r->mesh);
        const Transform* t = r->transform();
        MeshInstance inst{t->localToWorldMatrix(), r->color, Vec4(r->emissive, 0.0f)};
        const bool flipped = glm::determinant(glm::mat3(inst.model)) < 0.0f;
        const uint64_t key = (static_cast<uint64_t>(r->mesh->id()) << 1) | (flipped ? 1u : 0u);
        const Vec3 centre = Vec3(inst.model * Vec4((r->mesh->boundsMin() + r->mesh->boundsMax()) * 0.5f, 1.0f));
        const float depth = glm::dot(centre - camPos, camFwd);
        const float radius = 0.5f * glm::length((r->mesh->boundsMax() - r->mesh->boundsMin()) * t->lossyScale());
        // Its blob shadow may still be in view.
        if (r->castShadow) {
            Vec3  pos = Vec3(inst.model[3]);
            float shadowRadius = r->shadowRadius;
            if (shadowRadius <= 0.0f) {
                Vec3 ext     = (r->mesh->boundsMax() - r->mesh->boundsMin()) * t->lossyScale();
                shadowRadius = 0.5f * std::max(std::fabs(ext.x), std::fabs(ext.z)) * 1.1f;
            }
            float fade = rs.shadowFadeHeight > 0.0f ? std::clamp(1.0f - std::max(0.0f, pos.y) / rs.shadowFadeHeight, 0.0f, 1.0f) : 1.0f;
            if (fade > 0.0f && shadowRadius > 0.0f) shadows.push_back(Vec4(pos.x, pos.z, shadowRadius, rs.shadowOpacity * fade));
        }
        if (outOfView(centre, radius)) {
            ++stats.culled;
            continue;
        }
        if (r->transparent) {
            transparent.push_back({depth, key, inst});
        } else {
            inst.color.a = 1.0f;
            const bool  vertexFog = 2.0f * radius < kVertexFogSpan * fogRange;
            Bucket&     b         = buckets[(key << 1) | (vertexFog ? 1u : 0u)];
            if (b.instances.empty()) {
                b.mesh      = gm;
                b.flipped   = flipped;
                b.vertexFog = vertexFog;
                b.order.clear();
                activeBuckets.push_back(&b);
            }
            // Opaque things go nearest first so the depth test turns away what they hide; by
            // the far side of their bounds, so that the ground, reaching from under the camera
            // to the horizon, comes after what stands on it.
            b.order.push_back({depth + radius, static_cast<uint32_t>(b.instances.size())});
            b.instances.push_back(inst);
        }
        ++stats.meshInstances;
    }

    // Lit passes share one set of uniforms.
    Light* light    = Light::main();
    Vec3   lightDir = light ? light->direction() : glm::normalize(rs.lightDirection);
    Vec3   lightCol = light ? light->color * light->intensity : rs.lightColor * rs.lightIntensity;
    const Lighting lit{-lightDir, lightCol, (rs.skyTop + rs.skyHorizon) * 0.5f * rs.ambientIntensity,
                       rs.groundAmbient * rs.ambientIntensity, Vec3(rs.fogStart, 1.0f / fogRange, rs.fog ? 1.0f : 0.0f)};
    const Vec3     fog = lit.fog;
    SetLighting(meshProg, mu, viewProj, camPos, camFwd, lit);
    SetLighting(meshVertexFogProg, muVertexFog, viewProj, camPos, camFwd, lit);

    // 1. The sky (and the endless ground) over the whole screen with no depth test: llvmpipe
    // shades such a pass far cheaper than a depth-tested one behind the scene, even though the
    // scene then covers most of it.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    if (rs.skyGradient) DrawBackground(viewProj, camPos, camFwd, lit);
    EndPass(RenderPass::Background);

    // 2. Opaque: each mesh kind is one instanced draw, so the order is front to back within a
    // kind, and between kinds by their median far depth.
    for (Bucket* b : activeBuckets) {
        std::sort(b->order.begin(), b->order.end());
        b->farDepth = b->order[b->order.size() / 2].first;
    }
    std::sort(activeBuckets.begin(), activeBuckets.end(), [](const Bucket* a, const Bucket* b) { return a->farDepth < b->farDepth; });
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (Bucket* b : activeBuckets) {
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
    if (!shadows.empty()) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2.0f);
        glUseProgram(shadowProg);
        glUniformMatrix4fv(shViewProj, 1, GL_FALSE, &viewProj[0][0]);
        glUniform3fv(shCam, 1, &camPos[0]);
        glUniform3fv(shForward, 1, &camFwd[0]);
        glUniform3fv(shFog, 1, &fog[0]);
        EnsureBuffer(shadowVbo, shadows.size() * sizeof(Vec4), shadowCapacity);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(shadows.size() * sizeof(Vec4)), shadows.data());
        glBindVertexArray(shadowVao);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(shadows.size()));
        ++stats.drawCalls;
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    EndPass(RenderPass::Shadows);

    // 4. Transparent, back to front; runs of one mesh kind share a draw.
    if (!transparent.empty()) {
        std::sort(transparent.begin(), transparent.end(),
                  [](const TransparentItem& a, const TransparentItem& b) { return a.depth > b.depth; });
        glUseProgram(meshProg);
        glEnable(GL_CULL_FACE);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        size_t i = 0;
        while (i < transparent.size()) {
            size_t j = i;
            run.clear();
            while (j < transparent.size() && transparent[j].key == transparent[i].key) run.push_back(transparent[j++].inst);
            uint32_t id = static_cast<uint32_t>(transparent[i].key >> 1);
            DrawMeshBatch(meshes[id], (transparent[i].key & 1u) != 0, run.data(), run.size());
            i = j;
        }
        // The billboards below face the camera either way round: culling must not eat half of them.
        glDisable(GL_CULL_FACE);
    }

    EndPass(RenderPass::Transparent);

    // 5. Particles, far emitters first.
    emitterOrder.clear();
    for (ParticleEmitter* e : ParticleEmitter::All()) {
        if (!e->gameObject() || e->particleCount() == 0 || !e->isActiveAndEnabled()) continue;
        emitterOrder.push_back({glm::dot(e->transform()->position() - camPos, camFwd), e});
    }
    std::sort(emitterOrder.begin(), emitterOrder.end(), [](auto& a, auto& b) { return a.first > b.first; });
    particlesAlpha.clear();
    particlesAdd.clear();
    for (auto& [d, e] : emitterOrder) {
        auto& list = e->blend == ParticleBlend::Additive ? particlesAdd : particlesAlpha;
        float shape = static_cast<float>(static_cast<int>(e->shape));
        for (const Particle& p : e->particles())
            list.push_back({Vec4(p.position, p.size), p.color, Vec4(p.velocity, p.rotation), shape});
    }
    stats.particles = static_cast<int>(particlesAlpha.size() + particlesAdd.size());
    DrawParticles(particlesAlpha, false, viewProj, cam);
    DrawParticles(particlesAdd, true, viewProj, cam);
    EndPass(RenderPass::Particles);

    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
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
    glUniform3fv(u.fogColor, 1, &rs.fogColor[0]);
    glUniform3fv(u.fog, 1, &lit.fog[0]);
}

void Renderer::Impl::DrawBackground(const Mat4& viewProj, Vec3 camPos, Vec3 camForward, const Lighting& lit) {
    const RenderSettings& rs    = RenderSettings::Current();
    const Mat4            inv   = glm::inverse(viewProj);
    const Vec3            below = rs.fog ? rs.fogColor : rs.skyHorizon * 0.85f;
    // The ground is flat and faces up: one lit colour (as the mesh shader works it out), fogged
    // by each point's view depth like the meshes on it.
    const Vec3  groundLit    = rs.groundColor * (lit.skyAmbient + lit.lightColor * std::max(lit.toLight.y, 0.0f));
    const float groundBelow  = camPos.y - rs.groundHeight; // the camera's height above it
    const bool  groundVisible = rs.groundPlane && groundBelow > 0.0f;
    for (int r = 0; r < kSkyRows; ++r)
        for (int c = 0; c < kSkyCols; ++c) {
            Vec2 ndc(-1.0f + 2.0f * static_cast<float>(c) / (kSkyCols - 1), -1.0f + 2.0f * static_cast<float>(r) / (kSkyRows - 1));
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
    auto at = [&](int r, int c) -> const SkyVertex& { return sky[static_cast<size_t>(r * kSkyCols + c)]; };
    auto straight = [&](int a, int b) {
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

void Renderer::Impl::DrawParticles(const std::vector<ParticleInstance>& list, bool additive, const Mat4& viewProj, Camera* cam) {
    if (list.empty()) return;
    glUseProgram(particleProg);
    glUniformMatrix4fv(paViewProj, 1, GL_FALSE, &viewProj[0][0]);
    Vec3 right = glm::normalize(cam->transform()->right()), up = glm::normalize(cam->transform()->up()),
         fwd = glm::normalize(cam->transform()->forward());
    glUniform3fv(paRight, 1, &right[0]);
    glUniform3fv(paUp, 1, &up[0]);
    glUniform3fv(paForward, 1, &fwd[0]);
    if (additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    EnsureBuffer(particleVbo, list.size() * sizeof(ParticleInstance), particleCapacity);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(list.size() * sizeof(ParticleInstance)), list.data());
    glBindVertexArray(particleVao);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(list.size()));
    ++stats.drawCalls;
}

// ---- Interface ----------------------------------------------------------------------------------------
namespace {
// Clips an axis-aligned quad (with its uv rect) to [lo, hi]; false when nothing is left.
bool ClipQuad(Vec2& p0, Vec2& p1, Vec2& uvTL, Vec2& uvBR, Vec2 lo, Vec2 hi) {
    Vec2 q0 = glm::max(p0, lo), q1 = glm::min(p1, hi);
    if (q0.x >= q1.x || q0.y >= q1.y) return false;
    Vec2 size = p1 - p0;
    auto lerpU = [&](float x) { return uvTL.x + (uvBR.x - uvTL.x) * (size.x > 0 ? (x - p0.x) / size.x : 0.0f); };
    // y up on screen, v down in the atlas: p0.y (bottom) has uvBR.y, p1.y (top) has uvTL.y.
    auto lerpV = [&](float y) { return uvBR.y + (uvTL.y - uvBR.y) * (size.y > 0 ? (y - p0.y) / size.y : 0.0f); };
    Vec2 nTL(lerpU(q0.x), lerpV(q1.y)), nBR(lerpU(q1.x), lerpV(q0.y));
    p0 = q0, p1 = q1, uvTL = nTL, uvBR = nBR;
    return true;
}
} // namespace

void Renderer::Impl::EmitQuad(Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, uint32_t color, float mode, const UiDrawCmd& cmd) {
    if (cmd.clip && cmd.rotation == 0.0f && !ClipQuad(p0, p1, uvTL, uvBR, cmd.clipMin, cmd.clipMax)) return;
    Vec2 v[4]  = {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
    Vec2 uv[4] = {{uvTL.x, uvBR.y}, {uvBR.x, uvBR.y}, {uvBR.x, uvTL.y}, {uvTL.x, uvTL.y}};
    if (cmd.rotation != 0.0f) {
        Vec2  pivot = cmd.min + (cmd.max - cmd.min) * cmd.pivot;
        float a = glm::radians(cmd.rotation), c = std::cos(a), s = std::sin(a);
        for (Vec2& p : v) {
            Vec2 d = p - pivot;
            p      = pivot + Vec2(d.x * c - d.y * s, d.x * s + d.y * c);
        }
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) ui.push_back({v[k], uv[k], color, mode});
    ++stats.uiQuads;
}

void Renderer::Impl::AppendSprite(const UiDrawCmd& cmd) {
    const AtlasEntry& e = Sprite(cmd.sprite);
    const uint32_t    color = PackColor(cmd.color);
    Vec2              lo = cmd.min, hi = cmd.max;
    if (hi.x <= lo.x || hi.y <= lo.y || cmd.color.a <= 0.0f) return;
    float amount = std::clamp(cmd.fillAmount, 0.0f, 1.0f);
    if (cmd.fill != FillMethod::None && amount <= 0.0f) return;

    if (cmd.fill == FillMethod::Radial360 && amount < 1.0f) {
        // A fan around the centre from the top (or the bottom with fillOrigin), clockwise.
        Vec2  c = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        float start = cmd.fillOrigin ? -1.5707963f : 1.5707963f;
        float sweep = amount * 6.2831853f;
        auto  edge  = [&](float a) {
            Vec2  d(std::cos(a), std::sin(a));
            float t = 1.0f / std::max(std::fabs(d.x) / half.x, std::fabs(d.y) / half.y);
            return c + d * t;
        };
        float angles[8];
        int   n = 0;
        angles[n++] = 0.0f;
        // Corners inside the sweep, in sweep order.
        float cornerOffsets[4];
        int   nc = 0;
        for (Vec2 k : {Vec2(1, 1), Vec2(1, -1), Vec2(-1, -1), Vec2(-1, 1)}) {
            float a   = std::atan2(k.y * half.y, k.x * half.x);
            float off = std::fmod(start - a + 4.0f * 3.14159265f, 6.2831853f);
            if (off > 0.0f && off < sweep) cornerOffsets[nc++] = off;
        }
        for (int a = 1; a < nc; ++a) // at most four: insertion sort
            for (int b = a; b > 0 && cornerOffsets[b - 1] > cornerOffsets[b]; --b) std::swap(cornerOffsets[b - 1], cornerOffsets[b]);
        for (int k = 0; k < nc; ++k) angles[n++] = cornerOffsets[k];
        angles[n++] = sweep;
        auto uvAt = [&](Vec2 p) {
            Vec2 t = (p - lo) / (hi - lo);
            return Vec2(e.uv0.x + (e.uv1.x - e.uv0.x) * t.x, e.uv1.y + (e.uv0.y - e.uv1.y) * t.y);
        };
        Vec2  pivot = lo + (hi - lo) * cmd.pivot;
        float ra = glm::radians(cmd.rotation), rc = std::cos(ra), rsn = std::sin(ra);
        auto  rot = [&](Vec2 p) {
            if (cmd.rotation == 0.0f) return p;
            Vec2 d = p - pivot;
            return pivot + Vec2(d.x * rc - d.y * rsn, d.x * rsn + d.y * rc);
        };
        for (int k = 0; k + 1 < n; ++k) {
            Vec2 a = edge(start - angles[k]), b = edge(start - angles[k + 1]);
            ui.push_back({rot(c), uvAt(c), color, kModeSprite});
            ui.push_back({rot(a), uvAt(a), color, kModeSprite});
            ui.push_back({rot(b), uvAt(b), color, kModeSprite});
        }
        ++stats.uiQuads;
        return;
    }

    // Horizontal and vertical fills clip the sprite to the filled part.
    Vec2 fillLo = lo, fillHi = hi;
    if (cmd.fill == FillMethod::Horizontal && amount < 1.0f) {
        float w = (hi.x - lo.x) * amount;
        if (cmd.fillOrigin) fillLo.x = hi.x - w;
        else fillHi.x = lo.x + w;
    } else if (cmd.fill == FillMethod::Vertical && amount < 1.0f) {
        float h = (hi.y - lo.y) * amount;
        if (cmd.fillOrigin) fillLo.y = hi.y - h;
        else fillHi.y = lo.y + h;
    }

    const uint32_t middleColor = e.solidMiddle ? PackColor(cmd.color * e.middle) : color;
    auto piece = [&](Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, bool middle) {
        if (!ClipQuad(p0, p1, uvTL, uvBR, fillLo, fillHi)) return;
        if (middle && e.solidMiddle) EmitQuad(p0, p1, uvTL, uvBR, middleColor, kModeSolid, cmd);
        else EmitQuad(p0, p1, uvTL, uvBR, color, kModeSprite, cmd);
    };
    if (e.border <= 0) {
        piece(lo, hi, e.uv0, e.uv1, true);
        return;
    }
    // Nine-slice: corners keep their shape; the border scales with the screen like the canvas.
    Vec2  size  = hi - lo;
    float scale = std::max(0.25f, static_cast<float>(width) / 1080.0f);
    float b     = std::min({static_cast<float>(e.border) * scale, size.x * 0.5f, size.y * 0.5f});
    Vec2  ub    = Vec2(static_cast<float>(e.border)) / e.size * (e.uv1 - e.uv0);
    float xs[4] = {lo.x, lo.x + b, hi.x - b, hi.x};
    float ys[4] = {hi.y, hi.y - b, lo.y + b, lo.y}; // top to bottom, matching v
    float us[4] = {e.uv0.x, e.uv0.x + ub.x, e.uv1.x - ub.x, e.uv1.x};
    float vs[4] = {e.uv0.y, e.uv0.y + ub.y, e.uv1.y - ub.y, e.uv1.y};
    // The middle first: its pieces do not overlap, and a plain middle then makes one run and the
    // eight border pieces another.
    for (int k = 0; k < 9; ++k) {
        const int cell = (k + 4) % 9, r = cell / 3, c = cell % 3;
        if (xs[c + 1] <= xs[c] || ys[r] <= ys[r + 1]) continue;
        piece(Vec2(xs[c], ys[r + 1]), Vec2(xs[c + 1], ys[r]), Vec2(us[c], vs[r]), Vec2(us[c + 1], vs[r + 1]), cell == 4);
    }
}

void Renderer::Impl::AppendText(const UiDrawCmd& cmd) {
    if (cmd.color.a <= 0.0f) return;
    glyphs.clear();
    text.Layout(cmd, glyphs);
    for (const GlyphQuad& q : glyphs) EmitQuad(q.min, q.max, q.uv0, q.uv1, PackColor(q.color), kModeGlyph, cmd);
}

void Renderer::Impl::AppendUi(const UiDrawCmd& cmd) {
    if (cmd.kind == UiDrawCmd::Kind::Text) AppendText(cmd);
    else AppendSprite(cmd);
}

void Renderer::Impl::FlushUi() {
    if (ui.empty()) return;
    // Glyphs rasterised since the last upload.
    if (text.dirtyBegin() < text.dirtyEnd()) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, glyphTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        int y0 = text.dirtyBegin(), y1 = text.dirtyEnd();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, TextEngine::kAtlasSize, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                        &text.atlas()[static_cast<size_t>(y0) * TextEngine::kAtlasSize]);
        text.ClearDirty();
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(uiSolidProg);
    glUniform2f(uiSolidScreen, static_cast<float>(width), static_cast<float>(height));
    glUseProgram(uiProg);
    glUniform2f(uiScreen, static_cast<float>(width), static_cast<float>(height));
    GLuint bound = uiProg;
    glActiveTexture(GL_TEXTURE0);
    EnsureBuffer(uiVbo, ui.size() * sizeof(UiVertex), uiCapacity);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ui.size() * sizeof(UiVertex)), ui.data());
    glBindVertexArray(uiVao);
    // One draw per run of sprites, glyphs or plain quads, each with its texture, in the list's order.
    size_t begin = 0;
    while (begin < ui.size()) {
        const float mode = ui[begin].mode;
        size_t      end  = begin;
        while (end < ui.size() && ui[end].mode == mode) ++end;
        const GLuint prog = mode == kModeSolid ? uiSolidProg : uiProg;
        if (prog != bound) glUseProgram(bound = prog);
        if (mode != kModeSolid) glBindTexture(GL_TEXTURE_2D, mode == kModeSprite ? atlasTex : glyphTex);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(begin), static_cast<GLsizei>(end - begin));
        ++stats.drawCalls;
        begin = end;
    }
    glBindVertexArray(0);
    ui.clear();
}

// ---- Pass timing --------------------------------------------------------------------------------------
void Renderer::Impl::BeginPasses() {
    if (!passTiming) return;
    glFinish();
    passStart = std::chrono::steady_clock::now();
}

void Renderer::Impl::EndPass(RenderPass pass) {
    if (!passTiming) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    stats.passMs[static_cast<int>(pass)] += std::chrono::duration<float, std::milli>(now - passStart).count();
    passStart = now;
}

const char* RenderPassName(RenderPass pass) {
    switch (pass) {
    case RenderPass::Clear: return "clear";
    case RenderPass::Background: return "background";
    case RenderPass::Opaque: return "opaque";
    case RenderPass::Shadows: return "shadows";
    case RenderPass::Transparent: return "transparent";
    case RenderPass::Particles: return "particles";
    case RenderPass::Interface: return "interface";
    case RenderPass::Count: break;
    }
    return "?";
}

// ---- Renderer -----------------------------------------------------------------------------------------
Renderer::Renderer() : m(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    for (auto& [id, g] : m->meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    GLuint bufs[] = {m->instanceVbo, m->quadVbo, m->shadowVbo, m->particleVbo, m->uiVbo, m->skyVbo, m->skyIbo};
    glDeleteBuffers(7, bufs);
    GLuint vaos[] = {m->shadowVao, m->particleVao, m->skyVao, m->uiVao};
    glDeleteVertexArrays(4, vaos);
    GLuint tex[] = {m->atlasTex, m->glyphTex};
    glDeleteTextures(2, tex);
    for (GLuint p : {m->uiSolidProg, m->meshProg, m->meshVertexFogProg, m->skyProg, m->shadowProg, m->particleProg, m->uiProg}) glDeleteProgram(p);
    if (g_renderer == this) g_renderer = nullptr;
}

std::unique_ptr<Renderer> Renderer::Create(std::string& error) {
    std::unique_ptr<Renderer> r(new Renderer());
    if (!r->m->Init(error)) return nullptr;
    auto str = [](GLenum e) { auto* p = glGetString(e); return p ? reinterpret_cast<const char*>(p) : "?"; };
    Log(std::string("renderer: ") + str(GL_RENDERER) + ", " + str(GL_VERSION));
    g_renderer = r.get();
    return r;
}

Renderer* Renderer::instance() { return g_renderer; }

void Renderer::SetViewport(int w, int h) {
    m->width  = std::max(1, w);
    m->height = std::max(1, h);
}
int Renderer::viewportWidth() const { return m->width; }
int Renderer::viewportHeight() const { return m->height; }

void Renderer::SetUiDrawList(const UiDrawList* list) { m->uiOverride = list; }

const RenderStats& Renderer::stats() const { return m->stats; }
void               Renderer::SetPassTiming(bool on) { m->passTiming = on; }

void Renderer::Render() {
    m->stats = RenderStats{};
    m->BeginPasses();
    glViewport(0, 0, m->width, m->height);
    glDisable(GL_SCISSOR_TEST);
    Camera*               cam = Camera::main();
    const RenderSettings& rs  = RenderSettings::Current();
    Vec4 clear = cam ? cam->backgroundColor : Vec4(rs.skyHorizon, 1.0f);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glDepthMask(GL_TRUE);
    // The sky covers every pixel, so then only depth needs clearing.
    glClear((cam && rs.skyGradient) ? GL_DEPTH_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    m->EndPass(RenderPass::Clear);
    if (cam) m->DrawScene(cam);

    if (m->uiOverride) DrawUi(*m->uiOverride);
    else if (UiSystem::instance()) DrawUi(UiSystem::drawList());
    m->EndPass(RenderPass::Interface);
}

void Renderer::EndGUI() {
    DrawUi(GuiDrawList());
    m->text.EndFrame();
}

void Renderer::DrawUi(const UiDrawList& list) {
    for (const UiDrawCmd& cmd : list.cmds) m->AppendUi(cmd);
    m->FlushUi();
}

FrameImage Renderer::ReadPixels() const {
    FrameImage img;
    img.width  = m->width;
    img.height = m->height;
    img.rgba.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // GL reads bottom row first; FrameImage keeps rows top first (like the PNG).
    const size_t         row = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < img.height / 2; ++y) {
        uint8_t* a = &img.rgba[static_cast<size_t>(y) * row];
        uint8_t* b = &img.rgba[static_cast<size_t>(img.height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return img;
}

} // namespace rr
