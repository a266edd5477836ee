// The runner rig's poses and the animation controller that plays them.
//
// Contents
//   1. Poses and the bones they turn
//   2. The states' samplers
//   3. The controller
#include "content/race/runner_animation.h"

#include "content/race/template_parts.h"
#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "game/race/race_rules.h"

#include <cmath>

namespace rr {

using namespace parts;
using race::RunnerAnim;

namespace {

// ---- 1. Poses and the bones they turn -------------------------------------------------------------------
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

// The bones a pose turns, by index; each runner's animator binds them (Animator::SetBones).
enum Bone { kLegL, kLegR, kArmL, kArmR, kTorso, kHead, kRig, kBones };
constexpr const char* kBoneNames[kBones] = {"LegL", "LegR", "ArmL", "ArmR", "Torso", "Head", "Rig"};

void Apply(Animator& a, const Pose& p, float w) {
    if (a.boneCount() != kBones) a.SetBones(kBoneNames);
    auto turn = [&](Bone b, Vec3 euler) {
        if (Transform* t = a.Bone(b)) t->SetLocalRotation(Blend(t->localRotation(), a.BoneTurn(b, euler), w));
    };
    // Limbs hang down from their pivots: a forward swing is a negative turn about x.
    turn(kLegL, {-p.legL, 0.0f, 0.0f});
    turn(kLegR, {-p.legR, 0.0f, 0.0f});
    turn(kArmL, {-p.armL, 0.0f, -p.armOut});
    turn(kArmR, {-p.armR, 0.0f, p.armOut});
    turn(kTorso, {p.torso, 0.0f, 0.0f});
    turn(kHead, {0.0f, 0.0f, p.head});
    if (Transform* t = a.Bone(kRig)) {
        t->SetLocalRotation(Blend(t->localRotation(), a.BoneTurn(kRig, {p.rig, 0.0f, 0.0f}), w));
        t->SetLocalPosition(Blend(t->localPosition(), p.offset, w));
    }
}

// ---- 2. The states' samplers --------------------------------------------------------------------------------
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
    const float k = glm::clamp(a.GetFloat(RunnerAnim::BlendRun) / 8.0f, 0.25f, 1.2f);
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
    Pose               p;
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
    Pose               p;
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
    Pose               p;
    p.armR   = 88.0f + 14.0f * kick.Evaluate(t);
    p.armL   = 80.0f + 12.0f * kick.Evaluate(t);
    p.armOut = -8.0f;
    p.torso  = -5.0f * kick.Evaluate(t);
    p.legL   = 8.0f;
    p.legR   = -8.0f;
    Apply(a, p, w);
}

} // namespace

// ---- 3. The controller ----------------------------------------------------------------------------------
// One controller for every runner: the playback lives in each animator.
std::shared_ptr<StateMachine> RunnerController() {
    static const std::shared_ptr<StateMachine> sm = [] {
        const auto P = [](std::string_view name) { return std::string(name); };
        auto       m = std::make_shared<StateMachine>();
        m->AddState("Idle", 1.6f, true, PoseIdle)
            .AddState("Backward", 0.9f, true, PoseBackward)
            .AddState("Run", 0.5f, true, PoseRun)
            .AddState("Kick", 0.45f, false, PoseKick)
            .AddState("Drop", 0.9f, false, PoseDrop)
            .AddState("Stun", 1.4f, false, PoseStun)
            .AddState("Aim", 1.2f, true, PoseAim)
            .AddState("Shoot", 0.2f, false, PoseShoot);
        // The moments: any state gives way to them.
        m->AddAnyStateTransition("Kick", {When::Trigger(P(RunnerAnim::Kick))}, 0.05f)
            .AddAnyStateTransition("Drop", {When::Trigger(P(RunnerAnim::Drop))}, 0.05f)
            .AddAnyStateTransition("Stun", {When::Trigger(P(RunnerAnim::Stun))}, 0.05f)
            .AddAnyStateTransition("Shoot", {When::Trigger(P(RunnerAnim::Shoot))}, 0.02f, true);
        m->AddTransition("Idle", "Run", {When::Bool(P(RunnerAnim::Run_b))}, 0.15f)
            .AddTransition("Idle", "Backward", {When::Bool(P(RunnerAnim::Backward_b))}, 0.15f)
            .AddTransition("Idle", "Aim", {When::Bool(P(RunnerAnim::Aim_b))}, 0.2f)
            .AddTransition("Backward", "Run", {When::Bool(P(RunnerAnim::Run_b))}, 0.1f)
            .AddTransition("Backward", "Idle", {When::Bool(P(RunnerAnim::Backward_b), false)}, 0.15f)
            .AddTransition("Run", "Backward", {When::Bool(P(RunnerAnim::Backward_b))}, 0.15f)
            .AddTransition("Run", "Idle", {When::Bool(P(RunnerAnim::Run_b), false)}, 0.15f)
            .AddTransition("Kick", "Run", {When::ClipEnd(), When::Bool(P(RunnerAnim::Run_b))}, 0.1f)
            .AddTransition("Kick", "Idle", {When::ClipEnd()}, 0.15f)
            .AddTransition("Drop", "Run", {When::ClipEnd(), When::Bool(P(RunnerAnim::Run_b))}, 0.1f)
            .AddTransition("Drop", "Idle", {When::ClipEnd()}, 0.15f)
            .AddTransition("Stun", "Backward", {When::ClipEnd(), When::Bool(P(RunnerAnim::Backward_b))}, 0.15f)
            .AddTransition("Stun", "Idle", {When::ClipEnd()}, 0.2f)
            .AddTransition("Aim", "Idle", {When::Bool(P(RunnerAnim::Aim_b), false)}, 0.2f)
            .AddTransition("Shoot", "Aim", {When::ClipEnd()}, 0.05f);
        return m;
    }();
    return sm;
}

} // namespace rr
