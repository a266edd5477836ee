#pragma once
// The race HUD panel and the walls' flying coin.
//
// HUD (a panel of the canvas, laid out for a phone held upright, 1080 canvas units across):
//   top row      level pill on the left ("LEVEL" and t_Level), the three stars in the middle
//                (lit by the coins-to-walls ratio; each pops in and turns gold), coin pill on the
//                right (coin icon and t_CountMoney, where the flying coins land)
//   under it     the progress bar i_Progress (filled to the player's progress) with a finish
//                flag at its end, wall markers across it, the player's marker above it and the
//                opponent's below it
//   middle       the rating message t_Message on a coloured pill; its clip pops it in, holds,
//                fades and ends by calling DisableMe::Disable
//   bottom       the tap hint (a tapping hand, "TAP TO RUN") and Infinity (a hand tracing a
//                figure eight, "HOLD AND DRAG TO AIM") for the finish stage
// The content starts hidden; the HUD shows itself at startGame. Its end animation (enabled at
// stopGame) fades it out.
//
// The coin: a coin image under the canvas with MoveToUI (the flight to t_CountMoney), an arrival
// animation (disabled until it lands: it swells, fades and hides itself through DisableMe).
#include "content/screens_templates.h"
#include "engine/scene/scene.h"

#include <vector>

namespace rr {

// Adds the HUD panel (ProgressView + ProgressPresenter) to the canvas as a direct child.
// It is a PanelBuilder for CanvasTemplate.
void BuildHudPanel(SceneObject& canvas);
// The level canvas: the HUD first (so CanvasController finds it), then `more` panels, then the
// start screen on top. One HUD per canvas: the stars it lights are counted in the model.
Template HudCanvasTemplate(std::vector<PanelBuilder> more = {});

// The coin a wall pays: copy it under the canvas and set its `from`.
Template CoinTemplate();

// Numbers the HUD is built with (canvas units and seconds).
struct HudLayout {
    static constexpr float barWidth    = 820.0f; // i_Progress: the W of the marker placement
    static constexpr float topBand     = 335.0f; // the top row and the progress bar reach this far down
    static constexpr float messageClip = 1.2f;   // the rating's pop, hold and fade
    static constexpr float starClip    = 0.5f;
    static constexpr float endClip     = 0.45f; // the HUD fading out at the end of the level
    static constexpr float coinArrival = 0.3f;  // the coin's swell at the counter
    static constexpr float coinSpeed   = 7.0f;  // MoveToUI::speed
    static constexpr float coinSize    = 92.0f;
};

} // namespace rr
