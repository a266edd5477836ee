// The shooting set: rails across the range with movers carrying targets, a backstop, and the
// runner's bullet with its hit effect.
#include "content/finish/finish_parts.h"
#include "content/finish_templates.h"
#include "content/race/template_parts.h"
#include "content/screens_templates.h"
#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "game/core/timed_destroy.h"
#include "game/finish/aim_mark.h"
#include "game/finish/bullet.h"
#include "game/finish/move_target.h"
#include "game/finish/shoot_target.h"
#include "game/finish/shot_controller.h"

#include <algorithm>
#include <array>
#include <string>

namespace rr {

using namespace parts;
using namespace finish_parts;

namespace {

// Each mover's rail: its z in the set's space (the runner stops about 6.3 units before the
// origin), its speed against the level's, where it starts along the rail, and how tall its post is
// (the faces stay at the height of the gun, 1.3 to 1.5 up, which the shots keep to over the range).
struct Lane {
    float z, speedFactor, startT, post;
};
constexpr std::array<Lane, ShootingStageTuning::kMaxTargets> kLanes = {
    Lane{1.6f, 1.0f, 0.2f, 0.62f}, Lane{3.2f, 1.25f, 0.75f, 0.74f}, Lane{4.8f, 0.8f, 0.45f, 0.66f},
    Lane{6.2f, 1.1f, 0.05f, 0.7f}, Lane{2.4f, 0.7f, 0.95f, 0.6f}};
constexpr float kBackstopZ = 8.0f;

// The target's fall: it tips back on its hinge with a small bounce and stays down.
std::shared_ptr<StateMachine> FallController() {
    static const std::shared_ptr<StateMachine> sm =
        StateMachine::SingleClip("Fall", 0.6f, false, [](Animator& a, float t, float) {
            static const Curve tip({{0.0f, 0.0f}, {0.28f, 88.0f}, {0.4f, 74.0f}, {0.52f, 86.0f}, {0.6f, 84.0f}},
                                   CurveMode::Smooth);
            a.transform()->SetLocalEulerAngles({tip.Evaluate(t), 0.0f, 0.0f});
        });
    return sm;
}

// A round target on a post, facing the runner (-z). The ShootTarget's object is the hinge at the
// post's foot; its thin collider covers the face.
ShootTarget* BuildTarget(SceneObject& mover, int index, float post, int hp) {
    SceneObject* hinge = Node(mover, "Target", {0.0f, 0.32f, 0.0f});
    hinge->SetLayer(FinishLayers::kTargetLayer);
    Part(*hinge, "Post", Mesh::Box(), Rgb(0.45f, 0.32f, 0.2f), {0.0f, post * 0.5f, 0.03f}, {0.08f, post, 0.06f});
    const float  face   = post + 0.4f;
    SceneObject* disc   = Node(*hinge, "Face", {0.0f, face, 0.0f}, {-90.0f, 0.0f, 0.0f});
    const Vec4   ring[] = {Rgb(0.92f, 0.16f, 0.14f), Rgb(0.98f, 0.97f, 0.94f), Rgb(0.92f, 0.16f, 0.14f),
                           Rgb(0.98f, 0.97f, 0.94f), Rgb(1.0f, 0.82f, 0.15f)};
    for (int r = 0; r < 5; ++r) {
        const float d = 0.8f - 0.15f * static_cast<float>(r);
        Part(*disc, "Ring" + std::to_string(r), Mesh::Cylinder(24), ring[r],
             {0.0f, 0.012f * static_cast<float>(r), 0.0f}, {d, 0.04f, d});
    }
    Part(*hinge, "Back", Mesh::Cylinder(24), Rgb(0.4f, 0.28f, 0.18f), {0.0f, face, 0.035f}, {0.84f, 0.03f, 0.84f},
         {-90.0f, 0.0f, 0.0f});
    auto* box = hinge->AddComponent<BoxCollider>();
    box->SetTrigger(true);
    box->SetCenter({0.0f, face, 0.0f});
    box->SetSize({0.8f, 0.8f, 0.06f});

    auto* fall = hinge->AddComponent<Animator>();
    fall->SetController(FallController());
    fall->SetEnabled(false);
    auto* target     = hinge->AddComponent<ShootTarget>();
    target->HP       = hp;
    target->animator = fall;
    (void)index;
    return target;
}

// One rail with its two turning points (markers at the ends) and the mover on it.
ShootTarget* BuildLane(SceneObject& root, int index, const ShootingStageTuning& tuning) {
    const Lane&       lane = kLanes[static_cast<size_t>(index)];
    const float       lo = std::min(tuning.point1, tuning.point2), hi = std::max(tuning.point1, tuning.point2);
    const std::string n = std::to_string(index);

    Part(root, "Rail" + n, Mesh::Box(), Rgb(0.5f, 0.5f, 0.54f), {(lo + hi) * 0.5f, 0.03f, lane.z},
         {hi - lo + 1.2f, 0.06f, 0.12f});
    SceneObject* p1 = Node(root, "Point1_" + n, {lo, 0.0f, lane.z});
    SceneObject* p2 = Node(root, "Point2_" + n, {hi, 0.0f, lane.z});
    for (SceneObject* end : {p1, p2})
        Part(*end, "Stop", Mesh::Box(), Rgb(0.95f, 0.75f, 0.15f), {0.0f, 0.12f, 0.0f}, {0.14f, 0.24f, 0.24f});

    SceneObject* mover = Node(root, "Mover" + n, {lo + (hi - lo) * lane.startT, 0.0f, lane.z});
    Part(*mover, "Cart", Mesh::RoundedBox(), Rgb(0.25f, 0.33f, 0.5f), {0.0f, 0.2f, 0.0f}, {0.6f, 0.2f, 0.36f});
    for (float x : {-0.2f, 0.2f})
        Part(*mover, "Wheel", Mesh::Cylinder(12), Rgb(0.1f, 0.1f, 0.12f), {x, 0.08f, 0.0f}, {0.16f, 0.4f, 0.16f},
             {90.0f, 0.0f, 0.0f});
    auto* move   = mover->AddComponent<MoveTarget>();
    move->point1 = p1->transform();
    move->point2 = p2->transform();
    move->speed  = tuning.speed * lane.speedFactor;
    return BuildTarget(*mover, index, lane.post, tuning.HP);
}

// Earth bank and boards behind the range: a miss strikes it (it is on the targets' layer).
void BuildBackstop(SceneObject& root) {
    SceneObject* back = Node(root, "Backstop", {0.0f, 0.0f, kBackstopZ});
    back->SetLayer(FinishLayers::kTargetLayer);
    Part(*back, "Bank", Mesh::RoundedBox(0.2f), Rgb(0.55f, 0.42f, 0.28f), {0.0f, 1.0f, 0.3f}, {11.0f, 2.0f, 1.0f});
    for (int i = 0; i < 6; ++i)
        Part(*back, "Board" + std::to_string(i), Mesh::Box(), Rgb(0.7f, 0.52f, 0.32f) * (0.92f + 0.08f * Jitter(i, 4)),
             {-4.6f + 1.84f * static_cast<float>(i), 1.35f, -0.25f}, {1.78f, 2.7f, 0.12f});
    for (int i = 0; i < 9; ++i)
        Part(*back, "Bag" + std::to_string(i), Mesh::RoundedBox(0.4f), Rgb(0.78f, 0.7f, 0.5f),
             {-4.8f + 1.2f * static_cast<float>(i), 2.85f, 0.0f}, {1.1f, 0.35f, 0.6f});
    auto* box = back->AddComponent<BoxCollider>();
    box->SetTrigger(true);
    box->SetCenter({0.0f, 1.5f, 0.0f});
    box->SetSize({11.0f, 3.0f, 0.6f});
}

// The crosshair: a ring with a dot, drawn over the range where the next shot goes (AimMark). A
// world-space label, so it sits on the target it is over and grows smaller with the distance.
void BuildAimMark(SceneObject& root) {
    using namespace ui_build;
    auto* aim         = Node(root, "Aim")->AddComponent<AimMark>();
    aim->layerMask    = 1u << FinishLayers::kTargetLayer;
    SceneObject* mark = Node(root, "AimMark", Vec3(0.0f), Vec3(0.0f), Vec3(0.01f)); // 100 units a world unit
    mark->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    mark->AddComponent<RectTransform>()->SetSizeDelta({80.0f, 80.0f});
    MakeImage(*mark, "RingShadow", "ring", Rgb(0.05f, 0.06f, 0.15f, 0.6f), Vec2(0.5f), Vec2(0.0f), Vec2(84.0f));
    MakeImage(*mark, "Ring", "ring", Rgb(1.0f, 1.0f, 1.0f), Vec2(0.5f), Vec2(0.0f), Vec2(72.0f));
    MakeImage(*mark, "DotShadow", Sprites::kCircle, Rgb(0.05f, 0.06f, 0.15f, 0.6f), Vec2(0.5f), Vec2(0.0f),
              Vec2(18.0f));
    MakeImage(*mark, "Dot", Sprites::kCircle, Rgb(1.0f, 0.85f, 0.2f), Vec2(0.5f), Vec2(0.0f), Vec2(12.0f));
    mark->SetActive(false);
    aim->mark = mark;
}

// Bullets meet only the targets' layer (the range and its targets).
void SetUpBulletLayer() {
    for (int layer = 0; layer < 32; ++layer)
        Physics::IgnoreLayerCollision(FinishLayers::kBulletLayer, layer, layer != FinishLayers::kTargetLayer);
}

} // namespace

Template ShotFinishTemplate(const ShootingStageTuning& tuning) {
    return Template("ShotFinish", [tuning](SceneObject& root) {
        SetUpBulletLayer();
        auto*     controller = root.AddComponent<ShotController>();
        const int count = std::clamp(tuning.count, ShootingStageTuning::kMinTargets, ShootingStageTuning::kMaxTargets);
        for (int i = 0; i < count; ++i) controller->targets.push_back(BuildLane(root, i, tuning));
        BuildBackstop(root);
        BuildAimMark(root);
    });
}

Template BulletHitTemplate() {
    return Template("BulletHit", [](SceneObject& root) {
        auto* sparks = root.AddComponent<ParticleEmitter>();
        Sparks(*sparks);
        sparks->Burst(18);
        SceneObject* chips = Node(root, "Chips");
        auto*        fx    = chips->AddComponent<ParticleEmitter>();
        Chips(*fx, Rgb(0.95f, 0.9f, 0.8f));
        fx->Burst(10);
        SceneObject* puff = Node(root, "Dust");
        auto*        dust = puff->AddComponent<ParticleEmitter>();
        Steam(*dust, 0.15f);
        dust->startColor = Rgb(0.85f, 0.8f, 0.7f, 0.7f);
        dust->Burst(5);
        root.AddComponent<TimedDestroy>()->lifetime = 1.2f;
    });
}

Template BulletTemplate(float speed, int damage) {
    return Template("Bullet", [speed, damage](SceneObject& root) {
        SetUpBulletLayer();
        root.SetLayer(FinishLayers::kBulletLayer);
        auto* box = root.AddComponent<BoxCollider>();
        box->SetTrigger(true);
        box->SetSize({0.08f, 0.08f, 0.2f});
        auto* body          = root.AddComponent<Rigidbody>();
        body->isKinematic   = true;
        body->useGravity    = false;
        SceneObject* tracer = Part(root, "Tracer", Mesh::Capsule(8), Rgb(1.0f, 0.85f, 0.3f), Vec3(0.0f),
                                   {0.14f, 0.45f, 0.14f}, {90.0f, 0.0f, 0.0f});
        tracer->GetComponent<MeshRenderer>()->emissive = Vec3(1.0f, 0.7f, 0.2f);
        auto* bullet                                   = root.AddComponent<Bullet>();
        bullet->speed                                  = speed;
        bullet->damage                                 = damage;
        bullet->effect                                 = BulletHitTemplate();
    });
}

} // namespace rr
