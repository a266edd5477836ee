#pragma once
// Level files and the build list: reading, checking and the layout rules of a lane.
//
// A level is a JSON file (content/levels/*.json); the build is content/build.json, a list of level
// files with the defaults every level falls back on. docs/levels.md describes both formats.
// Read in content/level/level_reader.cpp (a new field goes there and in LevelSpec below), checked
// in content/level/level_rules.cpp (order errors and layout warnings); json_reader.h is the typed
// JSON reader both use.
//
// Reading never throws and never crashes on a bad file. Two kinds of finding:
//   - errors: the file cannot be used (not JSON, a missing or mistyped field, a value out of
//     range, an unknown material, walls or lines out of order). The level is refused.
//   - warnings: the level loads, but its layout breaks a rule of the race (a stop point too close
//     to or too far from its wall, walls acting together by accident, ...). Each names the wall
//     or line concerned and says what will happen in play.
// Every finding names the file (as the caller labels it), the field and the reason:
//   levels/3.json: player.walls[2].wallType: unknown material "Steel" (expected Glass, Wood, Block, Brick or Rock)
#include "content/finish_templates.h"
#include "engine/core/math.h"
#include "game/core/runner_type.h"
#include "game/race/runner_tuning.h"
#include "game/race/wall/wall_type.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// ---- Findings ---------------------------------------------------------------------------------------
struct LevelIssue {
    enum class Kind { Error, Warning };
    Kind        kind = Kind::Error;
    std::string file;  // as the caller labelled it ("levels/3.json")
    std::string field; // "player.walls[2].wallType"; empty when the whole file is concerned
    std::string reason;

    // "FILE: FIELD: REASON" (without the field when there is none).
    std::string Text() const;
};
using LevelIssues = std::vector<LevelIssue>;
bool HasErrors(const LevelIssues& issues);

// ---- The parsed level -------------------------------------------------------------------------------
struct WallSpec {
    float    z                 = 0.0f; // the near face: the face a runner meets
    WallType wallType          = WallType::Glass;
    bool     canShowInProgress = false;
    int      maxGetCoin        = 3;
    bool     group             = false; // acts together with the wall before it, on purpose
};

// One runner's lane: where it starts, its tuning, its walls and lines (z of the near faces).
struct LaneSpec {
    float                 x     = 0.0f;
    float                 spawn = 0.0f;
    float                 delay = 0.0f; // the opponent's `_delay`; unused for the player
    RunnerTuning          runner;
    std::vector<WallSpec> walls;
    std::vector<float>    stopLines;
    float                 finishLine = 0.0f;
};

// The longest level name, in characters: one line of the title card.
inline constexpr size_t kMaxLevelNameLength = 24;

struct LevelSpec {
    std::string file; // the label findings use
    std::string name; // "name": the title card's line and the scene's name (the file's stem without one)
    // The model's editor values.
    bool  isWithEnemy    = true;
    bool  deleteAllSaves = false;
    float FinishTime     = 10.0f;
    int   xBonus         = 1;
    // The track: z of the start, the end and the finish set.
    float    pointStart       = 0.0f;
    float    pointEnd         = 0.0f;
    float    pointForFinisher = 0.0f;
    LaneSpec player, enemy;
    // "player.playerType": the player's runner is of this type whatever its skin (empty: the
    // skin's own type).
    std::optional<PlayerType> playerType;
    // "finish.fire" and "finish.shooting": the finish stages.
    FireStageTuning     fire;
    ShootingStageTuning shooting;
    // The camera rig.
    float cameraSpeed = 2.5f;
    Vec4  sky{0.55f, 0.75f, 0.95f, 1.0f};
    // Tuning overlays placed by the file ("tuning": names from TuningOverlayNames()).
    std::vector<std::string> tuning;
    // Set by the command line, not by the file: --tuning (the panel with every overlay) and
    // --hand (the hand that follows the finger).
    bool tuningPanel = false;
    bool hand        = false;
};

// What a level falls back on for everything it leaves out (the "defaults" of build.json, over
// the values below).
struct LaneDefaults {
    float        x     = 0.0f;
    float        spawn = 0.0f;
    float        delay = 0.0f;
    RunnerTuning runner;
    bool         canShowInProgress = false; // for each wall of the lane
    int          maxGetCoin        = 3;
};
struct LevelDefaults {
    bool         isWithEnemy    = true;
    bool         deleteAllSaves = false;
    float        FinishTime     = 10.0f;
    int          xBonus         = 1;
    LaneDefaults player{.x = -2.0f, .canShowInProgress = true};
    LaneDefaults enemy{.x = 2.0f, .delay = 1.0f};
    float        cameraSpeed = 2.5f;
    Vec4         sky{0.55f, 0.75f, 0.95f, 1.0f};
};

// ---- The layout rules (see docs/levels.md) -----------------------------------------------------------
// Worked out from the race's own numbers (game/race/race_rules.h): the runners' look-ahead, the
// release margin, the damage steps and the opponent's stop distances.
struct LayoutRules {
    // How far the opponent's stop point may lie before its wall: its longest charge still sees it.
    static float EnemyStopLimit();
    // Distance behind the stop point at which a player's charge reaches `percent` of maxDistance.
    static float ChargeBack(float maxDistance, int percent);
    // The player's charge that matches a material: from (first percentage of its damage step)
    // to (first percentage of the next step, or the charge cap for Rock), in units back.
    static float MatchLow(WallType type, float maxDistance);
    static float MatchHigh(WallType type, float maxDistance);
};

// ---- Reading ----------------------------------------------------------------------------------------
// Parses a level from its text. Findings go to `issues` (labelled `file`); the level is returned
// when there is no error. Layout warnings are checked too.
std::optional<LevelSpec> ParseLevel(std::string_view text, const std::string& file, const LevelDefaults& defaults,
                                    LevelIssues& issues);
// Reads the file at `path` and parses it; `label` names it in findings (empty: the path).
std::optional<LevelSpec> LoadLevelFile(const std::string& path, const LevelDefaults& defaults, LevelIssues& issues,
                                       const std::string& label = {});
// The layout warnings of a parsed level (ParseLevel already adds them).
void CheckLayout(const LevelSpec& level, LevelIssues& issues);

// The build: the defaults and the level files in build order, as written in build.json
// (relative to the folder of build.json).
struct BuildSpec {
    LevelDefaults            defaults;
    std::vector<std::string> scenes;
    std::string              folder; // where the scene paths are relative to
};
std::optional<BuildSpec> ParseBuild(std::string_view text, const std::string& file, LevelIssues& issues);
std::optional<BuildSpec> LoadBuildFile(const std::string& path, LevelIssues& issues, const std::string& label = {});

// The folder of the shipped content (build.json, levels/): $RAMRUN_CONTENT_DIR when set, else
// the source folder the program was built from.
std::string ContentDir();
// ContentDir()/build.json
std::string BuildFilePath();

// Loads every level of the build at `buildPath` (labelled relative to its folder, e.g.
// "levels/3.json"). All files are read, so every error of every file is reported at once.
// Returns the levels only when none has an error.
std::optional<std::vector<LevelSpec>> LoadBuildLevels(const std::string& buildPath, LevelIssues& issues);
// The defaults of the build at `buildPath`, or the built-in ones when the file does not exist.
// nullopt (with the errors) when it exists but is bad.
std::optional<LevelDefaults> LoadDefaults(const std::string& buildPath, LevelIssues& issues);

} // namespace rr
