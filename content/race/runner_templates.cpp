// Runner templates: the player's runner in each skin and the opponent, on one code-made rig
// (hips, legs, torso, arms, head and hat), with stun stars and the finish stage's gun.
// The rig's poses and animation controller are in runner_animation.cpp.
//
// Contents
//   1. Skins and looks
//   2. The rig's parts (hats, limbs, stun stars, muzzle flash)
//   3. Runners (the player's with the charge gauge over its head)
#include "content/race_templates.h"

#include "content/finish_templates.h"
#include "content/race/runner_animation.h"
#include "content/race/template_parts.h"
#include "engine/anim/animator.h"
#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "game/core/timed_destroy.h"
#include "game/race/charge_gauge.h"
#include "game/race/enemy_controller.h"
#include "game/race/player_controller.h"
#include "game/race/player_model.h"

#include <cmath>
#include <string>
#include <vector>

namespace rr {

using namespace parts;

namespace {

// ---- 1. Skins and looks ----------------------------------------------------------------------------------
enum class Hat { Helmet, Cap, WideBrim, Headband };

struct Look {
    RunnerSkin skin;
    Vec4       jacket, trousers, stripe, hat, hatTrim;
    Hat        hatKind;
    float      build; // shoulder width factor
};

const Vec4 kSkinTone = Rgb(0.96f, 0.78f, 0.62f);
const Vec4 kShoe     = Rgb(0.12f, 0.1f, 0.1f);

const std::vector<Look>& Looks() {
    static const std::vector<Look> looks = {
        {{"Fireman", PlayerType::Fireman},
         Rgb(0.86f, 0.62f, 0.2f),
         Rgb(0.3f, 0.24f, 0.18f),
         Rgb(0.96f, 0.96f, 0.35f),
         Rgb(0.86f, 0.12f, 0.1f),
         Rgb(0.95f, 0.8f, 0.2f),
         Hat::Helmet,
         1.0f},
        {{"Police", PlayerType::Policeman},
         Rgb(0.36f, 0.56f, 0.86f),
         Rgb(0.12f, 0.15f, 0.32f),
         Rgb(0.12f, 0.15f, 0.32f),
         Rgb(0.1f, 0.13f, 0.3f),
         Rgb(0.95f, 0.78f, 0.2f),
         Hat::Cap,
         1.0f},
        {{"FireChief", PlayerType::Fireman},
         Rgb(0.16f, 0.16f, 0.18f),
         Rgb(0.16f, 0.16f, 0.18f),
         Rgb(0.96f, 0.85f, 0.2f),
         Rgb(0.96f, 0.96f, 0.96f),
         Rgb(0.86f, 0.12f, 0.1f),
         Hat::Helmet,
         1.12f},
        {{"Sheriff", PlayerType::Policeman},
         Rgb(0.62f, 0.48f, 0.28f),
         Rgb(0.2f, 0.3f, 0.2f),
         Rgb(0.45f, 0.32f, 0.18f),
         Rgb(0.45f, 0.3f, 0.16f),
         Rgb(0.98f, 0.84f, 0.25f),
         Hat::WideBrim,
         1.06f},
    };
    return looks;
}

const Look& RivalLook() {
    static const Look look{
        {"Rival", PlayerType::Fireman}, Rgb(0.52f, 0.22f, 0.72f), Rgb(0.3f, 0.12f, 0.45f), Rgb(0.96f, 0.96f, 0.96f),
        Rgb(1.0f, 0.5f, 0.1f),          Rgb(1.0f, 0.5f, 0.1f),    Hat::Headband,           1.0f};
    return look;
}

// ---- 2. The rig's parts ----------------------------------------------------------------------------------
void BuildHat(SceneObject& head, const Look& look) {
    switch (look.hatKind) {
    case Hat::Helmet: // a dome with a wide brim and a badge shield in front
        Part(head, "HatDome", Mesh::Sphere(), look.hat, {0.0f, 0.12f, 0.0f}, {0.44f, 0.3f, 0.46f});
        Part(head, "HatBrim", Mesh::Cylinder(), look.hat, {0.0f, 0.07f, -0.04f}, {0.56f, 0.04f, 0.62f});
        Part(head, "HatShield", Mesh::RoundedBox(), look.hatTrim, {0.0f, 0.2f, 0.22f}, {0.14f, 0.14f, 0.04f});
        break;
    case Hat::Cap: // a flat-topped cap with a black visor and a gold badge
        Part(head, "HatCrown", Mesh::Cylinder(), look.hat, {0.0f, 0.17f, 0.0f}, {0.42f, 0.16f, 0.42f});
        Part(head, "HatTop", Mesh::Cylinder(), look.hat, {0.0f, 0.26f, 0.02f}, {0.48f, 0.05f, 0.5f});
        Part(head, "HatVisor", Mesh::Box(), Rgb(0.05f, 0.05f, 0.06f), {0.0f, 0.1f, 0.22f}, {0.34f, 0.03f, 0.16f},
             {-12.0f, 0, 0});
        Part(head, "HatBadge", Mesh::RoundedBox(), look.hatTrim, {0.0f, 0.18f, 0.215f}, {0.08f, 0.08f, 0.02f});
        break;
    case Hat::WideBrim: // a wide flat brim and a tall crown with a star
        Part(head, "HatBrim", Mesh::Cylinder(), look.hat, {0.0f, 0.1f, 0.0f}, {0.8f, 0.03f, 0.8f});
        Part(head, "HatCrown", Mesh::Cylinder(), look.hat, {0.0f, 0.22f, 0.0f}, {0.38f, 0.22f, 0.38f});
        Part(head, "HatBand", Mesh::Cylinder(), Rgb(0.15f, 0.1f, 0.06f), {0.0f, 0.14f, 0.0f}, {0.39f, 0.05f, 0.39f});
        Part(head, "HatStar", Mesh::Sphere(8), look.hatTrim, {0.0f, 0.2f, 0.19f}, {0.07f, 0.07f, 0.02f});
        break;
    case Hat::Headband: // a band round the forehead with tails behind
        Part(head, "HatBand", Mesh::Cylinder(), look.hat, {0.0f, 0.06f, 0.0f}, {0.4f, 0.07f, 0.4f});
        Part(head, "HatTailL", Mesh::Box(), look.hat, {-0.05f, 0.02f, -0.24f}, {0.05f, 0.04f, 0.16f},
             {20.0f, 10.0f, 0});
        Part(head, "HatTailR", Mesh::Box(), look.hat, {0.05f, 0.0f, -0.24f}, {0.05f, 0.04f, 0.16f}, {28.0f, -10.0f, 0});
        break;
    }
}

// A limb: a pivot at the joint with the limb hanging below it and a hand or shoe at its end.
SceneObject* Limb(SceneObject& parent, const char* name, Vec3 joint, Vec3 size, Vec4 color, Vec4 endColor, bool foot) {
    SceneObject* pivot = Node(parent, name, joint);
    Part(*pivot, std::string(name) + "Mesh", Mesh::RoundedBox(0.3f), color, {0.0f, -size.y * 0.5f, 0.0f}, size);
    if (foot)
        Part(*pivot, std::string(name) + "Shoe", Mesh::RoundedBox(0.3f), endColor, {0.0f, -size.y + 0.04f, 0.06f},
             {size.x + 0.04f, 0.1f, size.z + 0.14f});
    else
        Part(*pivot, std::string(name) + "Hand", Mesh::Sphere(10), endColor, {0.0f, -size.y - 0.02f, 0.0f},
             Vec3(0.13f));
    return pivot;
}

// A flat five-pointed star in the x-y plane (both faces), fitting the unit cube.
MeshPtr StarMesh() {
    static const MeshPtr mesh = [] {
        constexpr int     kPoints = 5;
        constexpr float   kOuter = 0.5f, kInner = 0.22f, kHalf = 0.5f;
        std::vector<Vec2> rim;
        for (int i = 0; i < 2 * kPoints; ++i) {
            const float ang = kPi * 0.5f + kPi * static_cast<float>(i) / kPoints;
            const float r   = i % 2 ? kInner : kOuter;
            rim.emplace_back(r * std::cos(ang), r * std::sin(ang));
        }
        std::vector<MeshVertex> v;
        std::vector<uint32_t>   idx;
        for (float side : {1.0f, -1.0f}) { // a fan on each face
            const auto centre = static_cast<uint32_t>(v.size());
            v.push_back({{0.0f, 0.0f, side * kHalf}, {0.0f, 0.0f, side}});
            for (const Vec2& p : rim) v.push_back({{p.x, p.y, side * kHalf}, {0.0f, 0.0f, side}});
            for (uint32_t i = 0; i < rim.size(); ++i) {
                const uint32_t a = centre + 1 + i, b = centre + 1 + (i + 1) % static_cast<uint32_t>(rim.size());
                if (side > 0) idx.insert(idx.end(), {centre, a, b});
                else idx.insert(idx.end(), {centre, b, a});
            }
        }
        for (size_t i = 0; i < rim.size(); ++i) { // the edge, one flat quad per side
            const Vec2 p = rim[i], q = rim[(i + 1) % rim.size()];
            const Vec3 n    = glm::normalize(Vec3(q.y - p.y, p.x - q.x, 0.0f));
            const auto base = static_cast<uint32_t>(v.size());
            v.push_back({{p.x, p.y, kHalf}, n});
            v.push_back({{p.x, p.y, -kHalf}, n});
            v.push_back({{q.x, q.y, -kHalf}, n});
            v.push_back({{q.x, q.y, kHalf}, n});
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        return Mesh::Create("Star", std::move(v), std::move(idx));
    }();
    return mesh;
}

// The stun stars: a ring of spinning stars over the head that switches itself off once the
// runner's stun time has passed (the animator starts over each time the stars are switched on).
// Each star is turned flat to the screen, so it reads as a star from any camera view.
SceneObject* StunStars(SceneObject& head) {
    SceneObject* stars = Node(head, "StunStars", {0.0f, 0.46f, 0.0f});
    for (int i = 0; i < 5; ++i) {
        const float ang = 2.0f * kPi * static_cast<float>(i) / 5.0f;
        Part(*stars, "Star" + std::to_string(i), StarMesh(), Rgb(1.0f, 0.88f, 0.12f),
             {0.4f * std::cos(ang), 0.05f * std::sin(3.0f * ang), 0.4f * std::sin(ang)}, {0.3f, 0.3f, 0.05f});
    }
    auto sm = StateMachine::SingleClip("Spin", 3600.0f, false, [](Animator& a, float t, float) {
        const float spin = std::fmod(t * 300.0f, 360.0f);
        a.transform()->SetLocalEulerAngles({0.0f, spin, 0.0f});
        const Camera* cam  = Camera::main();
        const Quat    roll = QuatFromEuler({0.0f, 0.0f, std::fmod(t * 180.0f, 360.0f)});
        for (Transform* star : a.transform()->children()) {
            if (cam) star->SetRotation(cam->transform()->rotation() * roll); // flat to the screen
            else star->SetLocalEulerAngles({0.0f, -spin, 0.0f});
        }
        const PlayerModel* model = a.gameObject()->GetComponentInParent<PlayerModel>();
        if (model && t >= model->stunTime) a.gameObject()->SetActive(false);
    });
    stars->AddComponent<Animator>()->SetController(sm);
    stars->SetActive(false);
    return stars;
}

Template MuzzleFlashTemplate() {
    return Template("MuzzleFlash", [](SceneObject& root) {
        auto* fx = root.AddComponent<ParticleEmitter>();
        fx->ApplySparks();
        fx->looping     = false;
        fx->playOnAwake = false;
        fx->direction   = kForward;
        fx->Burst(14);
        root.AddComponent<TimedDestroy>()->lifetime = 0.6f;
    });
}

// ---- 3. Runners ------------------------------------------------------------------------------------------
// The runner: rig, collider and kinematic body, animator, model, stun stars and gun parts.
void BuildRunner(SceneObject& root, const Look& look) {
    const float b = look.build;

    // Body: kinematic, so it is moved by its transform and reports entering the walls and lines.
    auto* box = root.AddComponent<BoxCollider>();
    box->SetCenter({0.0f, 0.9f, 0.0f});
    box->SetSize({0.7f, 1.8f, 2.0f * RaceGeometry::runnerReach});
    auto* body        = root.AddComponent<Rigidbody>();
    body->isKinematic = true;
    body->useGravity  = false;

    SceneObject* rig  = Node(root, "Rig");
    SceneObject* hips = Node(*rig, "Hips", {0.0f, 0.95f, 0.0f});
    Limb(*hips, "LegL", {-0.14f * b, 0.0f, 0.0f}, {0.2f * b, 0.88f, 0.24f}, look.trousers, kShoe, true);
    Limb(*hips, "LegR", {0.14f * b, 0.0f, 0.0f}, {0.2f * b, 0.88f, 0.24f}, look.trousers, kShoe, true);

    SceneObject* torso = Node(*hips, "Torso", {0.0f, 0.02f, 0.0f});
    Part(*torso, "Jacket", Mesh::RoundedBox(0.2f), look.jacket, {0.0f, 0.34f, 0.0f}, {0.56f * b, 0.66f, 0.34f});
    Part(*torso, "Belt", Mesh::Box(), Rgb(0.1f, 0.08f, 0.06f), {0.0f, 0.04f, 0.0f}, {0.58f * b, 0.08f, 0.36f});
    Part(*torso, "StripeLow", Mesh::Box(), look.stripe, {0.0f, 0.2f, 0.0f}, {0.58f * b, 0.05f, 0.36f});
    Part(*torso, "StripeHigh", Mesh::Box(), look.stripe, {0.0f, 0.48f, 0.0f}, {0.58f * b, 0.05f, 0.36f});
    SceneObject* armL =
        Limb(*torso, "ArmL", {-0.35f * b, 0.62f, 0.0f}, {0.15f, 0.6f, 0.16f}, look.jacket, kSkinTone, false);
    SceneObject* armR =
        Limb(*torso, "ArmR", {0.35f * b, 0.62f, 0.0f}, {0.15f, 0.6f, 0.16f}, look.jacket, kSkinTone, false);
    (void)armL;

    SceneObject* head = Node(*torso, "Head", {0.0f, 0.9f, 0.0f});
    Part(*head, "Face", Mesh::Sphere(), kSkinTone, {0.0f, 0.0f, 0.0f}, Vec3(0.36f));
    Part(*head, "EyeL", Mesh::Sphere(6), Rgb(0.08f, 0.08f, 0.1f), {-0.07f, 0.03f, 0.16f}, Vec3(0.05f));
    Part(*head, "EyeR", Mesh::Sphere(6), Rgb(0.08f, 0.08f, 0.1f), {0.07f, 0.03f, 0.16f}, Vec3(0.05f));
    BuildHat(*head, look);
    SceneObject* stars = StunStars(*head);

    // The gun of the shooting finish: held in the right hand, hidden during the race.
    SceneObject* gun = Node(*armR, "Gun", {0.0f, -0.64f, 0.08f}, {90.0f, 0.0f, 0.0f});
    Part(*gun, "GunBody", Mesh::Box(), Rgb(0.15f, 0.15f, 0.17f), {0.0f, 0.0f, 0.12f}, {0.08f, 0.1f, 0.32f});
    Part(*gun, "GunGrip", Mesh::Box(), Rgb(0.2f, 0.16f, 0.12f), {0.0f, -0.08f, 0.0f}, {0.07f, 0.16f, 0.08f},
         {-15.0f, 0, 0});
    SceneObject* muzzle = Node(*gun, "PointForGun", {0.0f, 0.02f, 0.3f});
    gun->SetActive(false);

    auto* animator = root.AddComponent<Animator>();
    animator->SetController(RunnerController());

    auto* model        = root.AddComponent<PlayerModel>();
    model->animator    = animator;
    model->stunEffect  = stars;
    model->pointForGun = muzzle->transform();
    model->gun         = gun;
    model->gunEffect   = MuzzleFlashTemplate();
    model->bullet      = BulletTemplate();
}

// An element of the gauge: a centred rectangle under `parent` with an image of `sprite`.
Image* GaugeImage(SceneObject& parent, const char* name, const char* sprite, Vec4 color, Vec2 size) {
    SceneObject* obj = Node(parent, name);
    obj->AddComponent<RectTransform>()->SetSizeDelta(size);
    auto* image = obj->AddComponent<Image>();
    image->SetSprite(sprite);
    image->SetColor(color);
    image->SetRaycastTarget(false);
    return image;
}

// The charge gauge: a world-space canvas over the runner's head (77 canvas units to a world unit),
// a plain bar without marks, a glow behind it and "MAX" over it for the longest charge. About a
// fifth of a phone's width across in the follow view, a little toward the middle of the road so
// it stays on screen when the runner is far back; hidden until a charge begins.
void BuildChargeGauge(SceneObject& root) {
    SceneObject* canvasObj = Node(root, "ChargeGauge", {0.35f, 2.5f, 0.0f}, Vec3(0.0f), Vec3(0.013f));
    auto*        canvas    = canvasObj->AddComponent<Canvas>();
    canvas->renderMode     = RenderMode::WorldSpace;
    canvasObj->AddComponent<RectTransform>()->SetSizeDelta({150.0f, 90.0f});
    auto* gauge  = canvasObj->AddComponent<ChargeGauge>();
    gauge->group = canvasObj->AddComponent<CanvasGroup>();

    gauge->glow      = GaugeImage(*canvasObj, "Glow", Sprites::kBar, Rgb(1.0f, 0.85f, 0.3f, 0.0f), {182.0f, 62.0f});
    SceneObject* bar = Node(*canvasObj, "Bar");
    bar->AddComponent<RectTransform>()->SetSizeDelta({150.0f, 36.0f});
    gauge->bar = bar->transform();
    GaugeImage(*bar, "Frame", Sprites::kBar, Rgb(0.06f, 0.08f, 0.2f, 0.85f), {150.0f, 36.0f});
    GaugeImage(*bar, "Back", Sprites::kBar, Rgb(1.0f, 1.0f, 1.0f, 0.22f), {136.0f, 22.0f});
    Image* fill = GaugeImage(*bar, "Fill", Sprites::kBar, ChargeGauge::FillColor(0.0f, false), {136.0f, 22.0f});
    fill->SetFillMethod(FillMethod::Horizontal);
    fill->SetFillAmount(0.0f);
    gauge->fill = fill;

    SceneObject* max = Node(*canvasObj, "Max", {0.0f, 44.0f, 0.0f});
    max->AddComponent<RectTransform>()->SetSizeDelta({160.0f, 48.0f});
    auto* text = max->AddComponent<Text>();
    text->SetText("MAX");
    text->SetFontSize(40.0f);
    text->SetBold(true);
    text->SetColor(Rgb(1.0f, 0.9f, 0.3f, 0.0f));
    text->SetRaycastTarget(false);
    gauge->label = text;
}

} // namespace

const std::vector<RunnerSkin>& RunnerSkins() {
    static const std::vector<RunnerSkin> skins = [] {
        std::vector<RunnerSkin> out;
        for (const Look& l : Looks()) out.push_back(l.skin);
        return out;
    }();
    return skins;
}

SkinLook RunnerSkinLook(size_t skin) {
    const Look& l   = Looks()[skin < Looks().size() ? skin : 0];
    SkinHat     hat = SkinHat::Helmet;
    switch (l.hatKind) {
    case Hat::Helmet: hat = SkinHat::Helmet; break;
    case Hat::Cap: hat = SkinHat::Cap; break;
    case Hat::WideBrim: hat = SkinHat::WideBrim; break;
    case Hat::Headband: hat = SkinHat::Headband; break;
    }
    return {l.jacket, l.trousers, l.stripe, l.hat, l.hatTrim, hat};
}

std::vector<Template> RunnerTemplates() {
    std::vector<Template> out;
    for (const Look& look : Looks()) {
        out.emplace_back(look.skin.name, [look](SceneObject& root) {
            root.SetTag("Player");
            BuildRunner(root, look);
            root.AddComponent<PlayerController>()->playerType = look.skin.type;
            BuildChargeGauge(root);
        });
    }
    return out;
}

Template EnemyRunnerTemplate() {
    return Template("Rival", [](SceneObject& root) {
        BuildRunner(root, RivalLook());
        root.AddComponent<EnemyController>();
    });
}

} // namespace rr
