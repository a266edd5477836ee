// Wall templates: the five materials, each a trigger volume on the walls' layer with
// WallController, WallModel and WallView, the intact look, the HP label, the crack overlay, the
// pieces it breaks into and the hit effect.
//
// Contents
//   1. The one-shot clip
//   2. Looks of the five materials
//   3. Label, crack, pieces and hit effect
//   4. The template
#include "content/race_templates.h"

#include "content/hud_template.h"
#include "content/race/template_parts.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_machine.h"
#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/core/message.h"
#include "game/race/race_rules.h"
#include "game/race/wall/piece_burst.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_label_fade.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall/wall_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rr {

using namespace parts;

namespace {

// ---- 1. The one-shot clip is parts::AddOneShotClip (template_parts.h) ---------------------------------------

// ---- 2. Looks of the five materials -------------------------------------------------------------------------
struct WallLook {
    Vec4 main;   // the pieces and the body of the wall
    Vec4 second; // planks, mortar, boulders
    Vec4 crack;  // the crack lines
};

WallLook LookOf(WallType type) {
    switch (type) {
    case WallType::Glass: return {Rgb(0.55f, 0.8f, 1.0f, 0.38f), Rgb(0.82f, 0.88f, 0.95f), Rgb(0.95f, 0.97f, 1.0f)};
    case WallType::Wood: return {Rgb(0.64f, 0.42f, 0.2f), Rgb(0.42f, 0.26f, 0.12f), Rgb(0.16f, 0.09f, 0.04f)};
    case WallType::Block: return {Rgb(0.64f, 0.64f, 0.66f), Rgb(0.46f, 0.46f, 0.48f), Rgb(0.12f, 0.12f, 0.13f)};
    case WallType::Brick: return {Rgb(0.74f, 0.22f, 0.15f), Rgb(0.86f, 0.8f, 0.72f), Rgb(0.18f, 0.06f, 0.04f)};
    case WallType::Rock: return {Rgb(0.34f, 0.32f, 0.31f), Rgb(0.17f, 0.16f, 0.16f), Rgb(0.62f, 0.58f, 0.52f)};
    }
    return {Rgb(0.5f, 0.5f, 0.5f), Rgb(0.4f, 0.4f, 0.4f), Rgb(0.1f, 0.1f, 0.1f)};
}

// Courses of blocks or bricks across the wall, every other course shifted by half a unit so the
// joints are staggered; the ends of a shifted course are half units. Each unit gets a slight shade.
void Courses(SceneObject& visual, const std::string& prefix, int rows, int perRow, float gap, Vec4 color,
             float shadeJitter, MeshPtr mesh) {
    constexpr float W = RaceGeometry::laneWidth, H = RaceGeometry::wallHeight, D = RaceGeometry::wallDepth;
    const float     h = H / static_cast<float>(rows);
    const float     u = W / static_cast<float>(perRow);
    int             n = 0;
    for (int r = 0; r < rows; ++r) {
        const float shift = r % 2 ? u * 0.5f : 0.0f;
        for (int c = -1; c <= perRow; ++c) {
            const float x0 = std::max(-W * 0.5f + shift + u * static_cast<float>(c), -W * 0.5f);
            const float x1 = std::min(-W * 0.5f + shift + u * static_cast<float>(c + 1), W * 0.5f);
            if (x1 - x0 < u * 0.25f) continue;
            const float k = 1.0f + shadeJitter * Jitter(n, 3);
            Part(visual, prefix + std::to_string(n), mesh, Rgb(color.r * k, color.g * k, color.b * k),
                 {(x0 + x1) * 0.5f, h * (static_cast<float>(r) + 0.5f), D * 0.5f}, {x1 - x0 - gap, h - gap, D});
            ++n;
        }
    }
}

// The intact wall, made to be told apart at a glance.
void BuildVisual(SceneObject& visual, WallType type, const WallLook& look) {
    constexpr float W = RaceGeometry::laneWidth, H = RaceGeometry::wallHeight, D = RaceGeometry::wallDepth;
    const float     zc = D * 0.5f;
    switch (type) {
    case WallType::Glass: // a clear blue pane in a light frame
        Part(visual, "Pane", Mesh::Box(), look.main, {0.0f, H * 0.5f, zc}, {W - 0.12f, H - 0.12f, 0.12f});
        Part(visual, "FrameTop", Mesh::Box(), look.second, {0.0f, H - 0.05f, zc}, {W, 0.1f, 0.18f});
        Part(visual, "FrameBottom", Mesh::Box(), look.second, {0.0f, 0.05f, zc}, {W, 0.1f, 0.18f});
        Part(visual, "FrameL", Mesh::Box(), look.second, {-W * 0.5f + 0.05f, H * 0.5f, zc}, {0.1f, H, 0.18f});
        Part(visual, "FrameR", Mesh::Box(), look.second, {W * 0.5f - 0.05f, H * 0.5f, zc}, {0.1f, H, 0.18f});
        Part(visual, "Shine", Mesh::Box(), Rgb(1.0f, 1.0f, 1.0f, 0.5f), {-0.5f, H * 0.62f, zc - 0.07f},
             {0.08f, 0.9f, 0.01f}, {0.0f, 0.0f, -30.0f});
        break;
    case WallType::Wood: // horizontal planks on two posts
        for (int i = 0; i < 6; ++i) {
            const float h = H / 6.0f;
            const float k = i % 2 ? 1.0f : 0.88f; // alternate plank shades
            Part(visual, "Plank" + std::to_string(i), Mesh::RoundedBox(0.08f),
                 Rgb(look.main.r * k, look.main.g * k, look.main.b * k),
                 {0.0f, h * (static_cast<float>(i) + 0.5f), zc + 0.06f}, {W, h - 0.05f, D - 0.15f});
        }
        Part(visual, "PostL", Mesh::Box(), look.second, {-W * 0.35f, H * 0.5f, zc - 0.14f}, {0.16f, H + 0.1f, 0.12f});
        Part(visual, "PostR", Mesh::Box(), look.second, {W * 0.35f, H * 0.5f, zc - 0.14f}, {0.16f, H + 0.1f, 0.12f});
        break;
    case WallType::Block: // grey concrete blocks in three offset courses on a darker core
        Part(visual, "Core", Mesh::Box(), look.second, {0.0f, H * 0.5f, zc}, {W - 0.04f, H - 0.04f, D - 0.08f});
        Courses(visual, "Block", 3, 3, 0.07f, look.main, 0.04f, Mesh::RoundedBox(0.05f));
        break;
    case WallType::Brick: // red bricks in offset courses on pale mortar
        Part(visual, "Mortar", Mesh::Box(), look.second, {0.0f, H * 0.5f, zc}, {W - 0.02f, H - 0.02f, D - 0.06f});
        Courses(visual, "Brick", 8, 5, 0.05f, look.main, 0.1f, Mesh::Box());
        break;
    case WallType::Rock: // a dark slab set back, with boulders bulging out of it toward the runner
        Part(visual, "Slab", Mesh::RoundedBox(0.2f), look.second, {0.0f, H * 0.5f, zc + 0.1f},
             {W - 0.1f, H - 0.1f, D - 0.2f});
        for (int i = 0; i < 12; ++i) {
            const float x     = (static_cast<float>(i % 4) - 1.5f) * 0.72f + 0.12f * Jitter(i, 1);
            const float y     = (static_cast<float>(i / 4) + 0.5f) * H / 3.0f + 0.1f * Jitter(i, 2);
            const float s     = 0.78f + 0.14f * Jitter(i, 4);
            const float shade = 1.0f + 0.18f * Jitter(i, 6);
            Part(visual, "Boulder" + std::to_string(i), Mesh::Sphere(10),
                 Rgb(look.main.r * shade, look.main.g * shade, look.main.b * shade), {x, y, zc},
                 {s, s * 0.9f, D * 0.96f}, {0.0f, 0.0f, 40.0f * Jitter(i, 7)});
        }
        break;
    }
}

// A low-poly rock chunk: an icosahedron whose corners are pushed in and out by a fixed jitter and
// squashed a little, flat-shaded so each face catches the light on its own. Three variants, so the
// debris of a rock wall is not one shape over and over; each fits the unit cube like the built-in
// meshes, so a part's scale is its size.
MeshPtr RockChunk(int variant) {
    static const std::vector<MeshPtr> chunks = [] {
        const float             t           = (1.0f + std::sqrt(5.0f)) * 0.5f;
        const std::vector<Vec3> corners     = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
        const std::vector<glm::uvec3> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                               {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                               {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                               {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
        std::vector<MeshPtr>          out;
        for (int v = 0; v < 3; ++v) {
            const Vec3 squash(1.0f + 0.12f * Jitter(v, 31), 0.8f + 0.1f * Jitter(v, 32), 1.0f + 0.1f * Jitter(v, 33));
            std::vector<Vec3> p;
            float             extent = 0.0f;
            for (size_t i = 0; i < corners.size(); ++i) {
                const float r = 1.0f + 0.22f * Jitter(static_cast<int>(i) + 12 * v, 34);
                p.push_back(glm::normalize(corners[i]) * r * squash);
                extent = std::max({extent, std::abs(p.back().x), std::abs(p.back().y), std::abs(p.back().z)});
            }
            std::vector<MeshVertex> verts;
            std::vector<uint32_t>   idx;
            for (const glm::uvec3& f : faces) {
                const Vec3 a = p[f.x] / (2.0f * extent), b = p[f.y] / (2.0f * extent), c = p[f.z] / (2.0f * extent);
                const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
                for (const Vec3& q : {a, b, c}) {
                    idx.push_back(static_cast<uint32_t>(verts.size()));
                    verts.push_back({q, n});
                }
            }
            out.push_back(Mesh::Create("RockChunk" + std::to_string(v), std::move(verts), std::move(idx)));
        }
        return out;
    }();
    return chunks[static_cast<size_t>(variant) % chunks.size()];
}

// ---- 3. Label, crack, pieces and hit effect ---------------------------------------------------------------------
// The crack overlay on the near face: dark lines radiating from the middle. Its "CrackScale" part
// is what the view scales by the hit points left.
SceneObject* BuildCrack(SceneObject& wall, const WallLook& look, Ref<SceneObject>& scalePart) {
    SceneObject* crack = Node(wall, "Crack", {0.0f, RaceGeometry::wallHeight * 0.5f, -0.03f});
    SceneObject* scale = Node(*crack, "CrackScale", Vec3(0.0f), Vec3(0.0f), Vec3(0.2f));
    for (int i = 0; i < 7; ++i) {
        const float  angle = static_cast<float>(i) * 360.0f / 7.0f + 20.0f * Jitter(i, 9);
        const float  len   = 2.2f + 0.5f * Jitter(i, 5);
        SceneObject* ray   = Node(*scale, "CrackRay" + std::to_string(i), Vec3(0.0f), {0.0f, 0.0f, angle});
        Part(*ray, "Line", Mesh::Box(), look.crack, {len * 0.5f, 0.0f, 0.0f}, {len, 0.07f, 0.02f});
        SceneObject* branch =
            Node(*ray, "Branch", {len * 0.6f, 0.0f, 0.0f}, {0.0f, 0.0f, 35.0f * (i % 2 ? 1.0f : -1.0f)});
        Part(*branch, "Line", Mesh::Box(), look.crack, {0.35f, 0.0f, 0.0f}, {0.7f, 0.05f, 0.02f});
    }
    scalePart = scale;
    crack->SetActive(false);
    return crack;
}

// The pieces the wall breaks into: kinematic and without gravity until the break, then falling
// and tumbling. They sit on their own layer, which the runners' ray casts (walls only) never see
// and which ignores itself: the pieces fly apart and fall through each other onto the road, and
// a dozen boxes tumbling against each other were most of the physics cost of a break.
std::vector<Ref<Rigidbody>> BuildPieces(SceneObject& wall, WallType type, const WallLook& look) {
    Physics::IgnoreLayerCollision(race::kWallPieceLayer, race::kWallPieceLayer);
    constexpr float W = RaceGeometry::laneWidth, H = RaceGeometry::wallHeight, D = RaceGeometry::wallDepth;
    // Wood breaks into its planks (two halves of each), brick into smaller chunks, the rest into
    // a 4 x 3 grid, so the debris still reads as the material it came from.
    const bool                  wood = type == WallType::Wood;
    const int                   cols = wood ? 2 : 4, rows = wood ? 6 : type == WallType::Brick ? 4 : 3;
    SceneObject*                pieces = Node(wall, "Pieces");
    std::vector<Ref<Rigidbody>> out;
    const bool                  glass = type == WallType::Glass;
    const bool                  rock  = type == WallType::Rock;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int   i  = r * cols + c;
            const float fc = static_cast<float>(cols), fr = static_cast<float>(rows);
            const Vec3  size  = {W / fc - 0.04f, H / fr - (wood ? 0.06f : 0.04f), glass ? 0.1f : wood ? D - 0.15f : D};
            const Vec3  pos   = {-W * 0.5f + W / fc * (static_cast<float>(c) + 0.5f),
                                 H / fr * (static_cast<float>(r) + 0.5f), D * 0.5f};
            const float plank = r % 2 ? 1.0f : 0.88f; // the planks' alternating shades
            Vec3        tilt  = {4.0f * Jitter(i, 11), 6.0f * Jitter(i, 12), 4.0f * Jitter(i, 13)};
            Vec4        color = type == WallType::Brick && (i % 3 == 0) ? look.second
                                : wood ? Rgb(look.main.r * plank, look.main.g * plank, look.main.b * plank)
                                       : look.main;
            MeshPtr     mesh  = glass ? Mesh::Box() : Mesh::RoundedBox(0.1f);
            Vec3        shape = size;
            if (rock) {
                // Irregular chunks: one of the rock meshes, each its own size, turn and shade of stone
                // (some as dark as the slab the boulders sit in).
                mesh              = RockChunk(i);
                const float scale = 0.85f + 0.25f * Jitter(i, 20);
                shape = Vec3(size.x * scale * 1.1f, size.y * scale * 1.2f, D * (0.8f + 0.2f * Jitter(i, 21)));
                tilt  = {30.0f * Jitter(i, 11), 40.0f * Jitter(i, 12), 30.0f * Jitter(i, 13)};
                const float shade = 1.0f + 0.2f * Jitter(i, 22);
                const Vec4  stone = i % 4 == 1 ? look.second * 1.25f : look.main;
                color             = Rgb(stone.r * shade, stone.g * shade, stone.b * shade);
            }
            SceneObject* piece =
                Part(*pieces, "Piece" + std::to_string(i), mesh,
                     glass ? Rgb(look.main.r, look.main.g, look.main.b, 0.55f) : color, pos, shape, tilt);
            piece->SetLayer(race::kWallPieceLayer);
            piece->AddComponent<BoxCollider>();
            auto* body        = piece->AddComponent<Rigidbody>();
            body->isKinematic = true;
            body->useGravity  = false;
            body->mass        = glass ? 0.3f : 1.0f;
            body->angularDrag = 0.3f;
            body->sleepDelay  = 0.5f; // debris that has landed stops costing soon
            auto* burst       = piece->AddComponent<PieceBurst>();
            burst->push       = {pos.x * 0.8f + 0.4f * Jitter(i, 14), 1.0f + 0.6f * Jitter(i, 15),
                                 2.5f + 1.0f * Jitter(i, 16)};
            burst->spin       = {4.0f * Jitter(i, 17), 3.0f * Jitter(i, 18), 4.0f * Jitter(i, 19)};
            // The debris stays in the wall's own lane, short of the gap to the other one.
            burst->lane          = wall.transform();
            burst->laneHalfWidth = RaceGeometry::laneWidth * 0.5f - 0.1f; // a piece's edge stays on its road
            piece->SetActive(false);
            out.emplace_back(body);
        }
    return out;
}

// The hit effect: a burst of chips in the wall's colour, played each time it is switched on.
SceneObject* BuildHitEffect(SceneObject& wall, WallType type, const WallLook& look) {
    SceneObject* fx      = Node(wall, "HitEffect", {0.0f, 1.2f, -0.1f});
    auto*        emitter = fx->AddComponent<ParticleEmitter>();
    if (type == WallType::Glass) emitter->ApplySparks();
    else emitter->ApplyDebris();
    emitter->looping     = false;
    emitter->playOnAwake = false;
    emitter->direction   = -kForward;
    emitter->spread      = 60.0f;
    emitter->startColor  = Vec4(glm::vec3(look.main), 1.0f);
    emitter->endColor    = Vec4(glm::vec3(look.main), 0.0f);
    Ref<ParticleEmitter> ref(emitter);
    AddOneShotClip(*fx, 0.9f, [ref](Animator&) {
        if (ref) ref->Burst(28);
    });
    fx->SetActive(false);
    return fx;
}

// The HP label above the wall: a world-space canvas with the percentage on a dark backing. Both sit
// on the label's own object (the backing drawn first), so hiding the label at the break hides both.
Ref<Canvas> BuildLabel(SceneObject& wall, Ref<Text>& text, Ref<Image>& image) {
    SceneObject* canvasObj =
        Node(wall, "Canvas", {0.0f, RaceGeometry::wallHeight + 0.45f, 0.0f}, Vec3(0.0f), Vec3(0.01f));
    auto* canvas       = canvasObj->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    canvasObj->AddComponent<RectTransform>()->SetSizeDelta({200.0f, 80.0f});
    canvasObj->AddComponent<CanvasGroup>();
    // The HUD is see-through over its top band: the label fades before it reaches under it.
    canvasObj->AddComponent<WallLabelFade>()->hudTop = HudLayout::topBand;

    SceneObject* label = Node(*canvasObj, "t_hp");
    label->AddComponent<RectTransform>()->Stretch();
    auto* img = label->AddComponent<Image>();
    img->SetSprite("panel");
    img->SetColor(Rgb(0.08f, 0.08f, 0.1f, 0.7f));
    img->SetRaycastTarget(false);
    auto* t = label->AddComponent<Text>();
    t->SetText("100%");
    t->SetFontSize(56.0f);
    t->SetRaycastTarget(false);

    text  = t;
    image = img;
    return canvas;
}

} // namespace

// ---- 4. The template -------------------------------------------------------------------------------------------
Template WallTemplate(WallType type) {
    return Template(std::string("Wall") + MaterialName(type), [type](SceneObject& root) {
        const WallLook look = LookOf(type);
        root.SetTag("Wall");
        root.SetLayer(race::kWallLayer);

        // The one volume of the wall: the runners' ray casts see it and entering it is the contact.
        auto* volume = root.AddComponent<BoxCollider>();
        volume->SetTrigger(true);
        volume->SetSize({RaceGeometry::laneWidth, RaceGeometry::wallHeight, RaceGeometry::wallDepth});
        volume->SetCenter({0.0f, RaceGeometry::wallHeight * 0.5f, RaceGeometry::wallDepth * 0.5f});

        auto* controller     = root.AddComponent<WallController>();
        auto* model          = root.AddComponent<WallModel>();
        auto* view           = root.AddComponent<WallView>();
        controller->wallType = type;
        controller->wallView = view;
        controller->model    = model;
        model->wallView      = view;
        view->model          = model;

        SceneObject* visual = Node(root, "Visual");
        BuildVisual(*visual, type, look);
        model->visualWalls = {visual};
        model->canvas      = BuildLabel(root, view->t_hp, view->i_hp);
        model->crackEffect = BuildCrack(root, look, model->crackEffectScale);
        model->blocks      = BuildPieces(root, type, look);
        model->effect      = BuildHitEffect(root, type, look);
        model->coin        = CoinTemplate(); // flies to the HUD's coin counter
    });
}

} // namespace rr
