#pragma once
// Templates of the race: the runners in their skins, the opponent, the five walls and the two
// kinds of line across a lane.
//
// Built in content/race/: runner_templates.cpp (rig, skins, runners), runner_animation.cpp (poses
// and the runners' animation controller), wall_templates.cpp (the five walls), track_templates.cpp
// (stop line, finish line, coin placeholder), template_parts.h (nodes and coloured parts).
//
// Geometry: runners run toward +z with their feet at y = 0. The root of a wall, a stop line and a
// finish line stands at the z of its near face (the face the runner meets); its volume reaches
// from there toward +z. A runner's collider reaches 0.3 units ahead of its position, so a runner
// enters a volume when it is 0.3 units short of the volume's z.
#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "game/core/runner_type.h"
#include "game/race/wall/wall_type.h"

#include <vector>

namespace rr {

// One look of the player's runner: its name (also the template's), its type and the skin's
// colours. Index 0 of RunnerTemplates is the starting skin.
struct RunnerSkin {
    const char* name;
    PlayerType  type;
};
const std::vector<RunnerSkin>& RunnerSkins();

// What a picture of a skin needs (the result screens draw one per skin): its colours and hat.
enum class SkinHat { Helmet, Cap, WideBrim, Headband };
struct SkinLook {
    Vec4    jacket, trousers, stripe, hat, hatTrim;
    SkinHat hatKind;
};
// The look of RunnerSkins()[skin]; the starting skin's for an index outside it.
SkinLook RunnerSkinLook(size_t skin);

// The player's runner in each skin (PlayerModel with its defaults, PlayerController with the
// skin's type, kinematic body, animator with the runner controller, stun stars, gun parts).
std::vector<Template> RunnerTemplates();
// The opponent's runner: the same rig in the rival's colours, with PlayerModel and the opponent's
// own EnemyController instead of a PlayerController.
Template EnemyRunnerTemplate();

// A wall of one material: a trigger volume on layer 3 tagged "Wall" with WallController,
// WallModel and WallView; the HP label, the crack overlay, the intact visuals, the pieces and the
// hit effect. canShowInProgress is off; a level switches it on right after instantiating.
Template WallTemplate(WallType type);
// The wall's coin until the flying coin of the HUD exists: a "Coin" object with a bare CoinFlight.
Template CoinPlaceholderTemplate();

// A trigger volume tagged "StopLine", marked by a pale line on the ground.
Template StopLineTemplate();
// A trigger volume tagged "FinishLine", shown as a chequered strip with two posts and a banner.
Template FinishLineTemplate();

// Geometry the level files and tests build on.
struct RaceGeometry {
    static constexpr float laneWidth   = 3.0f; // walls and lines span this across x
    static constexpr float wallDepth   = 0.5f; // a wall's volume along z
    static constexpr float wallHeight  = 2.4f;
    static constexpr float lineDepth   = 0.3f; // a stop line's volume along z
    static constexpr float finishDepth = 0.6f;
    static constexpr float runnerReach = 0.3f; // runner collider ahead of its position
};

} // namespace rr
