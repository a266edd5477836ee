#pragma once
// The tuning overlays of a level and the hand that follows the finger: what a level file's
// "tuning" list and the --tuning and --hand options put into a level scene.
//
// Each overlay sits on a child of the scene's "Tuning" object, named as the overlay; the sliders
// and the opponent switch are drawn as rows of the ImGui "Tuning" window (TuningRow). The panel of
// --tuning carries every overlay, with StopGame on an inactive object that its "Stop game" button
// activates (a StopGame listed by the level file is placed active and ends the level at its start).
#include "engine/scene/scene.h"

#include <string>
#include <string_view>
#include <vector>

namespace rr {

// ShowFPS, SliderBack, SliderRun, SliderFinishTime, ToogleEnemy, StopGame, Check: the names a
// level file may list under "tuning", in the order the panel shows them.
const std::vector<std::string>& TuningOverlayNames();
bool                            IsTuningOverlayName(std::string_view name);

// The slider ranges of the panel.
struct TuningRanges {
    static constexpr float chargeMin = 0.5f, chargeMax = 10.0f; // SpeedForCharging, units per second
    static constexpr float runMin = 1.0f, runMax = 30.0f;       // SpeedForRun, units per second
    static constexpr float finishMin = 0.0f, finishMax = 30.0f; // FinishTime, seconds
};

// Builds the "Tuning" object with the overlays listed in `placed` (each once, unknown names
// skipped) and, with `panel`, every other one as well, StopGame behind the button. Nothing is
// built when both are empty.
void BuildTuning(Scene& scene, const std::vector<std::string>& placed, bool panel);

// A canvas above every other one with the hand image and its MarketingHand; the hand takes no
// pointer presses.
Template MarketingHandTemplate();

} // namespace rr
