// Race templates: runners, walls, stop and finish lines, all built from code-made meshes.
//
// Contents
//   1. Building helpers
//   2. Small effect components (self-destroying muzzle flash)
//   3. The runner rig and its animation controller
//   4. Runners and skins
//   5. Walls of the five materials
//   6. Coin, stop line, finish line
#include "content/race_templates.h"

#include "content/hud_template.h"
#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "engine/anim/state_machine.h"
#include "engine/physics/physics.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/core/message.h"
#include "game/race/coin_flight.h"
#include "game/race/enemy_controller.h"
#include "game/race/player_controller.h"
#include "game/race/player_model.h"
#include "game/race/wall_controller.h"
#include "game/race/wall_model.h"
#include "game/race/wall_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace rr {

namespace {

// ---- 1. Building helpers ------------------------------------------------------------------------------
constexpr float kPi = 3.14159265f;

SceneObject* Node(SceneObject& parent, std::string name, Vec3 localPos = Vec3(0.0f), Vec3 euler = Vec3(0.0f),
                  Vec3 scale = Vec3(1.0f)) {
    SceneObject* obj = parent.scene()->CreateObject(std::move(name), parent.transform());
    obj->transform()->SetLocalPosition(localPos);
    obj->transform()->SetLocalEulerAngles(euler);
    obj->transform()->SetLocalScale(scale);
    return obj;
}

// A visible part: the object's scale is its size (the built-in meshes fit the unit cube).
SceneObject* Part(SceneObject& parent, std::string name, MeshPtr mesh, Vec4 color, Vec3 localPos, Vec3 size,
                  Vec3 euler = Vec3(0.0f)) {
    SceneObject* obj = Node(parent, std::move(name), localPos, euler, size);
    auto*        mr  = obj->AddComponent<MeshRenderer>(std::move(mesh), color);
    mr->transparent  = color.a < 0.999f;
    return obj;
}

Vec4 Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }

// A small, fixed jitter in -1..1 from an index, so a template builds the same way every time and
// never draws from the game's seeded random generator.
float Jitter(int i, int salt) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h % 2001u) / 1000.0f - 1.0f;
}

// ---- 2. Small effect components ------------------------------------------------------------------------
// A wall piece that bursts out when the wall lets it go: at the first physics tick in which its body
// is no longer kinematic it gets a push along the run (away from the runner), a little lift and
// spread, and a spin, so the pieces tumble instead of settling back into a stack.
class PieceBurst : public Component {
public:
    Vec3 push{0.0f};  // velocity change, world units per second
    Vec3 spin{0.0f};  // angular velocity, radians per second
    void FixedUpdate() override {
        if (m_done) return;
        auto* body = GetComponent<Rigidbody>();
        if (!body || body->isKinematic) return;
        body->AddForce(push, ForceMode::VelocityChange);
        body->SetAngularVelocity(spin);
        m_done = true;
    }

private:
    bool m_done = false;
};

// Destroys its object a while after it starts (one-shot effects made per shot).
class TimedDestroy : public Component {
public:
    float lifetime = 0.6f;
    void  Start() override { Destroy(gameObject(), lifetime); }
};

// An effect object that plays once each time it is switched on, then switches itself off: an
// animator whose only clip fires `onStart` when it begins and deactivates the object at its end.
// (The animator starts over whenever its object is re-activated.)
void AddOneShotClip(SceneObject& obj, float length, std::function<void(Animator&)> onStart, Sampler sample = {}) {
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Play", length, false, std::move(sample));
    sm->AddEvent("Play", 0.0f, ClipEventFn(std::move(onStart)));
    sm->AddEvent("Play", length, [](Animator& a) { a.gameObject()->SetActive(false); });
    obj.AddComponent<Animator>()->SetController(sm);
}

// ---- 3. The runner rig and its animation controller ----------------------------------------------------
// The pose of the runner's rig: limb swings in degrees (positive: forward), whole-body lean and
// offset. Samplers compute one per frame and lay it over the rig.
struct Pose {
    float legL = 0.0f, legR = 0.0f;
    float armL = 0.0f, armR = 0.0f;
    float armOut = 6.0f; // arms away from the body, degrees
    float torso  = 0.0f; // lean forward
    float rig    = 0.0f; // whole body, forward
    Vec3  offset{0.0f};  // whole body
    float head = 0.0f;   // head roll (dazed wobble)
};

// The bones a pose turns, per runner, and the last turn worked out for each: both runners are
// posed every frame, and looking the bones up by name and making the same quaternion again from
// the same angles (a leg at rest, the lean of a state) was most of it. A bone is looked up again
// while the animator does not have it (it may be made later) or once it is gone.
enum Bone { kLegL, kLegR, kArmL, kArmR, kTorso, kHead, kRig, kBones };
constexpr const char* kBoneNames[kBones] = {"LegL", "LegR", "ArmL", "ArmR", "Torso", "Head", "Rig"};

struct RigCache {
    Handle         animator;
    Ref<Transform> bones[kBones];
    Vec3           euler[kBones];
    Quat           turn[kBones];
    bool           turned[kBones] = {};
};

RigCache& RigOf(Animator& a) {
    static RigCache caches[4]; // a level poses two runners; a few more spare
    static size_t   next = 0;
    for (RigCache& c : caches)
        if (c.animator == a.handle()) return c;
    RigCache& c = caches[next++ % std::size(caches)];
    c           = RigCache{};
    c.animator  = a.handle();
    return c;
}

Transform* BoneOf(Animator& a, RigCache& rig, Bone b) {
    if (Transform* t = rig.bones[b].Get()) return t;
    Transform* t = a.Child(kBoneNames[b]);
    rig.bones[b] = t;
    return t;
}

Quat TurnOf(RigCache& rig, Bone b, Vec3 euler) {
    if (!rig.turned[b] || std::memcmp(&rig.euler[b], &euler, sizeof(Vec3)) != 0) {
        rig.euler[b]  = euler;
        rig.turn[b]   = QuatFromEuler(euler);
        rig.turned[b] = true;
    }
    return rig.turn[b];
}

void Apply(Animator& a, const Pose& p, float w) {
    RigCache& rig  = RigOf(a);
    auto      turn = [&](Bone b, Vec3 euler) {
        if (Transform* t = BoneOf(a, rig, b)) t->SetLocalRotation(Blend(t->localRotation(), TurnOf(rig, b, euler), w));
    };
    // Limbs hang down from their pivots: a forward swing is a negative turn about x.
    turn(kLegL, {-p.legL, 0.0f, 0.0f});
    turn(kLegR, {-p.legR, 0.0f, 0.0f});
    turn(kArmL, {-p.armL, 0.0f, -p.armOut});
    turn(kArmR, {-p.armR, 0.0f, p.armOut});
    turn(kTorso, {p.torso, 0.0f, 0.0f});
    turn(kHead, {0.0f, 0.0f, p.head});
    if (Transform* t = BoneOf(a, rig, kRig)) {
        t->SetLocalRotation(Blend(t->localRotation(), TurnOf(rig, kRig, {p.rig, 0.0f, 0.0f}), w));
        t->SetLocalPosition(Blend(t->localPosition(), p.offset, w));
    }
}

float Wave(float t, float period) { return std::sin(2.0f * kPi * t / period); }

void PoseIdle(Animator& a, float t, float w) {
    Pose p;
    p.offset.y = 0.015f * Wave(t, 1.6f);
    p.armL = p.armR = 3.0f * Wave(t, 1.6f);
    Apply(a, p, w);
}

// Walking backward: short steps, arms forward for balance, leaning back.
void PoseBackward(Animator& a, float t, float w) {
    const float s = Wave(t, 0.9f);
    Pose        p;
    p.legL     = 22.0f * s;
    p.legR     = -22.0f * s;
    p.armL     = 25.0f - 10.0f * s;
    p.armR     = 25.0f + 10.0f * s;
    p.torso    = -8.0f;
    p.offset.y = 0.03f * std::fabs(s);
    Apply(a, p, w);
}

// Sprinting: strides and lean grow with the speed the ramp has reached ("BlendRun").
void PoseRun(Animator& a, float t, float w) {
    const float k = glm::clamp(a.GetFloat("BlendRun") / 8.0f, 0.25f, 1.2f);
    const float s = Wave(t, 0.5f);
    Pose        p;
    p.legL     = 55.0f * k * s;
    p.legR     = -55.0f * k * s;
    p.armL     = -50.0f * k * s;
    p.armR     = 50.0f * k * s;
    p.torso    = 6.0f + 10.0f * k;
    p.rig      = 4.0f * k;
    p.offset.y = 0.08f * k * std::fabs(s);
    Apply(a, p, w);
}

void PoseKick(Animator& a, float t, float w) {
    static const Curve leg({{0.0f, 0.0f}, {0.12f, -35.0f}, {0.26f, 90.0f}, {0.45f, 10.0f}}, CurveMode::Smooth);
    static const Curve lean({{0.0f, 5.0f}, {0.26f, -14.0f}, {0.45f, 4.0f}}, CurveMode::Smooth);
    Pose p;
    p.legR  = leg.Evaluate(t);
    p.legL  = -10.0f;
    p.armL  = 35.0f;
    p.armR  = -25.0f;
    p.torso = lean.Evaluate(t);
    Apply(a, p, w);
}

// The stumble of a too strong run: pitch forward, dip, arms flailing, catch the balance.
void PoseDrop(Animator& a, float t, float w) {
    static const Curve pitch({{0.0f, 0.0f}, {0.2f, 38.0f}, {0.55f, 18.0f}, {0.9f, 0.0f}}, CurveMode::Smooth);
    static const Curve dip({{0.0f, 0.0f}, {0.25f, -0.28f}, {0.9f, 0.0f}}, CurveMode::Smooth);
    Pose p;
    p.rig      = pitch.Evaluate(t);
    p.offset.y = dip.Evaluate(t);
    p.armL     = 70.0f + 40.0f * Wave(t, 0.3f);
    p.armR     = 70.0f - 40.0f * Wave(t, 0.3f);
    p.armOut   = 35.0f;
    p.legL     = 30.0f;
    p.legR     = -20.0f;
    Apply(a, p, w);
}

// Bounced off a standing wall: knocked back, then a dazed wobble that settles.
void PoseStun(Animator& a, float t, float w) {
    static const Curve pitch({{0.0f, 0.0f}, {0.15f, -28.0f}, {0.5f, -8.0f}, {1.4f, 0.0f}}, CurveMode::Smooth);
    static const Curve back({{0.0f, 0.0f}, {0.15f, -0.2f}, {1.4f, 0.0f}}, CurveMode::Smooth);
    const float        fade = 1.0f - glm::clamp(t / 1.4f, 0.0f, 1.0f);
    Pose               p;
    p.rig      = pitch.Evaluate(t);
    p.offset.z = back.Evaluate(t);
    p.offset.y = 0.06f * std::fabs(Wave(t, 0.45f)) * fade;
    p.head     = 18.0f * Wave(t, 0.7f) * fade;
    p.armOut   = 40.0f * fade + 6.0f;
    p.armL = p.armR = 15.0f;
    Apply(a, p, w);
}

void PoseAim(Animator& a, float t, float w) {
    Pose p;
    p.armR     = 88.0f;
    p.armL     = 80.0f;
    p.armOut   = -8.0f; // hands together on the gun
    p.legL     = 8.0f;
    p.legR     = -8.0f;
    p.offset.y = 0.01f * Wave(t, 1.2f);
    Apply(a, p, w);
}

void PoseShoot(Animator& a, float t, float w) {
    static const Curve kick({{0.0f, 0.0f}, {0.04f, 1.0f}, {0.2f, 0.0f}});
    Pose p;
    p.armR   = 88.0f + 14.0f * kick.Evaluate(t);
    p.armL   = 80.0f + 12.0f * kick.Evaluate(t);
    p.armOut = -8.0f;
    p.torso  = -5.0f * kick.Evaluate(t);
    p.legL   = 8.0f;
    p.legR   = -8.0f;
    Apply(a, p, w);
}

// One controller for every runner: the playback lives in each animator.
std::shared_ptr<StateMachine> RunnerController() {
    static const std::shared_ptr<StateMachine> sm = [] {
        auto m = std::make_shared<StateMachine>();
        m->AddState("Idle", 1.6f, true, PoseIdle)
            .AddState("Backward", 0.9f, true, PoseBackward)
            .AddState("Run", 0.5f, true, PoseRun)
            .AddState("Kick", 0.45f, false, PoseKick)
            .AddState("Drop", 0.9f, false, PoseDrop)
            .AddState("Stun", 1.4f, false, PoseStun)
            .AddState("Aim", 1.2f, true, PoseAim)
            .AddState("Shoot", 0.2f, false, PoseShoot);
        // The moments: any state gives way to them.
        m->AddAnyStateTransition("Kick", {When::Trigger("Kick")}, 0.05f)
            .AddAnyStateTransition("Drop", {When::Trigger("Drop")}, 0.05f)
            .AddAnyStateTransition("Stun", {When::Trigger("Stun")}, 0.05f)
            .AddAnyStateTransition("Shoot", {When::Trigger("Shoot")}, 0.02f, true);
        m->AddTransition("Idle", "Run", {When::Bool("Run_b")}, 0.15f)
            .AddTransition("Idle", "Backward", {When::Bool("Backward_b")}, 0.15f)
            .AddTransition("Idle", "Aim", {When::Bool("Aim_b")}, 0.2f)
            .AddTransition("Backward", "Run", {When::Bool("Run_b")}, 0.1f)
            .AddTransition("Backward", "Idle", {When::Bool("Backward_b", false)}, 0.15f)
            .AddTransition("Run", "Backward", {When::Bool("Backward_b")}, 0.15f)
            .AddTransition("Run", "Idle", {When::Bool("Run_b", false)}, 0.15f)
            .AddTransition("Kick", "Run", {When::ClipEnd(), When::Bool("Run_b")}, 0.1f)
            .AddTransition("Kick", "Idle", {When::ClipEnd()}, 0.15f)
            .AddTransition("Drop", "Run", {When::ClipEnd(), When::Bool("Run_b")}, 0.1f)
            .AddTransition("Drop", "Idle", {When::ClipEnd()}, 0.15f)
            .AddTransition("Stun", "Backward", {When::ClipEnd(), When::Bool("Backward_b")}, 0.15f)
            .AddTransition("Stun", "Idle", {When::ClipEnd()}, 0.2f)
            .AddTransition("Aim", "Idle", {When::Bool("Aim_b", false)}, 0.2f)
            .AddTransition("Shoot", "Aim", {When::ClipEnd()}, 0.05f);
        return m;
    }();
    return sm;
}

// ---- 4. Runners and skins ----------------------------------------------------------------------------------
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
        {{"Fireman", PlayerType::Fireman}, Rgb(0.86f, 0.62f, 0.2f), Rgb(0.3f, 0.24f, 0.18f), Rgb(0.96f, 0.96f, 0.35f),
         Rgb(0.86f, 0.12f, 0.1f), Rgb(0.95f, 0.8f, 0.2f), Hat::Helmet, 1.0f},
        {{"Police", PlayerType::Policeman}, Rgb(0.36f, 0.56f, 0.86f), Rgb(0.12f, 0.15f, 0.32f), Rgb(0.12f, 0.15f, 0.32f),
         Rgb(0.1f, 0.13f, 0.3f), Rgb(0.95f, 0.78f, 0.2f), Hat::Cap, 1.0f},
        {{"FireChief", PlayerType::Fireman}, Rgb(0.16f, 0.16f, 0.18f), Rgb(0.16f, 0.16f, 0.18f), Rgb(0.96f, 0.85f, 0.2f),
         Rgb(0.96f, 0.96f, 0.96f), Rgb(0.86f, 0.12f, 0.1f), Hat::Helmet, 1.12f},
        {{"Sheriff", PlayerType::Policeman}, Rgb(0.62f, 0.48f, 0.28f), Rgb(0.2f, 0.3f, 0.2f), Rgb(0.45f, 0.32f, 0.18f),
         Rgb(0.45f, 0.3f, 0.16f), Rgb(0.98f, 0.84f, 0.25f), Hat::WideBrim, 1.06f},
    };
    return looks;
}

const Look& RivalLook() {
    static const Look look{{"Rival", PlayerType::Fireman}, Rgb(0.52f, 0.22f, 0.72f), Rgb(0.3f, 0.12f, 0.45f),
                           Rgb(0.96f, 0.96f, 0.96f), Rgb(1.0f, 0.5f, 0.1f), Rgb(1.0f, 0.5f, 0.1f), Hat::Headband, 1.0f};
    return look;
}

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
        Part(head, "HatVisor", Mesh::Box(), Rgb(0.05f, 0.05f, 0.06f), {0.0f, 0.1f, 0.22f}, {0.34f, 0.03f, 0.16f}, {-12.0f, 0, 0});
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
        Part(head, "HatTailL", Mesh::Box(), look.hat, {-0.05f, 0.02f, -0.24f}, {0.05f, 0.04f, 0.16f}, {20.0f, 10.0f, 0});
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
        Part(*pivot, std::string(name) + "Hand", Mesh::Sphere(10), endColor, {0.0f, -size.y - 0.02f, 0.0f}, Vec3(0.13f));
    return pivot;
}

// A flat five-pointed star in the x-y plane (both faces), fitting the unit cube.
MeshPtr StarMesh() {
    static const MeshPtr mesh = [] {
        constexpr int   kPoints = 5;
        constexpr float kOuter = 0.5f, kInner = 0.22f, kHalf = 0.5f;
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
            const Vec3 n = glm::normalize(Vec3(q.y - p.y, p.x - q.x, 0.0f));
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

// The runner: rig, collider and kinematic body, animator, model, stun stars and gun parts.
void BuildRunner(SceneObject& root, const Look& look) {
    const float b = look.build;

    // Body: kinematic, so it is moved by its transform and reports entering the walls and lines.
    auto* box   = root.AddComponent<BoxCollider>();
    box->center = {0.0f, 0.9f, 0.0f};
    box->size   = {0.7f, 1.8f, 2.0f * RaceGeometry::runnerReach};
    auto* body        = root.AddComponent<Rigidbody>();
    body->isKinematic = true;
    body->useGravity  = false;

    SceneObject* rig   = Node(root, "Rig");
    SceneObject* hips  = Node(*rig, "Hips", {0.0f, 0.95f, 0.0f});
    Limb(*hips, "LegL", {-0.14f * b, 0.0f, 0.0f}, {0.2f * b, 0.88f, 0.24f}, look.trousers, kShoe, true);
    Limb(*hips, "LegR", {0.14f * b, 0.0f, 0.0f}, {0.2f * b, 0.88f, 0.24f}, look.trousers, kShoe, true);

    SceneObject* torso = Node(*hips, "Torso", {0.0f, 0.02f, 0.0f});
    Part(*torso, "Jacket", Mesh::RoundedBox(0.2f), look.jacket, {0.0f, 0.34f, 0.0f}, {0.56f * b, 0.66f, 0.34f});
    Part(*torso, "Belt", Mesh::Box(), Rgb(0.1f, 0.08f, 0.06f), {0.0f, 0.04f, 0.0f}, {0.58f * b, 0.08f, 0.36f});
    Part(*torso, "StripeLow", Mesh::Box(), look.stripe, {0.0f, 0.2f, 0.0f}, {0.58f * b, 0.05f, 0.36f});
    Part(*torso, "StripeHigh", Mesh::Box(), look.stripe, {0.0f, 0.48f, 0.0f}, {0.58f * b, 0.05f, 0.36f});
    SceneObject* armL = Limb(*torso, "ArmL", {-0.35f * b, 0.62f, 0.0f}, {0.15f, 0.6f, 0.16f}, look.jacket, kSkinTone, false);
    SceneObject* armR = Limb(*torso, "ArmR", {0.35f * b, 0.62f, 0.0f}, {0.15f, 0.6f, 0.16f}, look.jacket, kSkinTone, false);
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
    Part(*gun, "GunGrip", Mesh::Box(), Rgb(0.2f, 0.16f, 0.12f), {0.0f, -0.08f, 0.0f}, {0.07f, 0.16f, 0.08f}, {-15.0f, 0, 0});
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

std::vector<Template> RunnerTemplates() {
    std::vector<Template> out;
    for (const Look& look : Looks()) {
        out.emplace_back(look.skin.name, [look](SceneObject& root) {
            root.SetTag("Player");
            BuildRunner(root, look);
            root.AddComponent<PlayerController>()->playerType = look.skin.type;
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

namespace {

// ---- 5. Walls of the five materials ----------------------------------------------------------------------------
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

const char* NameOf(WallType type) {
    switch (type) {
    case WallType::Glass: return "Glass";
    case WallType::Wood: return "Wood";
    case WallType::Block: return "Block";
    case WallType::Brick: return "Brick";
    case WallType::Rock: return "Rock";
    }
    return "Wall";
}

// Courses of blocks or bricks across the wall, every other course shifted by half a unit so the
// joints are staggered; the ends of a shifted course are half units. Each unit gets a slight shade.
void Courses(SceneObject& visual, const std::string& prefix, int rows, int perRow, float gap, Vec4 color, float shadeJitter,
             MeshPtr mesh) {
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
        Part(visual, "Shine", Mesh::Box(), Rgb(1.0f, 1.0f, 1.0f, 0.5f), {-0.5f, H * 0.62f, zc - 0.07f}, {0.08f, 0.9f, 0.01f},
             {0.0f, 0.0f, -30.0f});
        break;
    case WallType::Wood: // horizontal planks on two posts
        for (int i = 0; i < 6; ++i) {
            const float h = H / 6.0f;
            const float k = i % 2 ? 1.0f : 0.88f; // alternate plank shades
            Part(visual, "Plank" + std::to_string(i), Mesh::RoundedBox(0.08f), Rgb(look.main.r * k, look.main.g * k, look.main.b * k),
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
        Part(visual, "Slab", Mesh::RoundedBox(0.2f), look.second, {0.0f, H * 0.5f, zc + 0.1f}, {W - 0.1f, H - 0.1f, D - 0.2f});
        for (int i = 0; i < 12; ++i) {
            const float x     = (static_cast<float>(i % 4) - 1.5f) * 0.72f + 0.12f * Jitter(i, 1);
            const float y     = (static_cast<float>(i / 4) + 0.5f) * H / 3.0f + 0.1f * Jitter(i, 2);
            const float s     = 0.78f + 0.14f * Jitter(i, 4);
            const float shade = 1.0f + 0.18f * Jitter(i, 6);
            Part(visual, "Boulder" + std::to_string(i), Mesh::Sphere(10),
                 Rgb(look.main.r * shade, look.main.g * shade, look.main.b * shade), {x, y, zc}, {s, s * 0.9f, D * 0.96f},
                 {0.0f, 0.0f, 40.0f * Jitter(i, 7)});
        }
        break;
    }
}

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
        SceneObject* branch = Node(*ray, "Branch", {len * 0.6f, 0.0f, 0.0f}, {0.0f, 0.0f, 35.0f * (i % 2 ? 1.0f : -1.0f)});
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
constexpr int kPieceLayer = 8;

std::vector<Ref<Rigidbody>> BuildPieces(SceneObject& wall, WallType type, const WallLook& look) {
    Physics::IgnoreLayerCollision(kPieceLayer, kPieceLayer);
    constexpr float W = RaceGeometry::laneWidth, H = RaceGeometry::wallHeight, D = RaceGeometry::wallDepth;
    // Wood breaks into its planks (two halves of each), brick into smaller chunks, the rest into
    // a 4 x 3 grid, so the debris still reads as the material it came from.
    const bool   wood = type == WallType::Wood;
    const int    cols = wood ? 2 : 4, rows = wood ? 6 : type == WallType::Brick ? 4 : 3;
    SceneObject* pieces = Node(wall, "Pieces");
    std::vector<Ref<Rigidbody>> out;
    const bool glass = type == WallType::Glass;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int   i    = r * cols + c;
            const float fc = static_cast<float>(cols), fr = static_cast<float>(rows);
            const Vec3  size = {W / fc - 0.04f, H / fr - (wood ? 0.06f : 0.04f), glass ? 0.1f : wood ? D - 0.15f : D};
            const Vec3  pos  = {-W * 0.5f + W / fc * (static_cast<float>(c) + 0.5f), H / fr * (static_cast<float>(r) + 0.5f), D * 0.5f};
            const Vec3  tilt = {4.0f * Jitter(i, 11), 6.0f * Jitter(i, 12), 4.0f * Jitter(i, 13)};
            const float plank = r % 2 ? 1.0f : 0.88f; // the planks' alternating shades
            const Vec4  color = type == WallType::Brick && (i % 3 == 0) ? look.second
                                : wood ? Rgb(look.main.r * plank, look.main.g * plank, look.main.b * plank)
                                       : look.main;
            SceneObject* piece = Part(*pieces, "Piece" + std::to_string(i), glass ? Mesh::Box() : Mesh::RoundedBox(0.1f),
                                      glass ? Rgb(look.main.r, look.main.g, look.main.b, 0.55f) : color, pos, size, tilt);
            piece->SetLayer(kPieceLayer);
            piece->AddComponent<BoxCollider>();
            auto* body        = piece->AddComponent<Rigidbody>();
            body->isKinematic = true;
            body->useGravity  = false;
            body->mass        = glass ? 0.3f : 1.0f;
            body->angularDrag = 0.3f;
            body->sleepDelay  = 0.5f; // debris that has landed stops costing soon
            auto* burst       = piece->AddComponent<PieceBurst>();
            burst->push       = {pos.x * 0.8f + 0.4f * Jitter(i, 14), 1.0f + 0.6f * Jitter(i, 15), 2.5f + 1.0f * Jitter(i, 16)};
            burst->spin       = {4.0f * Jitter(i, 17), 3.0f * Jitter(i, 18), 4.0f * Jitter(i, 19)};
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

// Keeps the HP labels out of the way until they matter: hidden under the start screen (they would
// crowd its title and badge), then shown for the walls near the camera and faded out with distance,
// so the far labels do not pile up at the horizon behind the HUD's top row.
class WallLabelFade : public Component {
public:
    static constexpr float kFullUpTo = 20.0f; // depth ahead of the camera, world units
    static constexpr float kGoneFrom = 30.0f;
    static constexpr float kRate     = 4.0f;  // alpha per second when the race starts

    void Start() override {
        Messages(MessageService::startGame).Subscribe([this] { m_started = true; }).AddTo(this);
        Apply();
    }
    void Update() override {
        if (m_started) m_intro = std::min(1.0f, m_intro + kRate * Time::deltaTime());
        Apply();
    }

private:
    void Apply() {
        // Looked up again only when the scene's shape changed (six labels ask it every frame).
        if (m_groupAt != SceneShape::structure()) {
            m_group   = GetComponent<CanvasGroup>();
            m_groupAt = SceneShape::structure();
        }
        CanvasGroup* group = m_group;
        if (!group) return;
        float near = 1.0f;
        if (const Camera* cam = Camera::main()) {
            const float depth = transform()->position().z - cam->transform()->position().z;
            near              = std::clamp((kGoneFrom - depth) / (kGoneFrom - kFullUpTo), 0.0f, 1.0f);
        }
        group->alpha = m_intro * near;
    }

    bool         m_started = false;
    float        m_intro   = 0.0f;
    CanvasGroup* m_group   = nullptr;
    uint64_t     m_groupAt = 0; // SceneShape::structure() m_group was looked up at
};

// The HP label above the wall: a world-space canvas with the percentage on a dark backing. Both sit
// on the label's own object (the backing drawn first), so hiding the label at the break hides both.
Ref<Canvas> BuildLabel(SceneObject& wall, Ref<Text>& text, Ref<Image>& image) {
    SceneObject* canvasObj = Node(wall, "Canvas", {0.0f, RaceGeometry::wallHeight + 0.45f, 0.0f}, Vec3(0.0f), Vec3(0.01f));
    auto*        canvas    = canvasObj->AddComponent<Canvas>();
    canvas->renderMode     = RenderMode::WorldSpace;
    canvasObj->AddComponent<RectTransform>()->SetSizeDelta({200.0f, 80.0f});
    canvasObj->AddComponent<CanvasGroup>();
    canvasObj->AddComponent<WallLabelFade>();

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

Template WallTemplate(WallType type) {
    return Template(std::string("Wall") + NameOf(type), [type](SceneObject& root) {
        const WallLook look = LookOf(type);
        root.SetTag("Wall");
        root.SetLayer(3);

        // The one volume of the wall: the runners' ray casts see it and entering it is the contact.
        auto* volume      = root.AddComponent<BoxCollider>();
        volume->isTrigger = true;
        volume->size      = {RaceGeometry::laneWidth, RaceGeometry::wallHeight, RaceGeometry::wallDepth};
        volume->center    = {0.0f, RaceGeometry::wallHeight * 0.5f, RaceGeometry::wallDepth * 0.5f};

        auto* controller = root.AddComponent<WallController>();
        auto* model      = root.AddComponent<WallModel>();
        auto* view       = root.AddComponent<WallView>();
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

// ---- 6. Coin, stop line, finish line ------------------------------------------------------------------------
Template CoinPlaceholderTemplate() {
    return Template("Coin", [](SceneObject& root) { root.AddComponent<CoinFlight>(); });
}

Template StopLineTemplate() {
    return Template("StopLine", [](SceneObject& root) {
        root.SetTag("StopLine");
        auto* volume      = root.AddComponent<BoxCollider>();
        volume->isTrigger = true;
        volume->size      = {RaceGeometry::laneWidth, 2.0f, RaceGeometry::lineDepth};
        volume->center    = {0.0f, 1.0f, RaceGeometry::lineDepth * 0.5f};
        Part(root, "Mark", Mesh::Box(), Rgb(0.96f, 0.96f, 0.9f, 0.7f), {0.0f, 0.006f, RaceGeometry::lineDepth * 0.5f},
             {RaceGeometry::laneWidth * 0.9f, 0.01f, 0.08f});
    });
}

Template FinishLineTemplate() {
    return Template("FinishLine", [](SceneObject& root) {
        constexpr float W = RaceGeometry::laneWidth, D = RaceGeometry::finishDepth;
        root.SetTag("FinishLine");
        auto* volume      = root.AddComponent<BoxCollider>();
        volume->isTrigger = true;
        volume->size      = {W + 0.4f, 2.5f, D};
        volume->center    = {0.0f, 1.25f, D * 0.5f};

        // The chequered strip: two rows of black and white squares across the lane.
        constexpr int cols = 10;
        const float   sq   = W / cols;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < cols; ++c)
                Part(root, "Square" + std::to_string(r * cols + c), Mesh::Box(),
                     (r + c) % 2 ? Rgb(0.05f, 0.05f, 0.05f) : Rgb(0.97f, 0.97f, 0.97f),
                     {-W * 0.5f + sq * (static_cast<float>(c) + 0.5f), 0.01f, D * 0.25f + D * 0.5f * static_cast<float>(r)},
                     {sq, 0.02f, D * 0.5f});
        // Posts and a banner so the line reads from afar.
        for (int side = -1; side <= 1; side += 2)
            Part(root, side < 0 ? "PostL" : "PostR", Mesh::Cylinder(), Rgb(0.9f, 0.9f, 0.92f),
                 {static_cast<float>(side) * (W * 0.5f + 0.3f), 1.4f, D * 0.5f}, {0.14f, 2.8f, 0.14f});
        for (int c = 0; c < cols; ++c)
            Part(root, "Banner" + std::to_string(c), Mesh::Box(), c % 2 ? Rgb(0.05f, 0.05f, 0.05f) : Rgb(0.97f, 0.97f, 0.97f),
                 {-W * 0.5f + sq * (static_cast<float>(c) + 0.5f), 2.65f, D * 0.5f}, {sq, 0.4f, 0.06f});
    });
}

} // namespace rr
