#pragma once
// Model: the game-wide state of the level being played, reached through Model::Instance().
//
// One Model sits on one scene object of every level scene. In its Awake it becomes the Instance,
// restores the saved progress from the settings store, spawns the player's runner in its skin,
// the opponent and the finish set for the runner's type, so every Start of the scene can rely on
// Instance, PlayerGO and EnemyGO. Save() writes the progress back. A scene load destroys the
// model with its scene; the next scene's model takes over Instance.
//
// Saved progress (settings store, key: kind, default when absent):
//   "SkinIndex" int 1, "SkinIndexBG" int 1, "SkinProgress" float 0, "SkinIsOpen" int 0 (read as
//   open when above 0, written as 1 or 0), "Level" int 1, "TotalCountMoney" int 0,
//   "CurrentLeaderPosition" int 10000.
// Beside them, the best stars of each level scene: "BestStars" followed by the scene's build
// index, int 0 (no won play of it yet), written by Save after a win that earned more stars.
//
// A damaged set-up or a stored value the scene cannot serve never crashes a level; each such
// problem writes one error line per model:
//   - a skin index outside 1 .. number of skins - 1 (for instance left by a build that had more
//     skins, or a negative one) restarts at target 1, the way the record wraps after its last
//     target; with fewer than two skins the only target the record knows is 1 as well;
//   - a stored fill that is not a number or below 0 reads as 0; a level below 1 reads as 1;
//   - a runner index that `players` cannot serve falls back to entry 0; with no players at all,
//     or no enemies when isWithEnemy is set, nothing is spawned;
//   - a runner without an IRunnerTypeSource component, or a missing finish set, spawns no finish set;
//   - a missing spawn point spawns at the world origin;
//   - GetSprite / GetSpriteBG with an index outside their array use the same rule as the skin
//     index (target 1, else entry 0; "" for an empty array).
#include "engine/rx/observable.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/core/runner_type.h"
#include "game/core/scene_property.h"
#include "game/core/skin_controller.h"

#include <string>
#include <vector>

namespace rr {

class CanvasController; // the interface canvas of the level (screens)

class Model : public Component {
public:
    // ---- Editor values (set by the scene builder before Awake)
    bool deleteAllSaves = false; // wipe the settings store at every model creation
    bool isWithEnemy    = false; // spawn the opponent runner

    // The model of the current scene; nullptr when no model lives.
    static Model* Instance() { return s_instance; }
    // The camera has once arrived at the player's runner in this process (it then skips its
    // opening flight on every later level). Outlives scene loads.
    static inline bool CamToPlayer = false;
    // The first scene of the process was chosen by hand (ramrun --scene N): it is the scene of
    // level `level` (N + 1, the scene's place in the build), so the first model shows that level
    // instead of the saved one and plays the chosen scene rather than jumping to a random one.
    static void ChooseFirstLevel(int level) { s_chosenLevel = level; }

private:
    static inline Model* s_instance     = nullptr;
    static inline bool   IsNotFirstGame = false; // the first-game check of Load has run in this process
    static inline int    s_chosenLevel  = 0;     // ChooseFirstLevel, until the first model takes it

public:
    float FinishTime = 10.0f; // seconds allowed for the finish stage; counted down by the HUD

    // ---- Owned parts and level state
    SceneProperty&       SceneController() { return _sceneController; }
    const SceneProperty& SceneController() const { return _sceneController; }

    // The canvas of the level and its transform, which the walls' coins are made under (so the
    // race needs nothing of the screens to pay them); set by the canvas component when it starts.
    Ref<CanvasController> Canvas() const { return _canvas; }
    Ref<Transform>        CanvasTransform() const { return _canvasTransform; }
    void                  SetCanvas(Ref<CanvasController> canvas, Ref<Transform> canvasTransform) {
                         _canvas          = canvas;
                         _canvasTransform = canvasTransform;
    }

    IntReactiveProperty                CountMoney{0}; // coins of this level
    IntReactiveProperty                Level{0};      // the level number, from 1 once loaded
    ReactiveProperty<Ref<SceneObject>> PlayerGO;      // the player's runner (owned by the scene)
    ReactiveProperty<Ref<SceneObject>> EnemyGO;       // the opponent runner, empty without isWithEnemy

    int  TotalCountMoney() const { return _totalCountMoney; }
    void SetTotalCountMoney(int v) { _totalCountMoney = v; }

    rr::SkinController&       SkinController() { return _skinController; }
    const rr::SkinController& SkinController() const { return _skinController; }
    void                      SetSkinController(const rr::SkinController& s) { _skinController = s; }

    bool IsWin() const { return _isWin; } // set by every publisher of stopGame just before publishing
    void SetIsWin(bool v) { _isWin = v; }
    int  CountWalls() const { return _countWalls; } // each wall adds 1 when it starts
    void SetCountWalls(int v) { _countWalls = v; }
    int  CurrentLeaderPosition() const { return _currentLeaderPosition; }
    void SetCurrentLeaderPosition(int v) { _currentLeaderPosition = v; }
    int  CountStars() const { return _countStars; }
    void SetCountStars(int v) { _countStars = v; }
    // The most stars a won play of this level scene has earned (0 to 3), as stored; the start
    // screen shows them.
    int BestStars() const { return _bestStars; }

    // ---- More editor values
    Ref<Transform>           pointForPlayer;   // spawn point of the player's runner
    Ref<Transform>           pointFotEnemy;    // spawn point of the opponent
    std::vector<std::string> skinSprites;      // skin pictures (sprite names); its length is the number of skins
    std::vector<std::string> skinSpritesBG;    // background pictures of the skins, same index
    std::vector<Template>    players;          // the player's runner in each skin
    std::vector<Template>    enemies;          // opponent runners; only the first is used
    Ref<Transform>           pointForFinisher; // spawn point of the finish set
    std::vector<Template>    finishers;        // [0] fire-hose set (Fireman), [1] shooting set (Policeman)
    int                      xBonus = 0;       // coin multiplier, +1 per fire put out / target down
    Ref<Transform>           pointStart;       // start of the track (the HUD reads its z)
    Ref<Transform>           pointEnd;         // end of the track (HUD, camera look point)

    ~Model() override;

    void Awake() override;
    void OnDestroy() override;

    // Level + 1, then writes the seven keys (and, after a win with more stars than the best of this
    // scene, its "BestStars") and flushes the store, so a finished level survives a crash right
    // after it.
    void Save();

    const std::string& GetSprite(int index);
    const std::string& GetSpriteBG(int index);

    // For tests only: puts the two process-wide flags (CamToPlayer, the first-game check) back to
    // their values at process start.
    static void ResetProcessStatics();

private:
    void               Load();
    void               SpawnFinisher();
    const std::string& SpriteAt(const std::vector<std::string>& sprites, int index, bool& warned, const char* what);

    SceneProperty         _sceneController;
    Ref<CanvasController> _canvas;
    Ref<Transform>        _canvasTransform;
    int                   _totalCountMoney = 0;
    rr::SkinController    _skinController;
    bool                  _isWin                 = false;
    int                   _countWalls            = 0;
    int                   _currentLeaderPosition = 0;
    int                   _countStars            = 0;
    int                   _bestStars             = 0;
    bool                  _warnedSprite          = false;
    bool                  _warnedSpriteBG        = false;
};

} // namespace rr
