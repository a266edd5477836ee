#pragma once
// Inside the renderer (engine/render/): its GPU state (Renderer::Impl) and the kinds it batches.
// Only the renderer's sources include it; one file per part of the frame:
//   renderer.cpp          set-up (shaders, the sprite atlas, mesh uploads), pass timing, the Renderer
//   background_pass.cpp   1. the sky gradient and the endless ground, with what lies flat on it
//   scene_pass.cpp        2.-4. opaque renderers, blob shadows, transparent renderers (one walk of the
//                         scene fills all three, so they share a file)
//   particle_pass.cpp     5. particles
//   interface_pass.cpp    6. the interface draw list (interface_batch.cpp: its plain stacks composed)
//
// The window mode's renderer. Each frame (Render hook):
//   1. the sky gradient and the endless ground (or the camera's background colour), the tops of
//   boxes and planes lying flat on the ground (roads) painted into it; 2. the opaque
//   renderers in view, one instanced draw per mesh kind, nearest first; 3. blob shadows on the
//   ground; 4. transparent renderers back to front; 5. particles (alpha-blended, then additive);
//   6. the interface draw list. The list is made before the scene is drawn: where its near-opaque
//   panels hide the scene, their depth goes in first and the scene's pixels there are skipped.
// The GUI labels follow at the end of the GUI pass (EndGUI), before ImGui's windows.
//
// Measured on llvmpipe (the software rasteriser CI and the benchmark run on), which decides most
// choices here: a pass costs by the pixels it touches whatever its shader does, tiles cut by many
// triangle edges cost more than whole ones, and a texture fetch about doubles a pixel's cost. A
// pixel the depth test turns away costs nearly as much as one drawn: what saves time is not
// sending a triangle over pixels something else covers.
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
#include "engine/render/interface_bake.h"
#include "engine/render/interface_batch.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"
#include "engine/render/shaders.h"
#include "engine/render/text.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace rr {
namespace render_detail {

inline Renderer* g_renderer = nullptr;

struct MeshInstance {
    Mat4 model;
    Vec4 color;
    Vec4 emissive;
};
static_assert(sizeof(MeshInstance) == 96);

struct ParticleInstance {
    Vec4 posSize;
    Vec4 color;
    Vec4 velRot;
};

// A particle that is drawn, as it lands on the screen (pixels, clipped to it), with its fog.
struct ParticleOnScreen {
    const Particle* particle;
    Vec2            lo, hi;
    float           fog;
    bool            hidden; // wholly behind an interface panel that hides the scene
};

// Particles of one shape next to each other in a list (counted in particles), drawn with that
// shape's program.
struct ParticleRun {
    ParticleShape shape;
    size_t        first, count;
};
// One program per shape: a branch in the pixel shader (even on a flat value) made llvmpipe shade
// a particle's pixels about three times as slowly as the shape's own code does.
inline constexpr int kParticleShapes = 3;

// The blob shadows' height above the ground (kShadowVS).
inline constexpr float kShadowHeight = 0.012f;

struct GpuMesh {
    GLuint  vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    MeshPtr keep;
};

struct Bucket {
    const GpuMesh*                          mesh      = nullptr;
    bool                                    flipped   = false;
    bool                                    vertexFog = false; // small things: fog worked out per vertex
    std::vector<MeshInstance>               instances;
    std::vector<std::pair<float, uint32_t>> order;           // far depth, index into instances
    float                                   farDepth = 0.0f; // the median of its instances' far depths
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
    // Which of its cells are clear, plain or need the texture (interface_batch.h).
    SpriteCells cells;
};

} // namespace render_detail
using namespace render_detail;

// ---- Renderer state -----------------------------------------------------------------------------------
struct Renderer::Impl {
    int    width = 1, height = 1;
    GLuint uiSolidProg = 0, meshProg = 0, meshVertexFogProg = 0, skyProg = 0, shadowProg = 0, uiProg = 0;
    GLuint meshCountProg                 = 0; // SetCountFragments: one 255th of a channel a fragment
    GLuint particleProg[kParticleShapes] = {};
    GLuint instanceVbo = 0, quadIbo = 0, shadowVao = 0, shadowVbo = 0, particleVao = 0, particleVbo = 0;
    GLuint skyVao = 0, uiVao = 0, uiVbo = 0;
    GLuint atlasTex = 0, glyphTex = 0, bakeTex = 0, groupTex = 0;
    // Pictures of moving groups, made every frame: two textures in turn, so that an upload never
    // waits for the frame before, which may still be drawn from the other.
    GLuint movingTex[2]     = {};
    int    movingSlot       = 0;
    size_t instanceCapacity = 0, shadowCapacity = 0, particleCapacity = 0, uiCapacity = 0, quadIndexQuads = 0;

    std::unordered_map<uint32_t, GpuMesh>           meshes;
    std::unordered_map<uint64_t, Bucket>            buckets;
    std::vector<Bucket*>                            activeBuckets;
    std::vector<TransparentItem>                    transparent;
    std::vector<MeshInstance>                       run;     // one run of transparent instances of one mesh
    std::vector<Vec4>                               shadows; // four vertices per blob
    std::vector<ParticleInstance>                   particlesAlpha, particlesAdd; // four per particle
    std::vector<ParticleInstance>                   particlesCap; // the additive ones as the shade's ceiling
    std::vector<ParticleRun>                        runsAlpha, runsAdd;
    std::vector<ParticleOnScreen>                   onScreen; // one emitter's
    std::vector<std::pair<float, ParticleEmitter*>> emitterOrder;
    std::vector<UiVertex>                           ui;
    std::vector<UiPiece>                            uiPieces; // what `ui` holds, shape by shape
    PlainStackMerger                                uiMerger;
    size_t                                          uiDrawn       = 0;     // of `ui`: the rest hides the scene
    bool                                            uiPrepared    = false; // composed and uploaded
    bool                                            uiShortcuts   = true;  // Renderer::SetInterfaceShortcuts
    bool                                            uiPlainBlends = true;  // Renderer::SetInterfacePlainBlends
    bool                                            uiLabelBakes  = true;  // Renderer::SetInterfaceLabelBakes
    bool                                            shadeInScene  = true;  // Renderer::SetShadeInScene
    bool                                            uiGroupBakes  = true;  // Renderer::SetInterfaceGroupBakes
    std::function<bool(const UiDrawCmd&)>           uiLeaveOut;            // Renderer::SetInterfaceLeaveOut
    GroupBakes                                      groupBakes;
    GroupBakes                                      movingBakes;            // this frame's, of groups that move
    bool                                            uiMovingGroups = false; // Renderer::SetInterfaceMovingGroups
    std::vector<uint8_t>                            atlasPixels;            // the sprite atlas, for the group bakes
    int                                             atlasSide = 0;          // its width and height
    std::string                                     groupKey;
    std::vector<GlyphQuad>                          groupGlyphs; // a label's, to find its bounds
    std::vector<GlyphQuad>                          glyphs;
    std::unordered_map<std::string, AtlasEntry>     atlas;
    AtlasEntry                                      white;
    TextEngine                                      text;
    const UiDrawList*                               uiOverride = nullptr;
    RenderStats                                     stats;

    struct Uniforms {
        GLint viewProj, toLight, lightColor, skyAmbient, groundAmbient, camPos, camForward, fogColor, fog, tint;
    } mu{}, muVertexFog{}, muCount{};
    GLint  meshCountValue = -1;
    GLint  shViewProj = -1, shCam = -1, shForward = -1, shFog = -1, shColor = -1;
    GLuint skyVbo = 0;
    // Rows are dense enough for the ground's fog, which changes fastest toward the horizon; the
    // colour hardly changes along a row. Few, wide cells: llvmpipe fills whole tiles of a big
    // triangle far faster than tiles cut by many edges (a 9 × 65 grid cost half as much again).
    static constexpr int kSkyCols = 3, kSkyRows = 33;
    struct SkyVertex {
        Vec3 ndc; // z: the depth written
        Vec3 color;
    };
    std::vector<SkyVertex> sky;        // the grid of sample rows, kSkyCols to a row
    std::vector<Vec3>      skyProbes;  // per sample row, each patch's colour at the screen's middle
    std::vector<float>     bandRows;   // the heights (NDC) between which the background is drawn
    std::vector<SkyVertex> background; // its triangles, then those of its depth (BuildPatchDepth)
    size_t                 backgroundDepthFirst = 0;
    std::vector<Vec2>      depthPoints;  // BuildPatchDepth's scratch: a box's corners on screen
    std::vector<Vec4>      depthPoly[2]; // and their outline, clipped in turn
    std::vector<Vec4>      patchLines;   // eight to a patch: the lines its outline lies inside of
    size_t                 backgroundCapacity = 0;
    // A face of a box or plane lying flat on the endless ground (a road): painted into the
    // background with the ground, at its own depth, rather than drawn over the ground as a mesh,
    // so its pixels are shaded once.
    struct GroundPatch {
        Vec3           color, emissive;
        Vec3           normal; // its plane: dot(normal, p) = offset
        float          offset = 0.0f;
        float          top    = 0.0f; // the patch's top (world y)
        Vec2           outline[8];    // on screen (NDC), convex, clipped by the near and far planes
        int            corners = 0;
        float          yMin = 0.0f, yMax = 0.0f;
        const GpuMesh* mesh    = nullptr; // on one face of each: to draw it as a mesh after all
        bool           flipped = false;
        MeshInstance   inst;
        float          farDepth = 0.0f;
    };
    std::vector<GroundPatch> patches;
    bool                     paintFlatOnGround      = true;
    bool                     groundDepthWhereNeeded = true;  // Renderer::SetGroundDepthWhereNeeded
    bool                     backgroundAroundUi     = true;  // Renderer::SetBackgroundAroundInterface
    bool                     meshDetailBySize       = true;  // Renderer::SetMeshDetailBySize
    bool                     fogPerVertexWhereExact = true;  // Renderer::SetFogPerVertexWhereExact
    bool                     leaveOutUnseen         = true;  // Renderer::SetLeaveOutUnseen
    bool                     particlesTrimmed       = true;  // Renderer::SetParticlesTrimmed
    bool                     countFragments         = false; // Renderer::SetCountFragments
    uint32_t                 boxMesh = 0, planeMesh = 0;
    // This frame's largest rectangle of interface panels that hide the scene (LargestPanelHidingScene).
    UiRect sceneHole;
    // Whether the screen rectangle lo..hi (window pixels) can show: on the screen and not wholly
    // inside sceneHole (with SetLeaveOutUnseen; always true without).
    enum class Shows { Yes, OffScreen, BehindUi };
    Shows ShowsOnScreen(Vec2 lo, Vec2 hi) const;
    // The screen rectangle of a box (its corners through `clip`, model to clip space); false when
    // a corner lies behind the near plane (it may then reach anywhere).
    bool BoxOnScreen(const Mat4& clip, Vec3 lo, Vec3 hi, Vec2& rectLo, Vec2& rectHi) const;
    // What the lit passes share: the light, the ambient and the fog.
    struct Lighting {
        Vec3 toLight, lightColor, skyAmbient, groundAmbient, fog; // fog: start, 1 / (end - start), on
        // The fog's share of the colour at view depth `depth`, as the mesh shader works it out.
        float FogAt(float depth) const { return std::clamp((depth - fog.x) * fog.y, 0.0f, 1.0f) * fog.z; }
    };
    // Takes an opaque box or plane lying flat on the ground as a patch of it; false leaves it to
    // the opaque pass.
    bool AddGroundPatch(const MeshInstance& inst, const Mesh& mesh, const GpuMesh* gm, bool flipped, float farDepth,
                        const Mat4& viewProj, Vec3 camPos);
    // Draws the background with the patches painted in; false when they could not be (they
    // overlap on screen): the background is then drawn without them.
    bool DrawBackground(const Mat4& viewProj, Vec3 camPos, Vec3 camForward, const Lighting& lit);
    // The depth of the painted faces, where something drawn after the background may lie behind
    // one (below a road): the faces' parts within the outlines on screen of the opaque and
    // transparent instances, blob shadows and particle emitters that reach behind their planes,
    // as triangles appended to `background` from `first` on. Nowhere else does a face's depth
    // decide a depth test, so the rest of the background needs none.
    void BuildPatchDepth(const std::function<SkyVertex(size_t, Vec2)>& patchAt, const Mat4& viewProj);
    // The part of the box `corners` (world; the order of Mesh bounds: bit 0 x, bit 1 y, bit 2 z)
    // behind patch i's plane, as screen outline clipped by the patch's, appended as triangles.
    void AddPatchDepth(size_t i, const Vec3 (&corners)[8], const std::function<SkyVertex(size_t, Vec2)>& patchAt,
                       const Mat4& viewProj);
    // The largest rectangle that near-opaque plain panels of the interface cover (those behind
    // which the scene is not drawn; whole pixels, window coordinates), if it is worth drawing the
    // background around it; else an empty rectangle.
    UiRect              LargestPanelHidingScene();
    std::vector<UiRect> holeRects;                // its scratch: the panels, the grid of their edges, which cells
    std::vector<float>  holeXs, holeYs, holeRuns; // they cover, each column's covered height
    std::vector<char>   holeCells;
    std::vector<size_t> holeStack;
    // Packs the rows of the sky grid that are needed to the front of `sky`; returns how many.
    int MergeSkyRows();
    // The background's triangles between the rows of `bandRows`, with the patches painted in or
    // without them; false if they overlap.
    bool BuildBands(const std::function<SkyVertex(Vec2)>& skyAt, const std::function<SkyVertex(size_t, Vec2)>& patchAt,
                    bool withPatches);
    // Files an opaque instance in its mesh kind's bucket for this frame.
    void AddOpaque(const GpuMesh* gm, uint64_t key, bool flipped, bool vertexFog, float farDepth,
                   const MeshInstance& inst);
    void SetLighting(GLuint prog, const Uniforms& u, const Mat4& viewProj, Vec3 camPos, Vec3 camForward,
                     const Lighting& lit);

    bool                  passTiming           = false;
    bool                  flushAfterBackground = true; // SetFlushAfterBackground
    std::function<void()> beforeDrawing;               // SetBeforeDrawing
    bool                  prepareBeforePresent = true; // SetPrepareBeforePresent
    // The frame's first draw: the frame before shown (beforeDrawing), then this one cleared. Once
    // a frame; called where drawing begins (the background, else the scene's or the interface's).
    void                                  StartDrawing();
    bool                                  drawingStarted = false;
    Camera*                               frameCamera    = nullptr;
    bool                                  passOn[static_cast<int>(RenderPass::Count)];
    bool                                  On(RenderPass pass) const { return passOn[static_cast<int>(pass)]; }
    std::chrono::steady_clock::time_point passStart;
    double                                passCpuStart = 0.0; // the game thread's CPU ms
    void                                  BeginPasses();
    void                                  EndPass(RenderPass pass);
    struct ParticleUniforms {
        GLint viewProj = -1, right = -1, up = -1, forward = -1, viewport = -1, faded = -1;
    } pu[kParticleShapes];
    GLint uiScreen = -1, uiSolidScreen = -1, uiGlyph = -1;

    bool           Init(std::string& error);
    bool           BuildAtlas(std::string& error);
    const GpuMesh* Upload(const MeshPtr& mesh);
    void           EnsureBuffer(GLuint buffer, size_t bytes, size_t& capacity);
    // Grows the quad index buffer (bound to the vertex array bound now) to `quads` quads.
    void EnsureQuadIndices(size_t quads);
    void DrawScene(Camera* cam);
    void DrawMeshBatch(const GpuMesh& gm, bool flipped, const MeshInstance* inst, size_t count);
    // SetCountFragments: draws the opaque batches counting their fragments into the colour buffer
    // and reads them back into the stats.
    void CountOpaqueFragments(const Mat4& viewProj, Vec3 camPos, Vec3 camFwd, const Lighting& lit);
    // 5. (particle_pass.cpp) The particles in view, fogged like the meshes, far emitters first.
    void DrawParticlePass(Camera* cam, const Mat4& viewProj, const Mat4& proj, Vec3 camPos, Vec3 camFwd,
                          const Lighting& lit);
    void DrawParticles(const std::vector<ParticleInstance>& list, const std::vector<ParticleRun>& runs, bool additive,
                       const Mat4& viewProj, Camera* cam);
    void AppendUi(const UiDrawCmd& cmd);
    // The interface's commands, runs of them that stay as they are drawn as one picture each
    // (interface_bake.h, with the shortcuts and SetInterfaceGroupBakes).
    void AppendUiList(const std::vector<UiDrawCmd>& cmds);
    // Whether a command can be part of a group (unturned, no radial fill, not clipped where it
    // is drawn, not moving with the camera), and the screen bounds of what it draws.
    bool Groupable(const UiDrawCmd& cmd, UiRect& bounds);
    // The key of the group cmds[first, end) drawn from `origin`: everything that decides its
    // picture, positions measured from there.
    void GroupKey(const std::vector<UiDrawCmd>& cmds, size_t first, size_t end, Vec2 origin);
    // cmds[first, end) made into a picture (its quads composited on the CPU); null if it is not.
    const GroupBakes::Picture* MakeGroup(const std::vector<UiDrawCmd>& cmds, size_t first, size_t end, Vec2 origin,
                                         GroupBakes& into);
    void                       EmitGroup(const GroupBakes::Picture& pic, Vec2 origin, float mode);
    void                       AppendSprite(const UiDrawCmd& cmd);
    void                       AppendText(const UiDrawCmd& cmd);
    void EmitQuad(Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, uint32_t color, float mode, const UiDrawCmd& cmd);
    // A piece of a sprite, as its plain and textured parts (its clear ones left out), kept in
    // `spriteQuads` until the whole sprite is in: then its plain parts go first.
    void SplitSpritePiece(const AtlasEntry& e, Vec2 p0, Vec2 p1, Vec2 uvTL, Vec2 uvBR, uint32_t color,
                          const UiDrawCmd& cmd);
    struct PendingQuad {
        Vec2     p0, p1, uvTL, uvBR;
        uint32_t color;
        float    mode;
    };
    std::vector<PendingQuad> spriteQuads;
    std::vector<SpritePart>  spriteParts;
    // Composes the list's plain stacks and uploads it, with `hideScene` what it hides of the scene
    // too, which HideSceneBehindUi (after the background, which writes depth everywhere, and
    // before the rest of the scene) writes into the depth buffer nearer than anything, so the
    // scene's pixels there are skipped.
    void PrepareUi(bool hideScene);
    void HideSceneBehindUi();
    // A see-through plain quad over the whole screen at the bottom of the interface (a result
    // screen's shade) lets only a share of the scene through, and nothing but the scene lies
    // under it: blending it over two million pixels gives what the scene's own colours give with
    // the quad folded into them, colour * scale + offset (straight alpha over: colour (1 - a) +
    // shade a). The tint is affine, so it goes into the vertices' colours and the fog's colour and
    // comes out of every blend of the scene unchanged: exact, for no pixel's cost.
    struct SceneTint {
        float scale = 1.0f;
        Vec3  offset{0.0f};
        Vec3  Apply(Vec3 c) const { return c * scale + offset; }
        bool  on() const { return scale != 1.0f; }
    };
    SceneTint sceneTint;  // this frame's, set by PrepareUi
    Vec4      sceneShade; // the shade it was made of (straight alpha)
    // Takes the interface's bottom quad into sceneTint when it is such a shade (and removes it from
    // the list); false leaves the list as it is.
    bool TakeShadeIntoScene();
    // Plain pieces right over the scene (no piece under them) that let almost nothing of it
    // through with the shade composed under them: so composed, as they were with the shade in
    // the list, so that they hide the scene as before.
    void              ComposeOverShade();
    void              FlushUi();
    const AtlasEntry& Sprite(const std::string& name);
};

} // namespace rr
