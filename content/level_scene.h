#pragma once
// The level scene: everything a parsed level file describes, built into a scene.
//
// A level scene holds, in build order:
//   - the light, the ground (with a collider the wall pieces land on), the lanes and some scenery;
//   - "Level": the Model (editor values from the file, spawn points and track points as child
//     transforms, the runner templates with the level's tuning, the finish sets, the skin
//     pictures) and the level's progression events (GA);
//   - each lane's walls (WallTemplate at their z, with canShowInProgress and maxGetCoin), stop
//     lines and finish line; the opponent's lane only when the level has an opponent;
//   - the camera rig at the player's start (its speed and the sky colour from the file) and the
//     interface canvas with the race HUD and the start screen.
// The Model's Awake (after the whole scene is built) spawns the runners from those templates.
#include "content/level.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"

#include <vector>

namespace rr {

// A runner template whose PlayerModel takes `tuning` as its editor values: the base template is
// built, then the values are set, so they are in place before the runner's Awake and Start.
Template TunedRunner(const Template& base, const RunnerTuning& tuning);

// The opponent's template with the level's tuning, and its EnemyController's `_delay` set.
Template TunedEnemy(const Template& base, const RunnerTuning& tuning, float delay);

// The stop line of a level: StopLineTemplate() whose volume stops its runner once and then
// switches itself off, so the runner's next run (from where it stood, after walking back out of
// the volume to charge) is not stopped by the same line again.
Template LevelStopLineTemplate();

// The finish-stage sets of the model with the level's tuning: [0] for the Fireman type, [1] for the
// Policeman type.
std::vector<Template> FinisherTemplates(const LevelSpec& level);

// The model's `players` (WornRunners) with the level's tuning and bullet; with "player.playerType"
// each skin of the other type gives way to the nearest skin of that type.
std::vector<Template> PlayerTemplates(const LevelSpec& level);

// The model's `players`: entry k is the runner in the skin the player has opened last while skin
// k is the one being unlocked (entry 0: the starting skin), so the runner wears the skin just
// won. The pictures (SkinSpriteNames) keep the plain order: entry k shows skin k.
std::vector<Template> WornRunners();

// Picture names of the skins (one per entry of RunnerTemplates()) and their backgrounds.
std::vector<std::string> SkinSpriteNames();
std::vector<std::string> SkinBackgroundNames();

// Builds the level into `scene` (called inside the scene's build).
void BuildLevelScene(Scene& scene, const LevelSpec& level);

// One scene of the build per level, in order.
SceneDesc              LevelSceneDesc(LevelSpec level);
std::vector<SceneDesc> LevelBuildList(const std::vector<LevelSpec>& levels);

} // namespace rr
