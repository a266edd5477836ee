// The level scene: ground, lanes and scenery, the model with its editor values, the walls and
// lines of each lane, the camera rig and the canvas.
#include "content/level_scene.h"

#include "content/finish_templates.h"
#include "content/game_sprites.h"
#include "content/hud_template.h"
#include "content/level_title_template.h"
#include "content/race_templates.h"
#include "content/result_templates.h"
#include "content/screens_templates.h"
#include "content/tuning_templates.h"
#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/ui/canvas.h"
#include "game/analytics/ga.h"
#include "game/core/model.h"
#include "game/race/camera_controller.h"
#include "game/race/enemy_controller.h"
#include "game/race/player_controller.h"
#include "game/race/player_model.h"
#include "game/race/stop_line_once.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace rr {

// ---- Templates the model spawns ---------------------------------------------------------------------
Template TunedRunner(const Template& base, const RunnerTuning& tuning) {
    return Template(base.name(), [base, tuning](SceneObject& root) {
        base.Build(root);
        PlayerModel* model = root.GetComponent<PlayerModel>();
        if (!model) {
            LogError("TunedRunner: the runner " + root.name() +
                     " has no PlayerModel; the level's runner values are not applied");
            return;
        }
        model->SetSpeedForRun(tuning.SpeedForRun);
        model->SetSpeedForCharging(tuning.SpeedForCharging);
        model->stunTime    = tuning.stunTime;
        model->maxDistance = tuning.maxDistance;
    });
}

Template TunedEnemy(const Template& base, const RunnerTuning& tuning, float delay) {
    const Template tuned = TunedRunner(base, tuning);
    return Template(base.name(), [tuned, delay](SceneObject& root) {
        tuned.Build(root);
        if (auto* controller = root.GetComponent<EnemyController>()) controller->SetDelay(delay);
    });
}

namespace {
// The skin the model's entry `target` wears: entry 0 until a skin has opened, then the entry of
// the skin being unlocked now; the skin it opened last is the one before that target (the last
// skin once the targets have started again at 1).
size_t WornSkin(size_t target, size_t skins) { return target == 0 ? 0 : target == 1 ? skins - 1 : target - 1; }
} // namespace

std::vector<Template> FinisherTemplates(const LevelSpec& level) {
    return {FireFinishTemplate(level.fire), ShotFinishTemplate(level.shooting)};
}

std::vector<Template> PlayerTemplates(const LevelSpec& level) {
    const std::vector<Template>&   looks = RunnerTemplates();
    const std::vector<RunnerSkin>& skins = RunnerSkins();
    std::vector<Template>          out;
    for (size_t target = 0; target < looks.size(); ++target) {
        // A pinned type takes the nearest skin of that type, so the runner looks the part.
        const size_t worn = WornSkin(target, looks.size());
        size_t       pick = worn;
        if (level.playerType && worn < skins.size() && skins[worn].type != *level.playerType) {
            for (size_t d = 1; d < skins.size(); ++d) {
                if (worn + d < skins.size() && skins[worn + d].type == *level.playerType) {
                    pick = worn + d;
                    break;
                }
                if (d <= worn && skins[worn - d].type == *level.playerType) {
                    pick = worn - d;
                    break;
                }
            }
        }
        const Template tuned = TunedRunner(looks[pick], level.player.runner);
        out.emplace_back(tuned.name(), [tuned, level](SceneObject& root) {
            tuned.Build(root);
            if (auto* model = root.GetComponent<PlayerModel>())
                model->bullet = BulletTemplate(level.shooting.bulletSpeed, level.shooting.bulletDamage);
            if (level.playerType)
                if (auto* controller = root.GetComponent<PlayerController>())
                    controller->playerType = *level.playerType;
        });
    }
    return out;
}

std::vector<Template> WornRunners() {
    const std::vector<Template> skins = RunnerTemplates();
    std::vector<Template>       worn;
    for (size_t target = 0; target < skins.size(); ++target) worn.push_back(skins[WornSkin(target, skins.size())]);
    return worn;
}

// ---- Stop lines ---------------------------------------------------------------------------------------
Template LevelStopLineTemplate() {
    return Template("StopLine", [](SceneObject& root) {
        StopLineTemplate().Build(root);
        root.AddComponent<StopLineOnce>();
    });
}

std::vector<std::string> SkinSpriteNames() {
    std::vector<std::string> out;
    for (size_t i = 0; i < RunnerSkins().size(); ++i) out.push_back(SkinPictureName(static_cast<int>(i)));
    return out;
}
std::vector<std::string> SkinBackgroundNames() {
    std::vector<std::string> out;
    for (size_t i = 0; i < RunnerSkins().size(); ++i) out.push_back(SkinBackgroundName(static_cast<int>(i)));
    return out;
}

// ---- Ground, lanes, scenery -------------------------------------------------------------------------
namespace {

Vec4 Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }

SceneObject* Part(Scene& scene, Transform* parent, std::string name, MeshPtr mesh, Vec4 color, Vec3 pos, Vec3 size,
                  Vec3 euler = Vec3(0.0f)) {
    SceneObject* obj = scene.CreateObject(std::move(name), parent);
    obj->transform()->SetPosition(pos);
    obj->transform()->SetLocalEulerAngles(euler);
    obj->transform()->SetLocalScale(size);
    obj->AddComponent<MeshRenderer>(std::move(mesh), color);
    return obj;
}

// A fixed value in 0..1 from an index, so a level looks the same every time it loads and the
// scenery never draws from the game's seeded random generator.
float Hash01(int i, int salt) {
    uint32_t h = static_cast<uint32_t>(i) * 2246822519u ^ static_cast<uint32_t>(salt) * 3266489917u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return static_cast<float>(h % 10000u) / 10000.0f;
}

struct Extent {
    float zMin, zMax, xMin, xMax;
};

Extent TrackExtent(const LevelSpec& lv) {
    float zMin = std::min({lv.pointStart, lv.player.spawn, lv.isWithEnemy ? lv.enemy.spawn : lv.player.spawn});
    float zMax =
        std::max({lv.pointEnd, lv.pointForFinisher, lv.player.finishLine, lv.isWithEnemy ? lv.enemy.finishLine : 0.0f});
    float xMin = lv.player.x, xMax = lv.player.x;
    if (lv.isWithEnemy) {
        xMin = std::min(xMin, lv.enemy.x);
        xMax = std::max(xMax, lv.enemy.x);
    }
    return {zMin - 20.0f, zMax + 30.0f, xMin - RaceGeometry::laneWidth * 0.5f, xMax + RaceGeometry::laneWidth * 0.5f};
}

void BuildLight(Scene& scene) {
    SceneObject* light = scene.CreateObject("Light");
    light->transform()->SetLocalEulerAngles({50.0f, -25.0f, 0.0f});
    light->AddComponent<Light>();
}

void BuildGround(Scene& scene, const LevelSpec& lv) {
    const Extent e       = TrackExtent(lv);
    const float  length  = e.zMax - e.zMin;
    const float  centerZ = (e.zMin + e.zMax) * 0.5f;
    const float  centerX = (e.xMin + e.xMax) * 0.5f;
    const float  width   = (e.xMax - e.xMin) + 60.0f;

    SceneObject* ground = scene.CreateObject("Ground");
    ground->transform()->SetPosition({centerX, 0.0f, centerZ});
    // The wall pieces fall onto this; the runners never touch it (their feet are at y = 0).
    auto* floor = ground->AddComponent<BoxCollider>();
    floor->SetSize({width, 1.0f, length});
    floor->SetCenter({0.0f, -0.5f, 0.0f});
    // The grass is the renderer's endless ground (see the sky settings below), not a mesh.

    // One road per lane, a kerb on each side, and dashes between the lanes.
    auto lane = [&](const char* name, float x, Vec4 color) {
        Part(scene, ground->transform(), std::string(name) + "Road", Mesh::Box(), color, {x, -0.04f, centerZ},
             {RaceGeometry::laneWidth + 0.6f, 0.08f, length});
        for (int side = -1; side <= 1; side += 2)
            Part(scene, ground->transform(), std::string(name) + (side < 0 ? "KerbL" : "KerbR"), Mesh::Box(),
                 Rgb(0.93f, 0.93f, 0.9f),
                 {x + static_cast<float>(side) * (RaceGeometry::laneWidth * 0.5f + 0.35f), 0.0f, centerZ},
                 {0.14f, 0.06f, length});
    };
    lane("Player", lv.player.x, Rgb(0.36f, 0.37f, 0.42f));
    if (lv.isWithEnemy) {
        lane("Enemy", lv.enemy.x, Rgb(0.42f, 0.36f, 0.44f));
        const float mid = (lv.player.x + lv.enemy.x) * 0.5f;
        for (float z = e.zMin + 2.0f; z < e.zMax; z += 4.0f)
            Part(scene, ground->transform(), "Dash", Mesh::Box(), Rgb(0.98f, 0.85f, 0.3f), {mid, 0.0f, z},
                 {0.12f, 0.04f, 1.6f});
    }
    // The start: a white bar across the lanes.
    Part(scene, ground->transform(), "StartBar", Mesh::Box(), Rgb(0.97f, 0.97f, 0.97f),
         {centerX, 0.0f, std::min(lv.player.spawn, lv.isWithEnemy ? lv.enemy.spawn : lv.player.spawn) - 0.6f},
         {e.xMax - e.xMin + 1.0f, 0.03f, 0.25f});
}

// Trees close to the road and blocks of houses behind them, on both sides.
void BuildScenery(Scene& scene, const LevelSpec& lv) {
    const Extent e      = TrackExtent(lv);
    SceneObject* root   = scene.CreateObject("Scenery");
    Transform*   parent = root->transform();
    int          i      = 0;
    for (float z = e.zMin; z < e.zMax; z += 7.0f, ++i) {
        for (int side = -1; side <= 1; side += 2) {
            const int   k    = i * 2 + (side > 0 ? 1 : 0);
            const float edge = side < 0 ? e.xMin - 2.5f : e.xMax + 2.5f;
            const float x    = edge + static_cast<float>(side) * (1.5f * Hash01(k, 1));
            const float zz   = z + 3.0f * Hash01(k, 2);
            const float h    = 1.6f + 1.4f * Hash01(k, 3);
            Part(scene, parent, "Trunk", Mesh::Cylinder(8), Rgb(0.45f, 0.3f, 0.18f), {x, h * 0.25f, zz},
                 {0.3f, h * 0.5f, 0.3f});
            Part(scene, parent, "Crown", Mesh::Cone(8),
                 Rgb(0.22f + 0.1f * Hash01(k, 4), 0.52f + 0.12f * Hash01(k, 5), 0.26f), {x, h * 0.5f + h * 0.45f, zz},
                 {1.6f, h * 0.9f, 1.6f});
            if (i % 2 == 0) {
                const float bw = 4.0f + 3.0f * Hash01(k, 6), bh = 3.0f + 6.0f * Hash01(k, 7),
                            bd          = 5.0f + 2.0f * Hash01(k, 8);
                const float bx          = edge + static_cast<float>(side) * (7.0f + bw * 0.5f + 2.0f * Hash01(k, 9));
                const Vec4  wallColor[] = {Rgb(0.93f, 0.86f, 0.72f), Rgb(0.84f, 0.66f, 0.56f), Rgb(0.72f, 0.8f, 0.88f),
                                           Rgb(0.95f, 0.93f, 0.9f)};
                const Vec4  color       = wallColor[static_cast<int>(Hash01(k, 10) * 3.99f)];
                Part(scene, parent, "House", Mesh::Box(), color, {bx, bh * 0.5f, zz}, {bw, bh, bd});
                Part(scene, parent, "Roof", Mesh::Box(), Rgb(0.62f, 0.28f, 0.22f), {bx, bh + 0.15f, zz},
                     {bw + 0.3f, 0.3f, bd + 0.3f});
            }
        }
    }
}

// ---- The model and the lanes --------------------------------------------------------------------------
Ref<Transform> Point(Scene& scene, Transform* parent, std::string name, Vec3 position) {
    SceneObject* obj = scene.CreateObject(std::move(name), parent);
    obj->transform()->SetPosition(position);
    return Ref<Transform>(obj->transform());
}

void BuildModel(Scene& scene, const LevelSpec& lv) {
    SceneObject* level = scene.CreateObject("Level");
    Transform*   t     = level->transform();

    auto* model             = level->AddComponent<Model>();
    model->deleteAllSaves   = lv.deleteAllSaves;
    model->isWithEnemy      = lv.isWithEnemy;
    model->FinishTime       = lv.FinishTime;
    model->xBonus           = lv.xBonus;
    model->pointForPlayer   = Point(scene, t, "PointForPlayer", {lv.player.x, 0.0f, lv.player.spawn});
    model->pointFotEnemy    = Point(scene, t, "PointForEnemy", {lv.enemy.x, 0.0f, lv.enemy.spawn});
    model->pointForFinisher = Point(scene, t, "PointForFinisher", {lv.player.x, 0.0f, lv.pointForFinisher});
    model->pointStart       = Point(scene, t, "PointStart", {lv.player.x, 0.0f, lv.pointStart});
    model->pointEnd         = Point(scene, t, "PointEnd", {lv.player.x, 0.0f, lv.pointEnd});
    model->skinSprites      = SkinSpriteNames();
    model->skinSpritesBG    = SkinBackgroundNames();
    model->players          = PlayerTemplates(lv);
    model->enemies          = {TunedEnemy(EnemyRunnerTemplate(), lv.enemy.runner, lv.enemy.delay)};
    model->finishers        = FinisherTemplates(lv);

    level->AddComponent<GA>(); // the level's progression events
}

void BuildLane(Scene& scene, const char* name, const LaneSpec& lane) {
    SceneObject* root   = scene.CreateObject(name);
    Transform*   parent = root->transform();
    // A wall this close behind the one before it stands in a group with it (a pair broken by one
    // run). The nearer wall's HP label would hide the one behind it, and lifting that one would
    // take it up under the HUD: so the labels of the walls in front are lowered onto their walls'
    // tops, one step for each wall behind them in the group.
    constexpr float  kGroupGap  = 4.0f;  // world units along the lane
    constexpr float  kLabelStep = 0.75f; // about a label's height at the distance it is read at
    std::vector<int> behind(lane.walls.size(), 0);
    for (size_t i = lane.walls.size(); i-- > 1;)
        if (lane.walls[i].z - lane.walls[i - 1].z <= kGroupGap) behind[i - 1] = behind[i] + 1;
    for (size_t i = 0; i < lane.walls.size(); ++i) {
        const WallSpec& w    = lane.walls[i];
        SceneObject*    wall = Instantiate(WallTemplate(w.wallType), {lane.x, 0.0f, w.z}, QuatIdentity(), parent);
        if (!wall) continue;
        if (auto* c = wall->GetComponent<WallController>()) c->canShowInProgress = w.canShowInProgress;
        auto* m = wall->GetComponent<WallModel>();
        if (m) m->maxGetCoin = w.maxGetCoin;
        if (Canvas* label = m ? m->canvas.Get() : nullptr; label && behind[i] > 0) {
            Transform* t = label->transform();
            t->SetLocalPosition(t->localPosition() - Vec3(0.0f, kLabelStep * static_cast<float>(behind[i]), 0.0f));
        }
    }
    for (float z : lane.stopLines) Instantiate(LevelStopLineTemplate(), {lane.x, 0.0f, z}, QuatIdentity(), parent);
    Instantiate(FinishLineTemplate(), {lane.x, 0.0f, lane.finishLine}, QuatIdentity(), parent);
}

void BuildCamera(const LevelSpec& lv) {
    SceneObject* rig = Instantiate(CameraRigTemplate(), {lv.player.x, 0.0f, lv.player.spawn});
    if (!rig) return;
    if (auto* director = rig->GetComponent<CameraController>()) director->speed = lv.cameraSpeed;
    if (auto* camera = rig->GetComponentInChildren<Camera>(true)) camera->backgroundColor = lv.sky;

    // The sky gradient follows the level's sky colour: that colour overhead, paler at the horizon.
    RenderSettings::Reset();
    RenderSettings& rs = RenderSettings::Current();
    const Vec3      sky(lv.sky);
    rs.skyTop     = sky;
    rs.skyHorizon = glm::mix(sky, Vec3(1.0f), 0.6f);
    rs.fogColor   = rs.skyHorizon;
    // Endless grass to the horizon, drawn with the sky: cheaper than a mesh under everything.
    rs.groundPlane  = true;
    rs.groundColor  = Vec3(0.45f, 0.72f, 0.36f);
    rs.groundHeight = -0.01f;
}

} // namespace

void BuildLevelScene(Scene& scene, const LevelSpec& lv) {
    RegisterResultArt(); // the skin pictures, before any renderer builds its atlas
    AddGameSprites();    // the runner marker, the fire and the target
    BuildLight(scene);
    BuildGround(scene, lv);
    BuildScenery(scene, lv);
    BuildModel(scene, lv);
    BuildLane(scene, "PlayerLane", lv.player);
    if (lv.isWithEnemy) BuildLane(scene, "EnemyLane", lv.enemy);
    BuildCamera(lv);
    // The race HUD first, then the title card, the result screens, and the start screen on top.
    Instantiate(HudCanvasTemplate(
        {[name = lv.name](SceneObject& canvas) { BuildLevelTitle(canvas, name); }, BuildWinPanel, BuildLosePanel}));
    BuildTuning(scene, lv.tuning, lv.tuningPanel);
    if (lv.hand) Instantiate(MarketingHandTemplate());
}

SceneDesc LevelSceneDesc(LevelSpec level) {
    std::string name = level.name;
    return SceneDesc{std::move(name), [lv = std::move(level)](Scene& scene) { BuildLevelScene(scene, lv); }};
}

std::vector<SceneDesc> LevelBuildList(const std::vector<LevelSpec>& levels) {
    std::vector<SceneDesc> out;
    out.reserve(levels.size());
    for (const LevelSpec& lv : levels) out.push_back(LevelSceneDesc(lv));
    return out;
}

} // namespace rr
