// The renderer: set-up (shaders, the sprite atlas, mesh uploads), pass timing and the Renderer the
// frame loop drives (engine/render/renderer_impl.h says which file draws which pass).
#include "engine/render/renderer_impl.h"

#include <stb_image_write.h>

#include <ctime>

namespace rr {

// ---- FrameImage -----------------------------------------------------------------------------------------
Vec4 FrameImage::At(int x, int y) const {
    // Outside the image reads as transparent black. Inside, y counts up from the bottom while rgba
    // stores the top row first, so y = 0 of a 100-row image reads row 99.
    if (x < 0 || y < 0 || x >= width || y >= height) return Vec4(0.0f);
    const uint8_t* p =
        &rgba[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

// Shrinks by area averaging: each target pixel is the mean of the source pixels under it, weighted
// by how much of each it covers. Requests to enlarge, or an empty image, return an unchanged copy.
FrameImage FrameImage::ScaledToWidth(int newWidth) const {
    if (newWidth <= 0 || newWidth >= width || height <= 0) return *this;
    FrameImage out;
    out.width  = newWidth;
    // Keeps the aspect ratio, rounded: 1080 × 1920 at width 270 becomes 480 high. A very flat
    // image still gets one row, since sy below divides by this height.
    out.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * newWidth / width)));
    out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
    // Two scales, because rounding the height can make the vertical one differ slightly from the
    // horizontal one.
    const double sx = static_cast<double>(width) / out.width, sy = static_cast<double>(height) / out.height;
    // Each source pixel's share of the target pixel along one axis, for a target cell [lo, hi).
    const auto overlap = [](int i, double lo, double hi) {
        // Going from 3 pixels to 2, sx is 1.5 and the first target cell is [0, 1.5): pixel 0
        // weighs 1, pixel 1 weighs 0.5 and pixel 2 nothing.
        return std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)));
    };
    for (int ty = 0; ty < out.height; ++ty) {
        const double y0 = ty * sy, y1 = y0 + sy;
        for (int tx = 0; tx < out.width; ++tx) {
            const double x0 = tx * sx, x1 = x0 + sx;
            double       sum[4]{}, total  = 0.0;
            // Rounding can push y1 a hair past the last row, and ceil would then name a row that
            // does not exist; the min keeps the read inside the image. The x loop does the same.
            for (int y = static_cast<int>(y0); y < std::min(height, static_cast<int>(std::ceil(y1))); ++y) {
                const double wy = overlap(y, y0, y1);
                for (int x = static_cast<int>(x0); x < std::min(width, static_cast<int>(std::ceil(x1))); ++x) {
                    const double   w = wy * overlap(x, x0, x1);
                    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
                    // Dividing by the weights actually summed, rather than by sx * sy, keeps edge
                    // pixels from darkening when the loops stop at the border.
                    total += w;
                }
            }
            uint8_t* q = &out.rgba[(static_cast<size_t>(ty) * static_cast<size_t>(out.width) + tx) * 4];
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<uint8_t>(std::clamp(std::lround(total > 0.0 ? sum[c] / total : 0.0), 0L, 255L));
        }
    }
    return out;
}

bool FrameImage::SavePng(const std::string& path, std::string& error) const {
    // The comma sets the message and then returns false.
    if (width <= 0 || height <= 0) return error = "empty image", false;
    // The frame is shown opaque whatever its alpha channel holds.
    std::vector<uint8_t> opaque = rgba;
    // Works on a copy, so the image keeps its own alpha. Alpha is every fourth byte: 3, 7, 11 and
    // so on.
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    if (!stbi_write_png(path.c_str(), width, height, 4, opaque.data(), width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

const std::vector<std::string>& FontSearchPaths(bool bold) {
    // Static, so the reference handed back stays valid after the call.
    static const std::vector<std::string> b = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                               "/usr/local/share/fonts/DejaVuSans-Bold.ttf"};
    static const std::vector<std::string> r = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                               "/usr/local/share/fonts/DejaVuSans.ttf"};
    return bold ? b : r;
}

namespace {
// A shader source with a #define after its #version line.
std::string WithDefine(const char* source, const char* define) {
    std::string s(source);
    // GLSL wants #version ahead of any other statement, so the define goes in after the first
    // newline and must end with a newline of its own. A source without one gets it at the front,
    // as npos + 1 wraps to 0.
    s.insert(s.find('\n') + 1, define);
    return s;
}
} // namespace

// Needs a current GL context. It stops at the first failure with `error` filled in; Create then
// drops the Renderer, whose destructor deletes what was already made.
bool Renderer::Impl::Init(std::string& error) {
    if (!text.LoadFonts(FontSearchPaths(true), FontSearchPaths(false), error)) return false;
    const std::string vfVS = WithDefine(shaders::kMeshVS, shaders::kFogPerVertex);
    const std::string vfFS = WithDefine(shaders::kMeshFS, shaders::kFogPerVertex);
    std::string       particleVS[kParticleShapes], particleFS[kParticleShapes];
    for (int k = 0; k < kParticleShapes; ++k) {
        // Each shape gets its own program, picked when the shader is compiled. The number k has to
        // follow the order of ParticleShape: 0 soft, 1 square, 2 spark, as the names in the table
        // below do.
        const std::string define = "#define PARTICLE_SHAPE " + std::to_string(k) + "\n";
        particleVS[k]            = WithDefine(shaders::kParticleVS, define.c_str());
        particleFS[k]            = WithDefine(shaders::kParticleFS, define.c_str());
    }
    // `out` refers to the member that receives the program, so the loop below fills the members
    // directly. The c_str() pointers borrow from the strings above, which must outlive that loop.
    struct P {
        GLuint&     out;
        const char *vs, *fs, *name;
    } progs[] = {{meshProg, shaders::kMeshVS, shaders::kMeshFS, "mesh"},
                 {meshVertexFogProg, vfVS.c_str(), vfFS.c_str(), "mesh (fog per vertex)"},
                 {meshCountProg, shaders::kMeshVS, shaders::kMeshCountFS, "mesh (fragment count)"},
                 {skyProg, shaders::kSkyVS, shaders::kSkyFS, "sky"},
                 {shadowProg, shaders::kShadowVS, shaders::kShadowFS, "shadow"},
                 {particleProg[0], particleVS[0].c_str(), particleFS[0].c_str(), "particle (soft)"},
                 {particleProg[1], particleVS[1].c_str(), particleFS[1].c_str(), "particle (square)"},
                 {particleProg[2], particleVS[2].c_str(), particleFS[2].c_str(), "particle (spark)"},
                 {uiProg, shaders::kUiVS, shaders::kUiFS, "interface"},
                 {uiSolidProg, shaders::kUiVS, shaders::kUiSolidFS, "interface (plain)"}};
    for (auto& p : progs) {
        std::string e;
        // Assigns and tests in one go: a program name of 0 means that compiling or linking failed.
        if (!(p.out = gl::Program(p.vs, p.fs, e))) {
            error = std::string("renderer: ") + p.name + " shader: " + e;
            return false;
        }
    }
    // The pairs copy the program names, so this has to come after the loop that links them. A
    // uniform that a program does not use gets location -1, which glUniform calls ignore; that
    // lets three different programs share one list of names.
    for (auto [prog, u] :
         {std::pair{meshProg, &mu}, std::pair{meshVertexFogProg, &muVertexFog}, std::pair{meshCountProg, &muCount}}) {
        u->viewProj      = glGetUniformLocation(prog, "u_viewProj");
        u->toLight       = glGetUniformLocation(prog, "u_toLight");
        u->lightColor    = glGetUniformLocation(prog, "u_lightColor");
        u->skyAmbient    = glGetUniformLocation(prog, "u_skyAmbient");
        u->groundAmbient = glGetUniformLocation(prog, "u_groundAmbient");
        u->camPos        = glGetUniformLocation(prog, "u_camPos");
        u->camForward    = glGetUniformLocation(prog, "u_camForward");
        u->fogColor      = glGetUniformLocation(prog, "u_fogColor");
        u->fog           = glGetUniformLocation(prog, "u_fog");
        u->tint          = glGetUniformLocation(prog, "u_tint");
    }
    meshCountValue = glGetUniformLocation(meshCountProg, "u_count");
    shViewProj     = glGetUniformLocation(shadowProg, "u_viewProj");
    shCam          = glGetUniformLocation(shadowProg, "u_camPos");
    shForward      = glGetUniformLocation(shadowProg, "u_camForward");
    shFog          = glGetUniformLocation(shadowProg, "u_fog");
    shColor        = glGetUniformLocation(shadowProg, "u_shadowColor");
    // A location holds only for the program it was asked of, so each shape keeps its own set even
    // though the names are the same.
    for (int k = 0; k < kParticleShapes; ++k) {
        pu[k].viewProj = glGetUniformLocation(particleProg[k], "u_viewProj");
        pu[k].right    = glGetUniformLocation(particleProg[k], "u_right");
        pu[k].up       = glGetUniformLocation(particleProg[k], "u_up");
        pu[k].forward  = glGetUniformLocation(particleProg[k], "u_forward");
        pu[k].viewport = glGetUniformLocation(particleProg[k], "u_halfViewport");
        pu[k].faded    = glGetUniformLocation(particleProg[k], "u_faded");
    }
    uiScreen      = glGetUniformLocation(uiProg, "u_screen");
    uiGlyph       = glGetUniformLocation(uiProg, "u_glyph");
    uiSolidScreen = glGetUniformLocation(uiSolidProg, "u_screen");
    // glUniform1i writes to the program in use, hence the bind first. The value stays with the
    // program, so texture unit 0 is set here once and not per frame.
    glUseProgram(uiProg);
    glUniform1i(glGetUniformLocation(uiProg, "u_tex"), 0);

    glGenBuffers(1, &instanceVbo);

    // The background: triangles of the sky, the ground and the patches on it, made every frame.
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &skyVbo);
    glBindVertexArray(skyVao);
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // so this bind must come before the pointers below. The later set-ups follow the same order.
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SkyVertex),
                          reinterpret_cast<void*>(offsetof(SkyVertex, ndc)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SkyVertex),
                          reinterpret_cast<void*>(offsetof(SkyVertex, color)));
    glBindVertexArray(0);
    sky.resize(kSkyCols * kSkyRows);
    boxMesh   = Mesh::Box()->id();
    planeMesh = Mesh::Plane()->id();

    // The shadow and particle billboards: four vertices each (the vertex shader takes its corner
    // from gl_VertexID), two triangles each from the shared quad index buffer.
    glGenBuffers(1, &quadIbo);
    glGenVertexArrays(1, &shadowVao);
    glGenBuffers(1, &shadowVbo);
    glBindVertexArray(shadowVao);
    // The index buffer binding is part of the vertex array, so it must be made while that array is
    // bound. Both billboard arrays record quadIbo this way, and it need not be bound again for a
    // draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vec4), nullptr);

    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    const GLsizei ps = sizeof(ParticleInstance);
    for (GLuint a = 1; a <= 3; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, posSize)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, color)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(ParticleInstance, velRot)));

    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const GLsizei us = sizeof(UiVertex);
    for (GLuint a = 0; a <= 2; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(offsetof(UiVertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    // Colours are four bytes; GL_TRUE scales them from 0..255 to 0..1 for the shader, so 255
    // arrives as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, us, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    // Unbinding keeps later index buffer binds from changing uiVao.
    glBindVertexArray(0);

    glGenTextures(1, &glyphTex);
    glBindTexture(GL_TEXTURE_2D, glyphTex);
    // The atlas has one byte per texel and its rows follow each other without padding. The default
    // alignment of 4 would misread any row whose length is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, TextEngine::kAtlasSize, TextEngine::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 text.atlas().data());
    // The upload above sent the full atlas, so what was marked as changed until now needs no
    // second upload.
    text.ClearDirty();
    gl::SetSampling(GL_LINEAR);
    // The interface shader reads it as white with the coverage for alpha (u_glyph): WebGL 2 has
    // no texture swizzles to do that here.
    // Baked labels, read texel for pixel: nearest reads what bilinear would there, at a fraction
    // of llvmpipe's cost.
    glGenTextures(1, &bakeTex);
    glBindTexture(GL_TEXTURE_2D, bakeTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, TextEngine::kAtlasSize, TextEngine::kBakeRows, 0, GL_RED, GL_UNSIGNED_BYTE,
                 text.bakeAtlas().data());
    gl::SetSampling(GL_NEAREST);

    // Groups of the interface made into pictures: premultiplied, read texel for pixel.
    for (GLuint* tex : {&groupTex, &movingTex[0], &movingTex[1]}) {
        glGenTextures(1, tex);
        glBindTexture(GL_TEXTURE_2D, *tex);
        // Back to 4 for RGBA texels, whose rows are always a multiple of four bytes. The setting
        // is global to the context, so each upload sets the one it needs.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GroupBakes::kWidth, GroupBakes::kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     groupBakes.pixels().data());
        gl::SetSampling(GL_NEAREST);
    }
    groupBakes.ClearDirty();
    movingBakes.ClearDirty();

    if (!BuildAtlas(error)) return false;
    // GL keeps an error flag until it is read, so one check at the end catches a failure from any
    // of the calls above.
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
    constexpr int        kSize = 1024, kPad = 2;
    // Starts as transparent black, which is what the space between shelves keeps.
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4, 0);
    int                  x = 0, y = 0, shelf = 0;
    for (const std::string& name : SpriteArtNames()) {
        SpriteArt art = GenerateSpriteArt(name);
        int       w = art.width + 2 * kPad, h = art.height + 2 * kPad;
        // Starts a new shelf below the tallest sprite of the current one. Sprites 64 wide take 68
        // with their aprons, so 15 fill 1020 pixels and the sixteenth wraps.
        if (x + w > kSize) x = 0, y += shelf, shelf = 0;
        if (y + h > kSize) return error = "renderer: sprite atlas too small", false;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                // Clamping repeats the edge pixels into the apron: for art 10 wide, xx = 0, 1 and
                // 2 all read column 0, and 11, 12 and 13 read column 9.
                int sx = std::clamp(xx - kPad, 0, art.width - 1), sy = std::clamp(yy - kPad, 0, art.height - 1);
                std::memcpy(
                    &pixels[(static_cast<size_t>(y + yy) * kSize + static_cast<size_t>(x + xx)) * 4],
                    &art.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(art.width) + static_cast<size_t>(sx)) * 4],
                    4);
            }
        AtlasEntry  e;
        const float inv = 1.0f / kSize;
        // The coordinates cover the art alone; the apron lies outside them and is reached only by
        // filtering at the edges.
        e.uv0           = Vec2(static_cast<float>(x + kPad) * inv, static_cast<float>(y + kPad) * inv);
        e.uv1  = Vec2(static_cast<float>(x + kPad + art.width) * inv, static_cast<float>(y + kPad + art.height) * inv);
        e.size = Vec2(static_cast<float>(art.width), static_cast<float>(art.height));
        e.border = art.border;
        {
            // Is the middle one colour?
            const int      b = art.border, x0 = b, y0 = b, x1 = art.width - b, y1 = art.height - b;
            const uint8_t* first =
                &art.rgba[(static_cast<size_t>(y0) * static_cast<size_t>(art.width) + static_cast<size_t>(x0)) * 4];
            // The middle is what lies inside the border on all four sides. Where the border leaves
            // nothing, it counts as not solid. `same` also sits in both loop conditions, so the
            // scan ends at the first pixel that differs.
            bool same = x1 > x0 && y1 > y0;
            for (int yy = y0; same && yy < y1; ++yy)
                for (int xx = x0; same && xx < x1; ++xx)
                    same = std::memcmp(&art.rgba[(static_cast<size_t>(yy) * static_cast<size_t>(art.width) +
                                                  static_cast<size_t>(xx)) *
                                                 4],
                                       first, 4) == 0;
            e.solidMiddle = same;
            if (same) e.middle = Vec4(first[0], first[1], first[2], first[3]) / 255.0f;
        }
        e.cells = MakeSpriteCells(art.rgba.data(), art.width, art.height);
        if (name == "white") {
            // Sample the middle only: a plain quad must be exactly its colour.
            Vec2 c = (e.uv0 + e.uv1) * 0.5f;
            // With both corners at one point, every pixel of the quad reads the same spot however
            // large it is drawn.
            e.uv0 = e.uv1 = c;
        }
        atlas[name] = e;
        x += w;
        // The shelf grows to its tallest sprite; the next shelf starts below that.
        shelf = std::max(shelf, h);
    }
    // Sprite hands this copy out for empty and unknown names. It relies on "white" being among the
    // generated names, as operator[] would otherwise add a blank entry.
    white = atlas["white"];
    glGenTextures(1, &atlasTex);
    glBindTexture(GL_TEXTURE_2D, atlasTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Must follow the upload: after the move `pixels` no longer holds the image.
    atlasPixels = std::move(pixels), atlasSide = kSize; // kept: the group bakes read it as the pass does
    gl::SetSampling(GL_LINEAR);
    return true;
}

const AtlasEntry& Renderer::Impl::Sprite(const std::string& name) {
    if (name.empty()) return white;
    auto it = atlas.find(name);
    if (it != atlas.end()) return it->second;
    LogWarning("renderer: no sprite named \"" + name + "\"; drawing a plain quad");
    // Storing the plain entry under the unknown name means the next lookup finds it, so the
    // warning is logged once per name and not every frame.
    return atlas[name] = white;
}

// Sends a mesh to the GPU the first time it is asked for and returns the cached entry after that.
// The cache goes by id alone, so changing the vertices of a mesh already uploaded under the same
// id would not show.
const GpuMesh* Renderer::Impl::Upload(const MeshPtr& mesh) {
    auto it = meshes.find(mesh->id());
    if (it != meshes.end()) return &it->second;
    GpuMesh g;
    g.keep  = mesh;
    // Counts indices, not vertices, and not triangles either: a box of 12 triangles gives 36.
    g.count = static_cast<GLsizei>(mesh->indices().size());
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices().size() * sizeof(MeshVertex)),
                 mesh->vertices().data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    // Bound while g.vao is bound, so the vertex array remembers it and a draw needs only the
    // vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices().size() * sizeof(uint32_t)),
                 mesh->indices().data(), GL_STATIC_DRAW);
    // Per-instance attributes come from the shared instance buffer, pointed at per draw.
    for (GLuint a = 2; a <= 7; ++a) glEnableVertexAttribArray(a), glVertexAttribDivisor(a, 1);
    // Unbound so that a later index buffer bind cannot replace this mesh's own.
    glBindVertexArray(0);
    return &(meshes[mesh->id()] = std::move(g));
}

// The caller must have bound a vertex array that holds quadIbo, since the upload goes to whichever
// index buffer the bound array names.
void Renderer::Impl::EnsureQuadIndices(size_t quads) {
    if (quads <= quadIndexQuads) return;
    // At least doubles, so a slowly growing count seldom refills the buffer: with room for 100, a
    // request for 120 makes 200 and one for 500 makes 500. The indices are then rebuilt from the
    // first quad, as glBufferData replaces the old contents. Quad 1 gets 4, 5, 6, 4, 6, 7.
    quadIndexQuads = std::max(quads, quadIndexQuads * 2);
    std::vector<uint32_t> idx;
    idx.reserve(quadIndexQuads * 6);
    for (uint32_t q = 0; q < quadIndexQuads; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
    // The bound vertex array holds the buffer; the other billboard array names the same one.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
}

// Leaves the buffer bound whether or not it grew, so the caller can write to it straight away.
// `capacity` is in bytes and belongs to this one buffer; pass the same variable each time.
void Renderer::Impl::EnsureBuffer(GLuint buffer, size_t bytes, size_t& capacity) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        // A null pointer reserves space without filling it, and the old contents are gone. Write
        // the data after this call, not before.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
}

// ---- Pass ends: timing, the early
// flush---------------------------------------------------------------------------------
namespace {
// Counts only the time the calling thread spends running, not time asleep or the work of other
// threads. 2 s and 500000 ns come out as 2000.5 ms.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
} // namespace

void Renderer::Impl::BeginPasses() {
    if (!passTiming) return;
    // Waits for work sent earlier, so that it is not counted in the first pass.
    glFinish();
    passStart    = std::chrono::steady_clock::now();
    passCpuStart = ThreadCpuMs();
}

// A pass is timed from the end of the one before, so whatever runs between two calls is charged to
// the later one. Calls must therefore come in the order the passes are drawn, after BeginPasses
// has set the clocks.
void Renderer::Impl::EndPass(RenderPass pass) {
    // The driver's threads shade the sky and ground while the rest of the frame is sent. Under a
    // large interface (the win screen's) the second half of the frame then touches every tile
    // again, cold, which costs more than the overlap gains.
    if (pass == RenderPass::Background && flushAfterBackground && On(RenderPass::Background) &&
        stats.uiPixels < 0.5 * static_cast<double>(width) * static_cast<double>(height))
        glFlush();
    // The passes are all sent: the GUI pass and the end of the frame run while they are shaded.
    if (pass == RenderPass::Interface) glFlush();
    if (!passTiming) return;
    // The CPU time first: the finish below waits for the driver's threads, which is not this
    // thread's work.
    const double cpu = ThreadCpuMs();
    // Adds rather than assigns, so a pass ended twice in a frame shows its sum. Render clears the
    // totals at the start of each frame.
    stats.passCpuMs[static_cast<int>(pass)] += static_cast<float>(cpu - passCpuStart);
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    stats.passMs[static_cast<int>(pass)] += std::chrono::duration<float, std::milli>(now - passStart).count();
    passStart    = now;
    // Read again after the finish, so the CPU time of that wait is not charged to the next pass.
    passCpuStart = ThreadCpuMs();
}

const char* RenderPassName(RenderPass pass) {
    // With no default case, a compiler that checks switches over enums can point out a pass added
    // without a name. Count and values outside the enum come out as "?".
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
Renderer::Renderer() : m(std::make_unique<Impl>()) { std::fill(std::begin(m->passOn), std::end(m->passOn), true); }

// The GL context must still be current here. Names that are 0 are ignored by the delete calls, so
// a renderer whose Init stopped early can go through the same path.
Renderer::~Renderer() {
    for (auto& [id, g] : m->meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    GLuint bufs[] = {m->instanceVbo, m->quadIbo, m->shadowVbo, m->particleVbo, m->uiVbo, m->skyVbo};
    // The number must match the array above it; the two calls below for vertex arrays and textures
    // have the same rule. A new buffer needs both the entry and the count.
    glDeleteBuffers(6, bufs);
    GLuint vaos[] = {m->shadowVao, m->particleVao, m->skyVao, m->uiVao};
    glDeleteVertexArrays(4, vaos);
    GLuint tex[] = {m->atlasTex, m->glyphTex, m->bakeTex, m->groupTex, m->movingTex[0], m->movingTex[1]};
    glDeleteTextures(6, tex);
    for (GLuint p : {m->uiSolidProg, m->meshProg, m->meshVertexFogProg, m->meshCountProg, m->skyProg, m->shadowProg,
                     m->particleProg[0], m->particleProg[1], m->particleProg[2], m->uiProg})
        glDeleteProgram(p);
    // Only clears the pointer if it is this renderer's: when a newer one has been created since,
    // destroying the older must leave the newer in place.
    if (g_renderer == this) g_renderer = nullptr;
}

std::unique_ptr<Renderer> Renderer::Create(std::string& error) {
    std::unique_ptr<Renderer> r(new Renderer());
    // On failure the unique_ptr destroys the half-built renderer, and g_renderer keeps whatever it
    // held before.
    if (!r->m->Init(error)) return nullptr;
    auto str = [](GLenum e) {
        auto* p = glGetString(e);
        // glGetString returns null on an error, and building a std::string from null is undefined.
        return p ? reinterpret_cast<const char*>(p) : "?";
    };
    Log(std::string("renderer: ") + str(GL_RENDERER) + ", " + str(GL_VERSION));
    // A plain pointer that owns nothing: the caller holds the renderer, and the destructor clears
    // this.
    g_renderer = r.get();
    return r;
}

Renderer* Renderer::instance() { return g_renderer; }

void Renderer::SetViewport(int w, int h) {
    // Never below 1, so code that divides by the size does not meet a zero from an empty window.
    m->width  = std::max(1, w);
    m->height = std::max(1, h);
}
int Renderer::viewportWidth() const { return m->width; }
int Renderer::viewportHeight() const { return m->height; }

// The list is borrowed and read during Render, so it must stay alive while it is set. Passing null
// goes back to the list of UiSystem.
void Renderer::SetUiDrawList(const UiDrawList* list) { m->uiOverride = list; }

const RenderStats& Renderer::stats() const { return m->stats; }
void               Renderer::SetPassTiming(bool on) { m->passTiming = on; }
void               Renderer::SetPaintFlatOnGround(bool on) { m->paintFlatOnGround = on; }
void               Renderer::SetMeshDetailBySize(bool on) { m->meshDetailBySize = on; }
void               Renderer::SetFogPerVertexWhereExact(bool on) { m->fogPerVertexWhereExact = on; }
void               Renderer::SetGroundDepthWhereNeeded(bool on) { m->groundDepthWhereNeeded = on; }
void               Renderer::SetBackgroundAroundInterface(bool on) { m->backgroundAroundUi = on; }
void               Renderer::SetLeaveOutUnseen(bool on) { m->leaveOutUnseen = on; }
void               Renderer::SetCountFragments(bool on) { m->countFragments = on; }
void               Renderer::SetPassEnabled(RenderPass pass, bool on) {
                  // Count is the number of passes and not a pass, so it has no switch of its own.
                  if (pass != RenderPass::Count) m->passOn[static_cast<int>(pass)] = on;
}

void Renderer::SetInterfaceShortcuts(bool on) { m->uiShortcuts = on; }
void Renderer::SetInterfacePlainBlends(bool on) { m->uiPlainBlends = on; }
void Renderer::SetInterfaceLabelBakes(bool on) { m->uiLabelBakes = on; }
void Renderer::SetShadeInScene(bool on) { m->shadeInScene = on; }
void Renderer::SetParticlesTrimmed(bool on) { m->particlesTrimmed = on; }
void Renderer::SetInterfaceGroupBakes(bool on) { m->uiGroupBakes = on; }
void Renderer::SetInterfaceMovingGroups(bool on) { m->uiMovingGroups = on; }
void Renderer::SetInterfaceLeaveOut(std::function<bool(const UiDrawCmd&)> leaveOut) {
    m->uiLeaveOut = std::move(leaveOut);
}
void Renderer::SetFlushAfterBackground(bool on) { m->flushAfterBackground = on; }
void Renderer::SetBeforeDrawing(std::function<void()> hook) { m->beforeDrawing = std::move(hook); }
void Renderer::SetPrepareBeforePresent(bool on) { m->prepareBeforePresent = on; }
void Renderer::Render() {
    // Cleared before BeginPasses, because the passes that follow add to these numbers and EndPass
    // reads stats.uiPixels to decide on its early flush.
    m->stats     = RenderStats{};
    m->sceneTint = {};
    m->BeginPasses();
    Camera* cam = Camera::main();
    // The interface is made first: what its panels hide of the scene is left out of the scene.
    const UiDrawList* ui     = m->uiOverride ? m->uiOverride : UiSystem::instance() ? &UiSystem::drawList() : nullptr;
    const bool        drawUi = ui && m->On(RenderPass::Interface);
    if (drawUi) {
        m->AppendUiList(ui->cmds);
        m->PrepareUi(cam != nullptr);
    }
    m->drawingStarted = false;
    // Set before the first StartDrawing, which takes the clear colour and the choice of what to
    // clear from this camera.
    m->frameCamera    = cam;
    // Timing the passes, each frame is shown at its swap: the order changes nothing there.
    if (!m->prepareBeforePresent || m->passTiming) m->StartDrawing();
    if (cam) m->DrawScene(cam);
    m->StartDrawing(); // where nothing of a scene was drawn
    if (drawUi) m->FlushUi();
    // Called even when no interface is drawn, as the flush in EndPass is what sends off the
    // commands of the frame.
    m->EndPass(RenderPass::Interface);
}

void Renderer::Impl::StartDrawing() {
    // Render calls this at two places; the flag lets the first call through and turns the later
    // ones into no-ops, so the frame is cleared once and nothing already drawn is wiped.
    if (drawingStarted) return;
    drawingStarted = true;
    // Nothing has been drawn into the frame yet: the frame before may still be shown.
    if (beforeDrawing) beforeDrawing();
    glViewport(0, 0, width, height);
    // glClear obeys the scissor box and the depth mask. A scissor left on from the interface would
    // clear just a part, and a depth mask left off would keep the old depth, so both are reset
    // before the clear.
    glDisable(GL_SCISSOR_TEST);
    const RenderSettings& rs    = RenderSettings::Current();
    Camera*               cam   = frameCamera;
    Vec4                  clear = cam ? cam->backgroundColor : Vec4(rs.skyHorizon, 1.0f);
    // The camera's background takes the scene's tint like the rest of the scene; without a camera
    // the plain horizon colour is used.
    if (cam) clear = Vec4(sceneTint.Apply(Vec3(clear)), 1.0f);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glDepthMask(GL_TRUE);
    // The sky covers every pixel, so then only depth needs clearing. The stencil (unused) goes with
    // it: where the window's depth buffer carries one (24 bits of depth, 8 of stencil), a clear of
    // the depth alone must keep each pixel's stencil byte, which llvmpipe does pixel by pixel
    // (about 2.5 ms a frame more at 1080 × 1920 on two threads); without one it costs nothing.
    const GLbitfield depth = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    glClear((cam && rs.skyGradient) ? depth : (GL_COLOR_BUFFER_BIT | depth));
    EndPass(RenderPass::Clear);
}

void Renderer::EndGUI() {
    DrawUi(GuiDrawList());
    // Comes after the GUI list is drawn, so that its text and groups still belong to this frame
    // when the caches close it.
    m->text.EndFrame();
    m->groupBakes.EndFrame();
}

void Renderer::DrawUi(const UiDrawList& list) {
    for (const UiDrawCmd& cmd : list.cmds) m->AppendUi(cmd);
    m->FlushUi();
}

// Reads the frame as drawn so far and waits for the GPU to finish it. Call it before the buffers
// are swapped, as the back buffer's contents are undefined after that.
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
    // Swaps rows from the outside in and stops halfway; going on would swap them back. With 5 rows
    // it swaps 0 with 4 and 1 with 3, and row 2 stays where it is.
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
