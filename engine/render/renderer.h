#pragma once
// Renderer: the OpenGL ES 3.0 renderer of the window mode. An EngineSystem: in the frame's
// render step it draws the 3D scene (sky and endless ground, opaque renderers, blob shadows,
// transparent renderers back to front, particles) and then the interface draw list; at the end of
// the GUI pass it draws the GUI labels (ImGui's windows follow, drawn by the ImGui layer).
//
// Created by the window once its GL context is current; headless runs never make one (the
// components it draws simulate without it).
// Draws are batched: one instanced draw per mesh kind (per-instance matrix and colours), the
// interface in as few draws as the atlas and clipping allow, text from a glyph cache.
#include "engine/core/math.h"
#include "engine/scene/frame_loop.h"
#include "engine/ui/draw_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rr {

// Pixels read back from the frame: RGBA, rows top first.
struct FrameImage {
    int                  width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The colour at (x, y) in window pixels with the origin at the BOTTOM-left (like Input and
    // the UiDrawList), 0–1 per channel; (0,0,0,0) outside.
    Vec4 At(int x, int y) const;
    // Writes a PNG; false (and `error`) on failure.
    bool SavePng(const std::string& path, std::string& error) const;
    // A smaller copy `newWidth` pixels wide, the height in proportion, each pixel the average of
    // the area it covers (text stays smooth). A width of at least this one's gives a plain copy.
    FrameImage ScaledToWidth(int newWidth) const;
};

// The passes of a frame, in their order (for the per-pass timing).
enum class RenderPass { Clear, Background, Opaque, Shadows, Transparent, Particles, Interface, Count };
const char* RenderPassName(RenderPass pass);

struct RenderStats {
    int drawCalls     = 0; // this frame
    int meshInstances = 0; // drawn
    int culled        = 0; // mesh renderers left out: wholly outside the view
    int painted       = 0; // of those drawn, lying flat on the ground and painted into it
    int meshTriangles = 0; // the mesh renderers' triangles sent to be drawn (culled or not by their facing)
    int particles     = 0;
    // Particles left out before they cost a vertex, each under the first reason that holds: too
    // faint (faded or fogged to under half a 255th of opacity), wholly off the screen or
    // behind the camera, wholly behind an interface panel that hides the scene, or thinned out of
    // a far or deep effect; and of those drawn, how many are under a pixel across.
    int particlesFaded = 0, particlesOffScreen = 0, particlesBehindUi = 0, particlesThinned = 0;
    int particlesTiny = 0;
    // Mesh renderers and blob shadows in view but left out: wholly behind an interface panel that
    // hides the scene (SetLeaveOutUnseen).
    int meshesBehindUi = 0, shadowsBehindUi = 0;
    // Screen pixels the particle billboards cover, summed over the particles (in view, in front
    // of the camera): the particles' share of the frame's fill.
    double particlePixels = 0.0;
    int    uiQuads        = 0;
    int    uiBakedLabels  = 0; // labels drawn as one baked quad each (SetInterfaceLabelBakes)
    int    uiGroups       = 0; // runs of commands drawn as one picture each (SetInterfaceGroupBakes)
    // Rows of the glyph and baked-label atlases uploaded this frame (texture uploads).
    int uiUploadRows = 0;
    int shadeInScene = 0; // 1 when a shade over the whole screen went into the scene (SetShadeInScene)
    // Screen pixels the interface's shapes cover, summed (once plain stacks are composed), and
    // those of them behind which the scene is not drawn (near-opaque panels over it).
    double uiPixels = 0.0, uiHiddenPixels = 0.0;
    // uiPixels by kind: sprite parts that read the atlas, glyph quads, baked labels, plain quads
    // (the parts of sprites and groups drawn without their texture too), the textured parts of
    // groups' pictures; and those of world-space commands.
    double uiSpritePixels = 0.0, uiGlyphPixels = 0.0, uiLabelPixels = 0.0, uiPlainPixels = 0.0, uiGroupPixels = 0.0;
    double uiWorldPixels = 0.0;
    // Screen pixels where the background wrote the depth of what it painted into the ground
    // (where something may lie below it).
    double groundDepthPixels = 0.0;
    // Screen pixels the background left out: under an interface panel that hides the scene.
    double backgroundLeftOutPixels = 0.0;
    // With SetCountFragments: the opaque pass's fragments rasterised (facing the camera), those
    // past the depth test (shaded), and the pixels these cover; shaded less covered is the
    // pixels shaded more than once, rasterised less shaded those the depth test turned away.
    double opaqueRasterised = 0.0, opaqueShaded = 0.0, opaqueCovered = 0.0;
    // With SetCountFragments: the opaque triangles sent this frame by mesh name.
    std::vector<std::pair<std::string, int>> trianglesByMesh;
    // Wall-clock ms of each pass of the last frame, with SetPassTiming on (else 0).
    float passMs[static_cast<int>(RenderPass::Count)] = {};
    // The game thread's CPU ms of each pass of the last frame (the renderer's work and the
    // driver's vertex work and binning; the shading runs on the driver's threads), with
    // SetPassTiming on (else 0).
    float passCpuMs[static_cast<int>(RenderPass::Count)] = {};
};

class Renderer : public EngineSystem {
public:
    // Needs a current GL ES 3 context. Loads the fonts (DejaVu Sans Bold and Regular from
    // fonts-dejavu-core); on failure returns nullptr and a one-line `error` naming the files
    // looked for.
    static std::unique_ptr<Renderer> Create(std::string& error);
    // The renderer alive now (nullptr headless).
    static Renderer* instance();
    ~Renderer() override;

    // Drawable size in pixels; the window calls this on every resize.
    void SetViewport(int width, int height);
    int  viewportWidth() const;
    int  viewportHeight() const;

    // Where the interface comes from: by default the interface toolkit's UiSystem::drawList()
    // when a UiSystem is installed. Tests may hand a list of their own (nullptr: back to default).
    void SetUiDrawList(const UiDrawList* list);

    // The frame drawn so far (call after FrameLoop::Frame and before the buffer swap).
    FrameImage ReadPixels() const;

    const RenderStats& stats() const;
    // Times each pass by finishing the GL work after it (for measuring only: it stops the driver
    // from overlapping passes, so the frame gets slower).
    void SetPassTiming(bool on);
    // Counts the opaque pass's fragments (RenderStats::opaqueRasterised ...), for measuring only:
    // the pass is drawn three times and read back, and the frame's sky and ground are lost.
    void SetCountFragments(bool on);
    // Leaves a pass out of the frame (for measuring what it costs; Clear always runs).
    void SetPassEnabled(RenderPass pass, bool on);
    // The interface's shortcuts (on by default): plain quads stacked on plain quads drawn as one
    // layer, the scene behind near-opaque panels left out, sprites drawn as their plain and
    // textured parts without their clear ones. Off, every layer and sprite is drawn whole: the
    // picture to compare with, and the cost to measure against.
    void SetInterfaceShortcuts(bool on);
    // With the shortcuts (on by default): the interface's plain quads blended premultiplied (ONE,
    // ONE_MINUS_SRC_ALPHA), and those the scene does not show through written without blending,
    // both cheaper per pixel on llvmpipe; off, they blend with SRC_ALPHA as the sprites do.
    void SetInterfacePlainBlends(bool on);
    // With the shortcuts (on by default): a label without colour tags that stays where it is
    // drawn as one quad of its baked picture, read texel for pixel, instead of a quad a glyph;
    // off, as its glyphs.
    void SetInterfaceLabelBakes(bool on);
    // With the shortcuts (on by default): a run of the interface's commands each inside the first
    // one's rectangle (a panel with what is on it, a label over its shadow) drawn the same two
    // frames running is made into one picture on whole pixels, drawn texel for pixel as its clear,
    // plain and textured parts; off, command by command.
    void SetInterfaceGroupBakes(bool on);
    // With the group bakes, off by default: a small group that does not stand still (a label
    // over a wall, a runner's marker on the progress bar) is made into a picture every frame,
    // exact where it stands, instead of drawn command by command. Measured: no faster on
    // llvmpipe, and about 3.5 ms more CPU a frame in the race.
    void SetInterfaceMovingGroups(bool on);
    // With the shortcuts (on by default): a see-through plain quad over the whole screen at the
    // bottom of the interface (the result screens' shade) is folded into the scene's colours
    // instead of blended over them, the same picture; off, blended over the scene.
    void SetShadeInScene(bool on);
    // On (the default), a soft round particle's quad reaches only as far out as its opacity, which
    // falls off to nothing at its edge, stays at half a 255th or more (no pixel beyond changes):
    // a faint one covers a good part fewer pixels. Off, the quad reaches to its edge.
    void SetParticlesTrimmed(bool on);
    // On (the default), opaque boxes and planes lying flat on the endless ground (roads, their
    // tops at most a few hundredths above it) are painted into the ground by the background
    // pass, which then counts them; off, they are drawn as meshes like everything else.
    void SetPaintFlatOnGround(bool on);
    // On (the default), a round mesh (sphere, capsule, cylinder, cone) small on the screen is drawn
    // with as few segments as keep its outline within half a pixel of the round one (never more
    // than its own); off, every mesh is drawn as made.
    void SetMeshDetailBySize(bool on);
    // On (the default), a flat-faced mesh (a box) that reaches over neither end of the fog has its
    // fog worked out per vertex, which gives the same picture there for less work per pixel; off,
    // only meshes small against the fog's range do (where it is as good as exact).
    void SetFogPerVertexWhereExact(bool on);
    // On (the default), the background pass writes the depth of what it paints into the ground
    // only where something drawn later can lie behind it, and draws everything else with the
    // depth test off (llvmpipe's cheaper way); off, it writes the depth of every pixel: the
    // picture to compare with, and the cost to measure against.
    void SetGroundDepthWhereNeeded(bool on);
    // On (the default), the background is drawn around the largest near-opaque panel of the
    // interface that hides the scene (with the interface's shortcuts on), not under it; off, it
    // is drawn over the whole screen.
    void SetBackgroundAroundInterface(bool on);
    // On (the default), what cannot show is not sent at all: a mesh, blob shadow or particle whose
    // bounds on the screen lie wholly inside the largest rectangle of the interface's panels that
    // hide the scene (with the interface's shortcuts on), and a mesh in view by its bounding
    // sphere but off the screen by its box; off, the depth test and the clipping turn their pixels
    // away one by one (the picture is the same).
    void SetLeaveOutUnseen(bool on);
    // On (the default), the frame so far goes to the driver after the background pass when the
    // interface covers less than half the screen, so that a software driver's threads shade the
    // sky and ground while the rest is sent; off, the frame goes to it whole at the swap.
    void SetFlushAfterBackground(bool on);
    // For measuring what kinds of the interface's pieces cost: the commands `leaveOut` returns
    // true for are not drawn (nullptr: all are).
    void SetInterfaceLeaveOut(std::function<bool(const UiDrawCmd&)> leaveOut);
    // Called in each frame's render step before anything is drawn into the frame (the window
    // shows the frame before there).
    void SetBeforeDrawing(std::function<void()> hook);
    // On (the default), that call comes once the frame's own CPU work is done (the interface laid
    // out, the scene walked, the background's bands worked out), just before its first draw: a
    // software driver still shading the frame before then waits less for this one. Off, it comes
    // once the interface is laid out.
    void SetPrepareBeforePresent(bool on);

    void Render() override;
    void EndGUI() override;

    // Draws a draw list now (the renderer uses it for the interface and the GUI labels).
    void DrawUi(const UiDrawList& list);

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The font files the renderer looks for, bold first.
const std::vector<std::string>& FontSearchPaths(bool bold);

} // namespace rr
