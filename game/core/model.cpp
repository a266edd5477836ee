// The game model: restoring and saving progress, spawning the level's runners and finish set.
#include "game/core/model.h"

#include "engine/core/log.h"
#include "engine/platform/settings_store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace rr {

namespace {
constexpr const char* kSkinIndex             = "SkinIndex";
constexpr const char* kSkinIndexBG           = "SkinIndexBG";
constexpr const char* kSkinProgress          = "SkinProgress";
constexpr const char* kSkinIsOpen            = "SkinIsOpen";
constexpr const char* kLevel                 = "Level";
constexpr const char* kTotalCountMoney       = "TotalCountMoney";
constexpr const char* kCurrentLeaderPosition = "CurrentLeaderPosition";

const std::string kNoSprite;

// The key of the best stars of a level scene: "BestStars" and its build index.
std::string BestStarsKey(const Component& c) {
    const Scene* scene = c.gameObject() ? c.gameObject()->scene() : nullptr;
    return "BestStars" + std::to_string(scene ? scene->buildIndex() : 0);
}

// Where to spawn: the world position of the point, or the origin when the scene lacks it.
Vec3 SpawnPosition(const Ref<Transform>& point, const char* what) {
    if (Transform* t = point.Get()) return t->position();
    LogError(std::string("Model: ") + what + " is not set; spawning at the world origin");
    return Vec3(0.0f);
}

// The last skin target the record can reach with `skins` skins (targets start at 1).
int LastTarget(int skins) { return skins >= 2 ? skins - 1 : 1; }

// Brings a stored skin index back to a target the scene can serve: anything outside 1 .. last
// target restarts at 1, as the record itself does after its last target.
void RepairSkinIndex(int& index, int skins, const char* key) {
    if (index >= 1 && index <= LastTarget(skins)) return;
    LogError(std::string("Model: stored \"") + key + "\" " + std::to_string(index) + " is outside 1.." +
             std::to_string(LastTarget(skins)) + " for " + std::to_string(skins) + " skins; using 1");
    index = 1;
}
} // namespace

Model::~Model() {
    if (s_instance == this) s_instance = nullptr;
}

void Model::Awake() {
    s_instance = this;
    Load();
    SpawnFinisher();
}

void Model::OnDestroy() {
    if (s_instance == this) s_instance = nullptr;
}

void Model::ResetProcessStatics() {
    CamToPlayer    = false;
    IsNotFirstGame = false;
    s_chosenLevel  = 0;
}

void Model::Load() {
    if (deleteAllSaves) SettingsStore::DeleteAll();

    rr::SkinController& skin = _skinController;
    skin.maxIndexValue       = static_cast<int>(skinSprites.size());

    skin.indexSkin         = SettingsStore::GetInt(kSkinIndex, 1);
    skin.indexSkinBG       = SettingsStore::GetInt(kSkinIndexBG, 1);
    skin.currentProcent    = SettingsStore::GetFloat(kSkinProgress, 0.0f);
    skin.skinIsOpen        = SettingsStore::GetInt(kSkinIsOpen, 0) > 0;
    int level              = SettingsStore::GetInt(kLevel, 1);
    _totalCountMoney       = SettingsStore::GetInt(kTotalCountMoney, 0);
    _currentLeaderPosition = SettingsStore::GetInt(kCurrentLeaderPosition, 10000);

    RepairSkinIndex(skin.indexSkin, skin.maxIndexValue, kSkinIndex);
    RepairSkinIndex(skin.indexSkinBG, skin.maxIndexValue, kSkinIndexBG);
    if (!std::isfinite(skin.currentProcent) || skin.currentProcent < 0.0f) {
        LogError("Model: stored \"SkinProgress\" " + std::to_string(skin.currentProcent) + " is not a fill; using 0");
        skin.currentProcent = 0.0f;
    }
    if (level < 1) {
        LogError("Model: stored \"Level\" " + std::to_string(level) + " is below 1; using 1");
        level = 1;
    }
    _bestStars = std::clamp(SettingsStore::GetInt(BestStarsKey(*this), 0), 0, 3);

    // Someone who comes back to the game past its first level starts on a random level scene,
    // once per process. The load happens at the end of the frame; this scene finishes loading.
    // A first scene chosen by hand is played as the level it belongs to.
    if (!IsNotFirstGame) {
        if (s_chosenLevel >= 1) level = s_chosenLevel;
        else if (level >= 2) _sceneController.Load();
        s_chosenLevel  = 0;
        IsNotFirstGame = true;
    }
    Level.SetValue(level);

    // The runner wears the starting skin until a skin has been opened, then entry indexSkin.
    const int s     = skin.skinIsOpen ? 1 : 0;
    int       entry = skin.indexSkin + s - 1;
    if (entry < 0 || entry >= static_cast<int>(players.size())) {
        if (players.empty()) {
            LogError("Model: no runner templates in players; the player's runner is not spawned");
            entry = -1;
        } else {
            LogError("Model: players has no entry " + std::to_string(entry) + " (" + std::to_string(players.size()) +
                     " entries); spawning entry 0");
            entry = 0;
        }
    }
    if (entry >= 0) {
        const Vec3 at = SpawnPosition(pointForPlayer, "pointForPlayer");
        PlayerGO.SetValue(Ref<SceneObject>(Instantiate(players[static_cast<size_t>(entry)], at, QuatIdentity())));
    }

    if (isWithEnemy) {
        if (enemies.empty()) {
            LogError("Model: isWithEnemy is set but enemies is empty; no opponent is spawned");
        } else {
            const Vec3 at = SpawnPosition(pointFotEnemy, "pointFotEnemy");
            EnemyGO.SetValue(Ref<SceneObject>(Instantiate(enemies[0], at, QuatIdentity())));
        }
    }
}

void Model::SpawnFinisher() {
    SceneObject* runner = PlayerGO.Value().Get();
    if (!runner) {
        LogError("Model: there is no player's runner; no finish set is spawned");
        return;
    }
    const auto* source = runner->GetComponent<IRunnerTypeSource>();
    if (!source) {
        LogError("Model: the runner " + runner->name() +
                 " has no component that tells its type; no finish set is spawned");
        return;
    }
    const size_t entry = source->RunnerType() == PlayerType::Fireman ? 0 : 1;
    if (entry >= finishers.size()) {
        LogError("Model: finishers has no entry " + std::to_string(entry) +
                 " for the runner's type; no finish set is spawned");
        return;
    }
    Instantiate(finishers[entry], SpawnPosition(pointForFinisher, "pointForFinisher"), QuatIdentity());
}

void Model::Save() {
    // The level number saturates rather than overflow.
    if (Level.Value() < INT_MAX) Level.SetValue(Level.Value() + 1);

    const rr::SkinController& skin = _skinController;
    SettingsStore::SetInt(kSkinIndex, skin.indexSkin);
    SettingsStore::SetInt(kSkinIndexBG, skin.indexSkinBG);
    SettingsStore::SetFloat(kSkinProgress, skin.currentProcent);
    SettingsStore::SetInt(kSkinIsOpen, skin.skinIsOpen ? 1 : 0);
    SettingsStore::SetInt(kLevel, Level.Value());
    SettingsStore::SetInt(kTotalCountMoney, _totalCountMoney);
    SettingsStore::SetInt(kCurrentLeaderPosition, _currentLeaderPosition);
    // Stars count only for a level won; a loss keeps the best as it was.
    if (_isWin && _countStars > _bestStars) {
        _bestStars = std::min(_countStars, 3);
        SettingsStore::SetInt(BestStarsKey(*this), _bestStars);
    }
    SettingsStore::Flush();
}

const std::string& Model::SpriteAt(const std::vector<std::string>& sprites, int index, bool& warned, const char* what) {
    const int n = static_cast<int>(sprites.size());
    if (index >= 0 && index < n) return sprites[static_cast<size_t>(index)];
    const int fallback = n >= 2 ? 1 : 0;
    if (!warned) {
        warned = true;
        LogError(std::string("Model: ") + what + " has no entry " + std::to_string(index) + " (" + std::to_string(n) +
                 " entries); " + (n == 0 ? std::string("showing none") : "showing entry " + std::to_string(fallback)));
    }
    return n == 0 ? kNoSprite : sprites[static_cast<size_t>(fallback)];
}

const std::string& Model::GetSprite(int index) { return SpriteAt(skinSprites, index, _warnedSprite, "skinSprites"); }
const std::string& Model::GetSpriteBG(int index) {
    return SpriteAt(skinSpritesBG, index, _warnedSpriteBG, "skinSpritesBG");
}

} // namespace rr
