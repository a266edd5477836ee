#pragma once
// UiSystem: lays out the canvases, routes the pointer to widgets and fills the draw list.
//
// Each frame (all headless):
//   - PreUpdate (step 3 of the frame, after the Starts and before every Update): layout, then
//     the pointer flags of this frame (computed at frame start) go to the widgets, so a click's
//     handlers run in the frame of the release, before the game's Updates.
//   - Render (step 4): layout again (Updates may have moved things); the draw list of the
//     frame is this pass's: root canvases (world-space ones first, farthest first; then
//     screen-space ones by sortingOrder), and in each the hierarchy depth-first, parents before
//     children, siblings by index. Inactive objects and disabled graphics are skipped.
// The list is filled at the first drawList() call after the pass (headless, with no renderer,
// it is never filled), and it is what the pass saw: a graphic that changes or goes later in the
// frame, or another pass (a hit test), fills it first. The renderer reads UiSystem::drawList() in
// its own Render hook; if it runs before ours the list is made on that call, so the order in
// which the systems were installed does not matter.
#include "engine/core/math.h"
#include "engine/scene/frame_loop.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"

#include <optional>
#include <string_view>

namespace rr {

class SceneObject;
namespace ui_detail {
class ParkWatch;
}

class UiSystem : public EngineSystem {
public:
    // Creates the system once and adds it to the frame loop (repeat calls do nothing).
    static UiSystem* Install();
    // Takes it out of the frame loop and drops its state (tests).
    static void      Uninstall();
    static UiSystem* instance();

    // This frame's draw commands in drawing order, in screen pixels.
    static const UiDrawList& drawList();

    // Screen centre (pixels) of the topmost visible UI element whose scene object has this name
    // and is active in the hierarchy; empty when there is none. For `click NAME` of input scripts.
    static std::optional<Vec2> ElementCenter(std::string_view name);
    // The scene object of the topmost pointer target at a screen point (nullptr: none).
    static SceneObject* Raycast(Vec2 screen);
    // Runs a layout pass now.
    static void Layout();

    void PreUpdate() override;
    void Render() override;

    ~UiSystem() override;

private:
    friend void ui_detail::FillPendingList();
    friend class ui_detail::ParkWatch;
    UiSystem();
    struct State;
    State* m_state;
};

} // namespace rr
