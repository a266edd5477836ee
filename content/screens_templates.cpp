// Camera rig and canvas templates.
//
// Contents
//   1. Camera views and the rig's animation controller
//   2. The camera rig
//   3. Builders for panel layouts
//   4. The start panel and the canvas
#include "content/screens_templates.h"

#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "engine/camera/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/safe_area.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"
#include "game/race/camera_controller.h"
#include "game/screens/btn_start.h"
#include "game/screens/canvas_controller.h"
#include "game/screens/main_presenter.h"
#include "game/screens/main_view.h"
#include "game/sound/sound_switch.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace rr {

namespace {
constexpr float kPi = 3.14159265f;
Vec4            Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }
} // namespace

// ---- 1. Camera views and the rig's animation controller -------------------------------------------------
// The runner runs along its lane toward +z; the opponent's lane lies to its right (+x, 4 units
// over in the levels), so the follow view sits between the lanes to keep both in the picture on a
// narrow portrait screen. The closer views lean toward the player's own lane.
RigView CameraViews::Follow() { return {{2.0f, 7.0f, -8.0f}, {32.0f, 0.0f, 0.0f}}; }
RigView CameraViews::Wall() { return {{1.1f, 3.4f, -4.6f}, {17.0f, -4.0f, 0.0f}}; }
RigView CameraViews::Finish() { return {{0.2f, 6.2f, -1.4f}, {36.0f, 0.0f, 0.0f}}; }
// High over the officer's head, looking down the range: the targets read above the runner, who
// stands low in the picture instead of filling its lower left.
RigView CameraViews::FinishShooting() { return {{0.3f, 3.4f, -3.2f}, {15.0f, 0.0f, 0.0f}}; }
// Higher and farther back, so the flight shows a stretch of walls at a time and the finish area.
RigView CameraViews::Flight() { return {{2.0f, 9.5f, -11.0f}, {36.0f, 0.0f, 0.0f}}; }
// A little higher and farther back, looking less steeply down: at the longest charge the wall
// ahead stands under the HUD's top rows instead of behind them (the runner stays well in view).
RigView CameraViews::Charging() { return {{2.0f, 8.0f, -9.0f}, {26.0f, 0.0f, 0.0f}}; }

namespace {

RigView Mix(const RigView& a, const RigView& b, float k) {
    return {Blend(a.position, b.position, k), Blend(a.euler, b.euler, k)};
}

// The follow view as the director's weights bend it now: raised for the opening flight, leaning
// up as the runner walks back to charge.
RigView FollowNow(const Animator& a) {
    const RigView raised =
        Mix(CameraViews::Follow(), CameraViews::Flight(), std::clamp(a.GetFloat("Flight"), 0.0f, 1.0f));
    return Mix(raised, CameraViews::Charging(), std::clamp(a.GetFloat("Charge"), 0.0f, 1.0f));
}

// Lays a view over the camera child by `weight`, with an optional extra offset and turn.
void PoseCamera(Animator& a, const RigView& view, float weight, Vec3 offset = Vec3(0.0f), Vec3 turn = Vec3(0.0f)) {
    Transform* cam = a.Child("Camera");
    if (!cam) return;
    cam->SetLocalPosition(Blend(cam->localPosition(), view.position + offset, weight));
    cam->SetLocalRotation(Blend(cam->localRotation(), QuatFromEuler(view.euler + turn), weight));
}

// The wall view eases in a little closer while it holds, so it feels like a lean toward the hit.
void PoseWall(Animator& a, float t, float w) {
    const float k = std::clamp(t / CameraViews::wallClip, 0.0f, 1.0f);
    const float s = k * k * (3.0f - 2.0f * k);
    PoseCamera(a, CameraViews::Wall(), w, Vec3(0.0f, -0.2f * s, 0.5f * s));
}

// A jolt that dies away over the clip: quick sideways and vertical jitter with a little roll.
void PoseShake(Animator& a, float t, float w) {
    const float fade = 1.0f - std::clamp(t / CameraViews::shakeClip, 0.0f, 1.0f);
    const float size = a.GetFloat("ShakeScale"); // 0 (never set): the full jolt
    const float amp  = 0.35f * fade * fade * (size > 0.0f ? size : 1.0f);
    const Vec3  offset(amp * std::sin(2.0f * kPi * 11.0f * t), amp * 0.7f * std::sin(2.0f * kPi * 14.0f * t + 1.3f),
                       0.0f);
    const Vec3  turn(0.0f, 0.0f, 6.0f * amp * std::sin(2.0f * kPi * 9.0f * t + 0.4f));
    PoseCamera(a, FollowNow(a), w, offset, turn);
}

} // namespace

std::shared_ptr<StateMachine> CameraRigController() {
    static const std::shared_ptr<StateMachine> sm = [] {
        auto m = std::make_shared<StateMachine>();
        m->AddState("Follow", 1.0f, true, [](Animator& a, float, float w) { PoseCamera(a, FollowNow(a), w); })
            .AddState("Wall", CameraViews::wallClip, false, PoseWall)
            .AddState("Shake", CameraViews::shakeClip, false, PoseShake)
            .AddState("Finish", 1.0f, true,
                      [](Animator& a, float, float w) { PoseCamera(a, CameraViews::Finish(), w); })
            .AddState("FinishShooting", 1.0f, true,
                      [](Animator& a, float, float w) { PoseCamera(a, CameraViews::FinishShooting(), w); });

        // The wall view ends itself: the director never clears "Wall_b".
        m->AddEvent("Wall", CameraViews::wallClip, [](Animator& a) {
            if (auto* director = a.GetComponent<CameraController>()) director->SetFalseWall();
        });

        // The finish views win over everything and hold to the end of the level.
        m->AddAnyStateTransition("Finish", {When::Bool("Finish_b")}, 1.0f)
            .AddAnyStateTransition("FinishShooting", {When::Bool("FinishShooting_b")}, 1.0f);
        m->AddTransition("Follow", "Wall", {When::Bool("Wall_b")}, 0.3f)
            .AddTransition("Follow", "Shake", {When::Trigger("Shake")}, 0.05f)
            .AddTransition("Wall", "Shake", {When::Trigger("Shake")}, 0.05f)
            .AddTransition("Wall", "Follow", {When::Bool("Wall_b", false)}, 0.5f)
            .AddTransition("Shake", "Wall", {When::ClipEnd(), When::Bool("Wall_b")}, 0.2f)
            .AddTransition("Shake", "Follow", {When::ClipEnd()}, 0.2f);
        return m;
    }();
    return sm;
}

// ---- 2. The camera rig ----------------------------------------------------------------------------------
Template CameraRigTemplate() {
    return Template("CameraRig", [](SceneObject& root) {
        auto* director  = root.AddComponent<CameraController>();
        director->speed = 2.5f;
        auto* animator  = root.AddComponent<Animator>();
        animator->SetController(CameraRigController());
        director->animator = animator;

        // The camera starts in the follow view, so the first frame already looks right.
        const RigView view = CameraViews::Follow();
        SceneObject*  cam  = root.scene()->CreateObject("Camera", root.transform());
        cam->SetTag("MainCamera");
        cam->transform()->SetLocalPosition(view.position);
        cam->transform()->SetLocalEulerAngles(view.euler);
        auto* camera        = cam->AddComponent<Camera>();
        camera->fieldOfView = 60.0f;
        // Framed for 9:16: a taller phone sees more road ahead and behind, never less of the
        // two lanes; a tablet or landscape sees more to the sides.
        camera->referenceAspect = 9.0f / 16.0f;
        camera->farClipPlane    = 400.0f;
        camera->backgroundColor = Rgb(0.53f, 0.78f, 0.98f);
    });
}

// ---- 3. Builders for panel layouts
// ---------------------------------------------------------------------------
namespace ui_build {

RectTransform* MakeRect(SceneObject& parent, std::string name, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    SceneObject*   obj = parent.scene()->CreateObject(std::move(name), parent.transform());
    RectTransform* rt  = obj->AddComponent<RectTransform>();
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

RectTransform* MakeRect(SceneObject& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size) {
    return MakeRect(parent, std::move(name), anchor, anchor, position, size);
}

RectTransform* MakeStretched(SceneObject& parent, std::string name) {
    SceneObject*   obj = parent.scene()->CreateObject(std::move(name), parent.transform());
    RectTransform* rt  = obj->AddComponent<RectTransform>();
    rt->Stretch();
    return rt;
}

PanelObjects MakePanel(SceneObject& canvas, std::string name, bool contentActive) {
    PanelObjects out;
    out.panel = MakeStretched(canvas, std::move(name))->gameObject();
    out.panel->AddComponent<SafeArea>(); // text and buttons clear of a notch and the home bar
    out.content = MakeStretched(*out.panel, "Content")->gameObject();
    out.content->SetActive(contentActive);
    return out;
}

Image* MakeImage(SceneObject& parent, std::string name, std::string sprite, Vec4 color, Vec2 anchor, Vec2 position,
                 Vec2 size) {
    Image* img = MakeRect(parent, std::move(name), anchor, position, size)->gameObject()->AddComponent<Image>();
    img->SetSprite(std::move(sprite));
    img->SetColor(color);
    img->SetRaycastTarget(false);
    return img;
}

Text* MakeLabel(SceneObject& parent, std::string name, std::string text, float fontSize, Vec4 color, Vec2 anchor,
                Vec2 position, Vec2 size, TextAlign align) {
    Text* label = MakeRect(parent, std::move(name), anchor, position, size)->gameObject()->AddComponent<Text>();
    label->SetText(std::move(text));
    label->SetFontSize(fontSize);
    label->SetColor(color);
    label->SetAlignment(align);
    label->SetRaycastTarget(false);
    return label;
}

Button* MakeButton(SceneObject& parent, std::string name, std::string caption, Vec4 color, Vec4 shadow, Vec2 anchor,
                   Vec2 position, Vec2 size, float fontSize) {
    // A group to move and scale it by; the button under it holds its drop shadow and then its face,
    // so switching the button off takes the shadow with it.
    SceneObject& group  = *MakeRect(parent, name + "Group", anchor, position, size)->gameObject();
    SceneObject& object = *MakeRect(group, std::move(name), Vec2(0.5f), Vec2(0.0f), size)->gameObject();
    MakeImage(object, "Shadow", Sprites::kPanel, shadow, Vec2(0.5f), Vec2(0.0f, -16.0f), size);
    Image* face = MakeImage(object, "Face", Sprites::kPanel, color, Vec2(0.5f), Vec2(0.0f), size);
    face->SetRaycastTarget(true);
    // A soft highlight across the upper half of the face.
    MakeImage(*face->gameObject(), "Shine", Sprites::kPanel, Rgb(1.0f, 1.0f, 1.0f, 0.18f), Vec2(0.5f, 1.0f),
              Vec2(0.0f, -size.y * 0.26f), Vec2(size.x - 40.0f, size.y * 0.4f));
    MakeLabel(*face->gameObject(), "Caption", std::move(caption), fontSize, Rgb(1.0f, 1.0f, 1.0f), Vec2(0.5f),
              Vec2(0.0f, 4.0f), size);
    auto* button          = object.AddComponent<Button>();
    button->targetGraphic = face;
    button->pressedColor  = Rgb(0.85f, 0.85f, 0.85f);
    return button;
}

} // namespace ui_build

// ---- 4. The start panel and the canvas
// ----------------------------------------------------------------------
namespace {

// Breathes the start button gently so the eye goes to it.
void AddPulse(SceneObject& obj) {
    auto sm = StateMachine::SingleClip("Pulse", 1.4f, true, [](Animator& a, float t, float) {
        const float s = 1.0f + 0.045f * (0.5f - 0.5f * std::cos(2.0f * kPi * t / 1.4f));
        a.transform()->SetLocalScale(Vec3(s, s, 1.0f));
    });
    obj.AddComponent<Animator>()->SetController(sm);
}

} // namespace

void BuildStartPanel(SceneObject& canvas) {
    using namespace ui_build;
    const Vec2 top(0.5f, 1.0f), bottom(0.5f, 0.0f);
    const Vec4 white = Rgb(1.0f, 1.0f, 1.0f), navy = Rgb(0.10f, 0.13f, 0.27f);

    PanelObjects start = MakePanel(canvas, "MainPanel");
    auto*        view  = start.panel->AddComponent<MainView>();
    start.panel->AddComponent<MainPresenter>();
    SceneObject& content = *start.content;

    // Shade fading in from the top and the bottom edges, so the text reads over any scenery while
    // the middle of the track stays clear. It reaches the screen's edges, past the safe area.
    SceneObject& shade                  = *MakeStretched(content, "Shade")->gameObject();
    shade.AddComponent<SafeArea>()->fit = SafeArea::Fit::WholeScreen;
    constexpr int   kBands              = 18;
    constexpr float kBand               = 50.0f;
    for (int i = 0; i < kBands; ++i) {
        const float k     = 1.0f - static_cast<float>(i) / kBands;
        const float alpha = 0.55f * k * k;
        for (bool fromTop : {true, false}) {
            const Vec2 edge = fromTop ? top : bottom;
            Image*     band = MakeImage(shade, std::string(fromTop ? "ShadeTop" : "ShadeBottom") + std::to_string(i),
                                        Sprites::kWhite, Rgb(0.04f, 0.06f, 0.16f, fromTop ? alpha : alpha * 0.8f), edge,
                                        Vec2(0.0f, (fromTop ? -kBand : kBand) * static_cast<float>(i)), Vec2(0.0f, kBand));
            band->rectTransform()->SetAnchors(Vec2(0.0f, edge.y), Vec2(1.0f, edge.y));
            band->rectTransform()->SetPivot(edge);
        }
    }

    // Title with a drop shadow, and the game's promise under it.
    MakeLabel(content, "TitleShadow", "RAMRUN", 190.0f, Rgb(0.35f, 0.12f, 0.02f, 0.85f), top, Vec2(8.0f, -242.0f),
              Vec2(1040.0f, 240.0f));
    MakeLabel(content, "Title", "RAMRUN", 190.0f, Rgb(1.0f, 0.80f, 0.16f), top, Vec2(0.0f, -230.0f),
              Vec2(1040.0f, 240.0f));
    MakeLabel(content, "Tagline", "SMASH EVERY WALL", 58.0f, white, top, Vec2(0.0f, -428.0f), Vec2(1000.0f, 80.0f));

    // The level badge: the number the player comes back for.
    Image* badge  = MakeImage(content, "LevelBadge", Sprites::kPanel, Rgb(1.0f, 1.0f, 1.0f, 0.96f), top,
                              Vec2(0.0f, -580.0f), Vec2(500.0f, 190.0f));
    view->t_level = MakeLabel(*badge->gameObject(), "t_level", "1 LVL", 120.0f, navy, Vec2(0.5f), Vec2(0.0f, 2.0f),
                              Vec2(500.0f, 190.0f));

    // The level's three stars, lit as the save has them (a light rim, so an unlit one still
    // reads as a star), and the line under them.
    view->litStar   = Rgb(1.0f, 0.84f, 0.2f);
    view->unlitStar = Rgb(0.50f, 0.56f, 0.70f, 0.75f);
    for (int i = 0; i < 3; ++i) {
        const Vec2 at(static_cast<float>(i - 1) * 120.0f, i == 1 ? -750.0f : -735.0f);
        MakeImage(content, "StarRim" + std::to_string(i), Sprites::kStar, Rgb(1.0f, 1.0f, 1.0f, 0.8f), top, at,
                  Vec2(114.0f, 114.0f));
        view->i_stars.push_back(MakeImage(content, "Star" + std::to_string(i), Sprites::kStar, view->unlitStar, top, at,
                                          Vec2(100.0f, 100.0f)));
    }
    MakeImage(content, "MedalPill", Sprites::kPanel, Rgb(0.04f, 0.06f, 0.16f, 0.45f), top, Vec2(0.0f, -840.0f),
              Vec2(560.0f, 76.0f));
    view->t_MedalCount = MakeLabel(content, "t_MedalCount", "EARN ALL 3 STARS", 46.0f, white, top, Vec2(0.0f, -840.0f),
                                   Vec2(1000.0f, 70.0f));

    // How to play, right above the button.
    MakeImage(content, "HintPill", Sprites::kPanel, Rgb(0.04f, 0.06f, 0.16f, 0.45f), bottom, Vec2(0.0f, 640.0f),
              Vec2(1000.0f, 76.0f));
    MakeLabel(content, "Hint", "HOLD TO CHARGE - RELEASE TO SMASH", 40.0f, white, bottom, Vec2(0.0f, 640.0f),
              Vec2(1040.0f, 70.0f));

    Button* button = MakeButton(content, "b_Start", "START", Rgb(0.20f, 0.84f, 0.36f), Rgb(0.06f, 0.42f, 0.16f), bottom,
                                Vec2(0.0f, 380.0f), Vec2(720.0f, 230.0f), 130.0f);
    button->gameObject()->AddComponent<BtnStart>();
    view->b_Start = button;
    AddPulse(*button->transform()->parent()->gameObject());

    // Two small switches under the button: sound and vibration.
    const auto addSwitch = [&](const char* name, SoundSwitch::What what, float x) {
        Image* pill = MakeImage(content, name, Sprites::kPanel, Rgb(0.04f, 0.06f, 0.16f, 0.45f), bottom,
                                Vec2(x, 150.0f), Vec2(420.0f, 96.0f));
        pill->SetRaycastTarget(true);
        pill->gameObject()->AddComponent<Toggle>();
        auto* sw  = pill->gameObject()->AddComponent<SoundSwitch>();
        sw->what  = what;
        sw->label = MakeLabel(*pill->gameObject(), "Caption", "", 40.0f, white, Vec2(0.5f), Vec2(0.0f, 2.0f),
                              Vec2(420.0f, 90.0f));
    };
    addSwitch("t_Sound", SoundSwitch::What::Sound, -230.0f);
    addSwitch("t_Vibration", SoundSwitch::What::Vibration, 230.0f);
}

namespace {
struct NamedPanel {
    std::string  name;
    PanelBuilder build;
};
std::vector<NamedPanel>& RegisteredPanels() {
    static std::vector<NamedPanel> panels;
    return panels;
}
} // namespace

void AddPanelBuilder(std::string name, PanelBuilder build) {
    for (NamedPanel& p : RegisteredPanels())
        if (p.name == name) {
            p.build = std::move(build);
            return;
        }
    RegisteredPanels().push_back({std::move(name), std::move(build)});
}

void RemovePanelBuilder(const std::string& name) {
    std::erase_if(RegisteredPanels(), [&](const NamedPanel& p) { return p.name == name; });
}

Template CanvasTemplate(std::vector<PanelBuilder> extraPanels) {
    return Template("Canvas", [extra = std::move(extraPanels)](SceneObject& root) {
        // Layouts are made for 1080×1920: the whole of that fits into the safe area at any shape.
        root.AddComponent<Canvas>()->screenMatchMode = ScreenMatchMode::Expand;
        root.AddComponent<CanvasController>();
        // Read when the canvas is built, so a registration after CanvasTemplate() still counts.
        const std::vector<NamedPanel> registered = RegisteredPanels(); // a builder may register more
        for (const NamedPanel& p : registered)
            if (p.build) p.build(root);
        for (const PanelBuilder& build : extra)
            if (build) build(root);
        BuildStartPanel(root);
        BuildPausePanel(root); // last: over everything, the start screen too
    });
}

} // namespace rr
