// The fire-hose set: the hose on its stand, the water jet with its splash, the fires (three flame
// stages and a puff each) and their bystanders.
#include "content/finish/finish_parts.h"
#include "content/finish_templates.h"
#include "content/race/template_parts.h"
#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "game/finish/fire.h"
#include "game/finish/fire_controller.h"
#include "game/finish/people.h"

#include <array>
#include <cmath>
#include <string>

namespace rr {

using namespace parts;
using namespace finish_parts;

namespace {

// Where the hose stands and where the fires may burn, in the set's space (the runner stops about
// 6.3 units before its origin; the hose stands just past the finish line's banner). From the
// nozzle every fire is 5 to 8.5 units away, inside the jet's 10, and no fire hides another.
constexpr Vec3                                         kHoseAt{0.0f, 0.0f, -3.2f};
// Height of the pivot the hose turns about. The fires' colliders reach from the ground to 2.2, so
// a level jet meets them near the middle.
constexpr float                                        kNozzleHeight = 1.05f;
// Fires take these places in order, so a level with three fires uses the first three. BuildFire
// and BuildBystander index the array directly; raising kMaxFires needs a new place here too.
constexpr std::array<Vec3, FireStageTuning::kMaxFires> kFireAt       = {Vec3{-2.6f, 0.0f, 1.6f}, Vec3{0.4f, 0.0f, 3.6f},
                                                                        Vec3{2.8f, 0.0f, 1.2f}, Vec3{-1.3f, 0.0f, 4.7f},
                                                                        Vec3{2.0f, 0.0f, 4.4f}};

// ---- The jet's splash -------------------------------------------------------------------------------------
// Puts the spray where the jet strikes a fire, along the same ray the hose aims with.
class JetSplash : public Component {
public:
    // Update does nothing while this is empty.
    Ref<ParticleEmitter> splash;
    // Bit mask of the layers the ray may strike; 0 until BuildHose sets it.
    uint32_t             mask = 0;

    // Casts a ray from this object, which sits at the nozzle's tip, along its forward axis. A hit
    // moves the spray there and a miss stops it.
    void Update() override {
        ParticleEmitter* fx = splash.Get();
        if (!fx) return;
        RaycastHit hit;
        if (Physics::Raycast(transform()->position(), transform()->forward(), hit, FireController::kRayLength, mask)) {
            // Moved before Play, so the first droplets already start at the strike point. The
            // isPlaying checks keep Play and Stop to the moments of change instead of calling them
            // every frame.
            fx->transform()->SetPosition(hit.point);
            if (!fx->isPlaying()) fx->Play();
        } else if (fx->isPlaying()) {
            fx->Stop();
        }
    }
};

// ---- The hose -----------------------------------------------------------------------------------------------
void BuildHose(SceneObject& root, FireController& controller) {
    // The stand, post and reel are fixed scenery. The valve and the hose body get nodes of their
    // own, because the controller is handed their transforms.
    const Vec4   red = Rgb(0.85f, 0.12f, 0.1f), steel = Rgb(0.55f, 0.57f, 0.6f), brass = Rgb(0.92f, 0.72f, 0.25f);
    SceneObject* stand = Node(root, "HoseStand", kHoseAt);
    Part(*stand, "Base", Mesh::RoundedBox(), Rgb(0.3f, 0.3f, 0.33f), {0.0f, 0.06f, 0.0f}, {1.0f, 0.12f, 1.0f});
    Part(*stand, "Post", Mesh::Cylinder(12), red, {0.0f, 0.45f, 0.0f}, {0.2f, 0.8f, 0.2f});
    Part(*stand, "Collar", Mesh::Cylinder(12), steel, {0.0f, 0.86f, 0.0f}, {0.3f, 0.1f, 0.3f});
    // The reel of hose beside the stand, and the hose running up to the nozzle.
    Part(*stand, "Reel", Mesh::Cylinder(20), red, {-0.85f, 0.35f, -0.2f}, {0.7f, 0.22f, 0.7f}, {0.0f, 0.0f, 90.0f});
    Part(*stand, "ReelHub", Mesh::Cylinder(12), steel, {-0.85f, 0.35f, -0.2f}, {0.3f, 0.26f, 0.3f},
         {0.0f, 0.0f, 90.0f});
    Part(*stand, "HoseLine", Mesh::Cylinder(8), red, {-0.42f, 0.62f, -0.12f}, {0.09f, 0.75f, 0.09f},
         {0.0f, 0.0f, -55.0f});

    // Rolled 90 degrees about z so that the wheel, a flat cylinder whose axis is y, faces sideways
    // from the post.
    SceneObject* valve = Node(*stand, "Valve", {0.16f, 0.55f, 0.0f}, {0.0f, 0.0f, 90.0f});
    Part(*valve, "Wheel", Mesh::Cylinder(16), red, Vec3(0.0f), {0.34f, 0.05f, 0.34f});
    Part(*valve, "Hub", Mesh::Cylinder(8), brass, Vec3(0.0f), {0.1f, 0.08f, 0.1f});
    // Two bars crossed at 0 and 90 degrees make four spokes.
    for (int i = 0; i < 2; ++i)
        Part(*valve, "Spoke" + std::to_string(i), Mesh::Box(), brass, Vec3(0.0f), {0.32f, 0.03f, 0.04f},
             {0.0f, 90.0f * static_cast<float>(i), 0.0f});
    controller.valve = valve->transform();

    // The turning part: hose body, grip and brass nozzle along +z.
    SceneObject* rukav = Node(root, "Rukav", kHoseAt + Vec3(0.0f, kNozzleHeight, 0.0f));
    // Cylinders and cones stand along y, so a 90 degree pitch lays them along z, the way the jet
    // goes. New parts of the barrel need the same turn.
    Part(*rukav, "Body", Mesh::Cylinder(14), red, {0.0f, 0.0f, 0.05f}, {0.2f, 0.8f, 0.2f}, {90.0f, 0.0f, 0.0f});
    Part(*rukav, "Grip", Mesh::Box(), Rgb(0.15f, 0.15f, 0.17f), {0.0f, -0.15f, -0.05f}, {0.08f, 0.22f, 0.1f});
    Part(*rukav, "Nozzle", Mesh::Cone(14), brass, {0.0f, 0.0f, 0.58f}, {0.2f, 0.3f, 0.2f}, {90.0f, 0.0f, 0.0f});
    Part(*rukav, "Tip", Mesh::Cylinder(10), steel, {0.0f, 0.0f, 0.72f}, {0.08f, 0.06f, 0.08f}, {90.0f, 0.0f, 0.0f});
    controller.rukav = rukav->transform();

    // A child of the turning part, so jet and ray swing with the hose; 0.74 along z puts it at the
    // steel tip.
    SceneObject* jet   = Node(*rukav, "Effect", {0.0f, 0.0f, 0.74f});
    auto*        water = jet->AddComponent<ParticleEmitter>();
    Water(*water);
    // Kept under the root and not under the hose, since JetSplash places it in world space and the
    // hose's turning must not drag it along.
    SceneObject* spray = Node(root, "Splash");
    auto*        fx    = spray->AddComponent<ParticleEmitter>();
    Splash(*fx);
    auto* splash   = jet->AddComponent<JetSplash>();
    splash->splash = fx;
    // The mask needs a bit, not the layer's number. It must name the layer BuildFire gives each
    // fire, or the spray never appears.
    splash->mask   = 1u << FinishLayers::kFireLayer;
    jet->SetActive(false); // on when the stage starts
    controller.effect = jet;
}

// ---- Fires --------------------------------------------------------------------------------------------------
// What burns, one look per fire: crates, a bin, a hay bale, a sofa, a heap of tyres.
void BuildProp(SceneObject& fire, int kind) {
    // The kind is the fire's index: 0 to 3 have their own case and anything else becomes the
    // tyres. The props are looks only; the box that BuildFire adds is what the jet strikes.
    const Vec4 charred = Rgb(0.16f, 0.13f, 0.12f);
    Part(fire, "Burnt", Mesh::Cylinder(18), Rgb(0.2f, 0.18f, 0.17f), {0.0f, 0.01f, 0.0f}, {1.9f, 0.02f, 1.7f});
    switch (kind) {
    case 0:
        Part(fire, "CrateA", Mesh::Box(), Rgb(0.55f, 0.36f, 0.18f), {-0.2f, 0.3f, 0.0f}, {0.7f, 0.6f, 0.7f},
             {0, 12, 0});
        Part(fire, "CrateB", Mesh::Box(), Rgb(0.48f, 0.3f, 0.15f), {0.35f, 0.25f, 0.15f}, {0.5f, 0.5f, 0.5f},
             {0, -20, 0});
        Part(fire, "CrateC", Mesh::Box(), charred, {0.0f, 0.78f, 0.05f}, {0.5f, 0.36f, 0.5f}, {0, 30, 0});
        break;
    case 1:
        Part(fire, "Bin", Mesh::Cylinder(16), Rgb(0.2f, 0.42f, 0.28f), {0.0f, 0.45f, 0.0f}, {0.7f, 0.9f, 0.7f});
        Part(fire, "Rim", Mesh::Cylinder(16), Rgb(0.15f, 0.3f, 0.2f), {0.0f, 0.9f, 0.0f}, {0.76f, 0.06f, 0.76f});
        Part(fire, "Trash", Mesh::Sphere(8), charred, {0.0f, 0.9f, 0.0f}, {0.6f, 0.25f, 0.6f});
        break;
    case 2:
        Part(fire, "Hay", Mesh::RoundedBox(0.35f), Rgb(0.86f, 0.72f, 0.32f), {0.0f, 0.4f, 0.0f}, {1.2f, 0.8f, 0.8f});
        // Slightly taller and deeper than the bale (0.82 against 0.8), so the band shows on its
        // surface instead of being buried in it.
        Part(fire, "Twine", Mesh::Box(), Rgb(0.55f, 0.35f, 0.2f), {0.0f, 0.4f, 0.0f}, {0.06f, 0.82f, 0.82f});
        break;
    case 3:
        Part(fire, "Seat", Mesh::RoundedBox(0.25f), Rgb(0.62f, 0.2f, 0.24f), {0.0f, 0.25f, 0.0f}, {1.3f, 0.4f, 0.7f});
        Part(fire, "Back", Mesh::RoundedBox(0.25f), Rgb(0.55f, 0.17f, 0.2f), {0.0f, 0.6f, 0.28f}, {1.3f, 0.6f, 0.2f});
        Part(fire, "ArmL", Mesh::RoundedBox(0.3f), Rgb(0.55f, 0.17f, 0.2f), {-0.62f, 0.4f, 0.0f}, {0.16f, 0.4f, 0.7f});
        Part(fire, "ArmR", Mesh::RoundedBox(0.3f), Rgb(0.55f, 0.17f, 0.2f), {0.62f, 0.4f, 0.0f}, {0.16f, 0.4f, 0.7f});
        break;
    default:
        // The tyres sit at heights 0.12, 0.34 and 0.56, with the middle one shifted by 0.05 so the
        // heap looks uneven.
        for (int i = 0; i < 3; ++i)
            Part(fire, "Tyre" + std::to_string(i), Mesh::Cylinder(16), Rgb(0.1f, 0.1f, 0.11f),
                 {0.05f * static_cast<float>(i % 2), 0.12f + 0.22f * static_cast<float>(i), 0.0f}, {0.9f, 0.2f, 0.9f});
        break;
    }
}

// One flame stage: flames, their core and smoke (not for the small flames), a glow on the ground.
SceneObject* FlameStage(SceneObject& fire, int stage) {
    // Sizes for stages 0, 1 and 2, from largest to smallest; the stage indexes this directly and
    // must stay in that range.
    static constexpr float kSize[3] = {1.0f, 0.62f, 0.34f};
    const float            size     = kSize[stage];
    SceneObject*           flames   = Node(fire, "Flames" + std::to_string(stage), {0.0f, 0.55f, 0.0f});
    FlameBody(*flames->AddComponent<ParticleEmitter>(), size);
    SceneObject* core = Node(*flames, "Core", {0.0f, -0.1f, 0.0f});
    FlameCore(*core->AddComponent<ParticleEmitter>(), size);
    if (stage < 2) {
        // Smoke starts higher over a bigger flame: 1.5 above the flames' node at size 1, about
        // 1.27 at size 0.62.
        SceneObject* smoke = Node(*flames, "Smoke", {0.0f, 0.9f + 0.6f * size, 0.0f});
        Smoke(*smoke->AddComponent<ParticleEmitter>(), size);
    }
    // The node is 0.55 up, so -0.35 puts the glow's centre 0.2 above the ground. At size 1 it is 2
    // units wide and 0.65 high.
    SceneObject* glow = Part(*flames, "Glow", Mesh::Sphere(10), Rgb(1.0f, 0.5f, 0.1f, 0.35f), {0.0f, -0.35f, 0.0f},
                             {1.6f * size + 0.4f, 0.5f * size + 0.15f, 1.6f * size + 0.4f});
    glow->GetComponent<MeshRenderer>()->emissive = Vec3(0.9f, 0.4f, 0.05f) * (0.4f + 0.6f * size);
    // A fire begins with its largest flames. Core, smoke and glow are children of this node, so
    // switching it on or off takes the whole stage along.
    flames->SetActive(stage == 0);
    return flames;
}

// The puff: each time it is switched on it makes a burst of steam at the fire (a big one when the
// fire has just gone out) and switches itself off again.
SceneObject* Puff(SceneObject& fire) {
    SceneObject* puff = Node(fire, "Puff", {0.0f, 0.9f, 0.0f});
    // The steam is instantiated as an object of its own at the puff's world position, so it lives
    // on after the puff has switched off. The fire is looked up when the clip runs, because isDie
    // may have changed since the set was built.
    AddOneShotClip(*puff, 0.1f, [](Animator& a) {
        const Fire* f   = a.gameObject()->GetComponentInParent<Fire>();
        const float big = f && f->isDie ? 1.0f : 0.45f;
        Instantiate(SteamBurstTemplate(big), a.transform()->position());
    });
    // Starts off, so no steam appears when the set is built.
    puff->SetActive(false);
    return puff;
}

// Builds one fire with its collider, prop, flame stages and puff. The index picks both the place
// and the prop, and must be below kMaxFires. The scene object holds the returned component; the
// caller only borrows it.
Fire* BuildFire(SceneObject& root, int index, const FireStageTuning& tuning) {
    SceneObject* obj = Node(root, "Fire" + std::to_string(index), kFireAt[static_cast<size_t>(index)],
                            {0.0f, 25.0f * Jitter(index, 3), 0.0f});
    obj->SetLayer(FinishLayers::kFireLayer);
    auto* box = obj->AddComponent<BoxCollider>();
    // A simple box stands in for every prop, so each fire is equally easy to hit whatever its
    // shape.
    box->SetTrigger(true);
    box->SetCenter({0.0f, 1.1f, 0.0f});
    box->SetSize({1.4f, 2.2f, 1.4f});
    BuildProp(*obj, index);

    auto* fire     = obj->AddComponent<Fire>();
    fire->hp       = tuning.hp;
    fire->damage   = tuning.damage;
    fire->cooldown = tuning.cooldown;
    // Pushed in stage order, so a position in the list equals the stage number, from large flames
    // to small.
    for (int stage = 0; stage < 3; ++stage) fire->fires.push_back(FlameStage(*obj, stage));
    fire->SetEffect(Puff(*obj));
    return fire;
}

// ---- Bystanders -------------------------------------------------------------------------------------------
// Waving their arms by their fire; when it is out they turn and run off toward the camera.
void PosePanic(Animator& a, float t, float w) {
    // Arms are held up and swing 25 degrees either way, 2.2 times a second: the left between -175
    // and -125, the right between 125 and 175. Both add the same wave, so they sway to the same
    // side together. Each value is blended in by the weight w, which lets the pose mix with
    // another during a transition.
    const float wave = std::sin(t * 2.0f * kPi * 2.2f);
    if (Transform* arm = a.Child("ArmL"))
        arm->SetLocalRotation(Blend(arm->localRotation(), QuatFromEuler({0, 0, -150.0f + 25.0f * wave}), w));
    if (Transform* arm = a.Child("ArmR"))
        arm->SetLocalRotation(Blend(arm->localRotation(), QuatFromEuler({0, 0, 150.0f + 25.0f * wave}), w));
    // The absolute value of the sine turns the wave into hops that never go below the ground.
    if (Transform* body = a.Child("Body"))
        body->SetLocalPosition(
            Blend(body->localPosition(), Vec3(0.0f, 0.06f * std::fabs(std::sin(t * kPi * 2.2f)), 0.0f), w));
    // Legs do not move here, but they are still eased to straight so no swing from another pose
    // remains.
    for (const char* leg : {"LegL", "LegR"})
        if (Transform* l = a.Child(leg)) l->SetLocalRotation(Blend(l->localRotation(), QuatIdentity(), w));
}

// A running stride of 40 degrees each way. Each arm swings against the leg on its own side, and
// the body rises twice per stride, once for each step, because of the absolute value. The limbs
// are found by name, so the names must match those BuildBystander gives.
void PoseFlee(Animator& a, float t, float w) {
    const float swing = 40.0f * std::sin(t * 2.0f * kPi * 2.6f);
    if (Transform* l = a.Child("LegL")) l->SetLocalRotation(Blend(l->localRotation(), QuatFromEuler({swing, 0, 0}), w));
    if (Transform* l = a.Child("LegR"))
        l->SetLocalRotation(Blend(l->localRotation(), QuatFromEuler({-swing, 0, 0}), w));
    if (Transform* arm = a.Child("ArmL"))
        arm->SetLocalRotation(Blend(arm->localRotation(), QuatFromEuler({-swing, 0, -12.0f}), w));
    if (Transform* arm = a.Child("ArmR"))
        arm->SetLocalRotation(Blend(arm->localRotation(), QuatFromEuler({swing, 0, 12.0f}), w));
    if (Transform* body = a.Child("Body")) {
        body->SetLocalPosition(
            Blend(body->localPosition(), Vec3(0.0f, 0.05f * std::fabs(std::sin(t * 2.0f * kPi * 2.6f)), 0.0f), w));
        body->SetLocalRotation(Blend(body->localRotation(), QuatFromEuler({-12.0f, 0, 0}), w)); // leaning into the run
    }
}

// Built on the first call and then shared by every bystander, so changing it changes them all.
std::shared_ptr<StateMachine> BystanderController() {
    static const std::shared_ptr<StateMachine> sm = [] {
        auto m = std::make_shared<StateMachine>();
        m->AddState("Panic", 1.0f, true, PosePanic).AddState("Run", 0.8f, true, PoseFlee);
        // The state and its trigger share the name Run. The change blends over 0.15 seconds, so
        // the arms come down smoothly instead of snapping.
        m->AddAnyStateTransition("Run", {When::Trigger("Run")}, 0.15f);
        return m;
    }();
    return sm;
}

// Needs its fire already built, since the person keeps a pointer to it.
void BuildBystander(SceneObject& root, int index, Fire& fire) {
    static const Vec4 kShirts[] = {Rgb(0.2f, 0.55f, 0.85f), Rgb(0.95f, 0.8f, 0.2f), Rgb(0.4f, 0.75f, 0.35f),
                                   Rgb(0.85f, 0.35f, 0.6f), Rgb(0.95f, 0.55f, 0.2f)};
    const Vec4        shirt     = kShirts[index % 5];
    const Vec4        skin = Rgb(0.96f, 0.78f, 0.62f), legs = Rgb(0.22f, 0.25f, 0.35f);
    // In front of its fire, on the side toward the middle of the picture.
    const float  side = kFireAt[static_cast<size_t>(index)].x > 0.0f ? -1.0f : 1.0f;
    // Fire 0 at x -2.6 gives side 1, so its bystander stands at x -1.65 turned 200 degrees. Fire 2
    // at x 2.8 gives side -1, so x is 1.85 and the turn 160.
    const Vec3   at   = kFireAt[static_cast<size_t>(index)] + Vec3(0.95f * side, 0.0f, -1.15f);
    SceneObject* obj =
        Node(root, "Bystander" + std::to_string(index), at, {0.0f, 180.0f + 20.0f * side, 0.0f}, Vec3(0.85f));
    // The poses hop and lean this inner node, which leaves the position and facing of the
    // bystander's own object untouched.
    SceneObject* body = Node(*obj, "Body");
    for (float x : {-0.1f, 0.1f}) {
        // The node is the hip and the mesh hangs below it, so turning the node swings the leg from
        // its top. The hip at 0.7 and a leg 0.7 long put the foot on the ground.
        SceneObject* leg = Node(*body, x < 0 ? "LegL" : "LegR", {x, 0.7f, 0.0f});
        Part(*leg, "Leg", Mesh::RoundedBox(0.3f), legs, {0.0f, -0.35f, 0.0f}, {0.15f, 0.7f, 0.17f});
    }
    Part(*body, "Torso", Mesh::RoundedBox(0.25f), shirt, {0.0f, 1.0f, 0.0f}, {0.42f, 0.6f, 0.26f});
    Part(*body, "Head", Mesh::Sphere(12), skin, {0.0f, 1.5f, 0.0f}, Vec3(0.3f));
    Part(*body, "Hair", Mesh::Sphere(10), Rgb(0.3f, 0.2f, 0.12f), {0.0f, 1.58f, -0.02f}, {0.31f, 0.2f, 0.31f});
    for (float x : {-0.27f, 0.27f}) {
        // The shoulder works the same way: the hand hangs 0.52 below the pivot, and a roll of
        // about 150 degrees lifts it over the head.
        SceneObject* arm = Node(*body, x < 0 ? "ArmL" : "ArmR", {x, 1.25f, 0.0f});
        Part(*arm, "Arm", Mesh::RoundedBox(0.3f), shirt, {0.0f, -0.25f, 0.0f}, {0.12f, 0.5f, 0.13f});
        Part(*arm, "Hand", Mesh::Sphere(8), skin, {0.0f, -0.52f, 0.0f}, Vec3(0.11f));
    }
    auto* animator = obj->AddComponent<Animator>();
    animator->SetController(BystanderController());
    auto* person     = obj->AddComponent<People>();
    person->myFire   = &fire;
    // A slightly different pace for each index keeps the bystanders from running in step.
    person->speed    = 2.2f + 0.4f * Jitter(index, 9);
    person->animator = animator;
}

} // namespace

// The tuning is copied into the builder, so the caller's object need not outlive this call.
Template FireFinishTemplate(const FireStageTuning& tuning) {
    return Template("FireFinish", [tuning](SceneObject& root) {
        auto* controller          = root.AddComponent<FireController>();
        controller->playerSide    = PlayerSide::Player;
        // The same layer bit as the splash's mask, so the water and its spray react to the same
        // colliders.
        controller->layerMaskFire = 1u << FinishLayers::kFireLayer;
        // The controller is made first because BuildHose fills in its valve, hose and jet.
        BuildHose(root, *controller);
        // Clamping keeps every index inside kFireAt, whatever count the level asks for.
        const int count = std::clamp(tuning.count, FireStageTuning::kMinFires, FireStageTuning::kMaxFires);
        for (int i = 0; i < count; ++i) {
            Fire* fire = BuildFire(root, i, tuning);
            BuildBystander(root, i, *fire);
        }
    });
}

} // namespace rr
