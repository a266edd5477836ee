#pragma once
// Templates of the camera rig and the interface canvas, and the small builders the screen panels
// are laid out with.
//
// Camera rig: the root carries CameraController and an Animator with the rig controller; the
// camera itself is the child "Camera" (tagged "MainCamera"). The controller moves only the rig;
// every view is a pose of the camera child relative to the rig, set by the rig's animation:
//   "Follow"          (default) behind and above the runner, looking down the lane toward +z
//   "Wall"            while "Wall_b": closer and lower, toward the wall; its clip clears "Wall_b"
//                     at its end through CameraController::SetFalseWall
//   "Finish"          while "Finish_b": high over the fire-hose stage beyond the finish line
//   "FinishShooting"  while "FinishShooting_b": over the runner's shoulder toward the targets
//   "Shake"           on the trigger "Shake": a short jolt of the follow view
//
// Canvas: a screen-space canvas (1080×1920 reference, portrait) with CanvasController and the
// start panel. Other panels (the race HUD, the result screens) slot in through PanelBuilder:
// each builder gets the canvas object and adds its panel as a direct child. Two ways in:
//   - AddPanelBuilder(name, build): once per process (e.g. where the game is set up); every
//     canvas built afterwards gets the panel, whoever calls CanvasTemplate();
//   - CanvasTemplate({build, ...}): panels for that one template.
// Children of the canvas, in order: registered panels (in order of registration), the template's
// own extra panels, then the start panel, which is drawn on top at load. CanvasController finds
// the first of them that carries a ProgressView.
#include "engine/anim/state_machine.h"
#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/ui/draw_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rr {

class RectTransform;
class Image;
class Text;
class Button;

// ---- Camera rig ------------------------------------------------------------------------------------
Template CameraRigTemplate();
// The rig's animation controller (shared by every rig).
std::shared_ptr<StateMachine> CameraRigController();

// A view: where the camera child sits relative to the rig, and how it is turned.
struct RigView {
    Vec3 position;
    Vec3 euler; // degrees; positive x looks down
};
struct CameraViews {
    static RigView Follow();
    static RigView Wall();
    static RigView Finish();
    static RigView FinishShooting();
    // Laid over the follow view by the rig's weights: the raised view of the opening flight
    // ("Flight") and the lean up at the longest charge ("Charge"), which keeps the wall ahead
    // clear of the HUD's top rows.
    static RigView         Flight();
    static RigView         Charging();
    static constexpr float wallClip  = 1.2f; // seconds the wall view holds before it clears "Wall_b"
    static constexpr float shakeClip = 0.4f;
};

// ---- Canvas ----------------------------------------------------------------------------------------
using PanelBuilder = std::function<void(SceneObject& canvas)>;
Template CanvasTemplate(std::vector<PanelBuilder> extraPanels = {});
// Registers a panel for every canvas built from now on; registering a name again replaces it.
void AddPanelBuilder(std::string name, PanelBuilder build);
void RemovePanelBuilder(const std::string& name);
// The start screen alone (MainView + MainPresenter, content with b_Start, t_level, t_MedalCount).
void BuildStartPanel(SceneObject& canvas);
// The pause screen (PauseView: "PAUSED", "TAP TO RESUME" on a dimmed screen), over every other
// panel; content/pause_template.cpp.
void BuildPausePanel(SceneObject& canvas);

// ---- Builders for panel layouts (canvas units; anchors and pivots 0–1 of the parent) --------------------
namespace ui_build {

// A panel object stretched over its parent with its content as child 0 (also stretched).
struct PanelObjects {
    SceneObject* panel   = nullptr;
    SceneObject* content = nullptr;
};
PanelObjects MakePanel(SceneObject& canvas, std::string name, bool contentActive = true);

// An element anchored at one point of its parent (anchors and pivot there unless `pivot` is given).
RectTransform* MakeRect(SceneObject& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size);
RectTransform* MakeRect(SceneObject& parent, std::string name, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
// An element stretched over its parent.
RectTransform* MakeStretched(SceneObject& parent, std::string name);
// An image (not a pointer target unless it is made one).
Image* MakeImage(SceneObject& parent, std::string name, std::string sprite, Vec4 color, Vec2 anchor, Vec2 position,
                 Vec2 size);
// A text label (never a pointer target).
Text* MakeLabel(SceneObject& parent, std::string name, std::string text, float fontSize, Vec4 color, Vec2 anchor,
                Vec2 position, Vec2 size, TextAlign align = TextAlign::MiddleCenter);
// A rounded button with a drop shadow and a caption; the Button sits on the object named `name`.
Button* MakeButton(SceneObject& parent, std::string name, std::string caption, Vec4 color, Vec4 shadow, Vec2 anchor,
                   Vec2 position, Vec2 size, float fontSize);

} // namespace ui_build

} // namespace rr
