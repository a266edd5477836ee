// The race HUD panel and the flying coin.
//
// Contents
//   1. Clips: the rating pop, the stars, the tap hint, the finish-stage hint, the end fade, the coin
//   2. The HUD panel
//   3. The coin
#include "content/hud_template.h"

#include "engine/anim/animator.h"
#include "engine/anim/curve.h"
#include "engine/anim/state_machine.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "game/screens/disable_me.h"
#include "game/screens/finish_clock.h"
#include "game/screens/move_to_ui.h"
#include "game/screens/progress_presenter.h"
#include "game/screens/progress_view.h"
#include "game/screens/show_on_start.h"

#include <cmath>
#include <string>

namespace rr {

namespace {

constexpr float kPi = 3.14159265f;

Vec4 Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }

const Vec4 kNavy      = Rgb(0.10f, 0.13f, 0.27f);
const Vec4 kPill      = Rgb(0.08f, 0.11f, 0.25f, 0.82f);
const Vec4 kGold      = Rgb(1.00f, 0.80f, 0.16f);
const Vec4 kWhite     = Rgb(1.0f, 1.0f, 1.0f);
const Vec4 kShadow    = Rgb(0.05f, 0.06f, 0.15f, 0.55f);
const Vec4 kPlayer    = Rgb(0.20f, 0.80f, 0.36f);
const Vec4 kRival     = Rgb(0.56f, 0.26f, 0.78f);        // the opponent runs in purple
const Vec4 kStarEmpty = Rgb(0.50f, 0.56f, 0.70f, 0.55f); // unlit: a grey star inside a light rim

// The tap hint's hand and ripple rest here (Tap's local units); the clips move them around it.
const Vec2 kTapHand(42.0f, -110.0f);
const Vec2 kTapRipple(0.0f, -30.0f);
// The finish hint's hand traces a figure eight of this half-width around this point.
const Vec2      kEightCentre(0.0f, -30.0f);
constexpr float kEightSize = 190.0f;
constexpr float kEightClip = 2.4f;

float Smooth01(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

void SetScale(Transform* t, float s) {
    if (t) t->SetLocalScale(Vec3(s, s, 1.0f));
}

void SetLocalXY(Transform* t, Vec2 p) {
    if (!t) return;
    const Vec3 at = t->localPosition();
    t->SetLocalPosition(Vec3(p.x, p.y, at.z));
}

void SetAlpha(Graphic* g, float a) {
    if (!g) return;
    Vec4 c = g->color();
    c.a    = a;
    g->SetColor(c);
}

// A point of the figure eight (Bernoulli's lemniscate) at phase u.
Vec2 Eight(float u) {
    const float s = std::sin(u), c = std::cos(u);
    const float d = 1.0f + s * s;
    return kEightCentre + Vec2(kEightSize * c / d, kEightSize * s * c / d);
}

// ---- 1. Clips -----------------------------------------------------------------------------------------------
// The rating: pops in with a small overshoot and a tilt, holds, then swells a little as it fades.
// The clip ends by hiding the label (and stopping itself) through DisableMe.
std::shared_ptr<StateMachine> MessageClip() {
    static const std::shared_ptr<StateMachine> sm = [] {
        auto m = StateMachine::SingleClip("Pop", HudLayout::messageClip, false, [](Animator& a, float t, float) {
            static const Curve scale({{0.0f, 0.25f},
                                      {0.16f, 1.18f},
                                      {0.28f, 0.95f},
                                      {0.38f, 1.0f},
                                      {0.9f, 1.0f},
                                      {HudLayout::messageClip, 1.12f}},
                                     CurveMode::Smooth);
            static const Curve alpha({{0.0f, 0.0f}, {0.06f, 1.0f}, {0.9f, 1.0f}, {HudLayout::messageClip, 0.0f}});
            SetScale(a.transform(), scale.Evaluate(t));
            a.transform()->SetLocalEulerAngles(Vec3(0.0f, 0.0f, -6.0f * (1.0f - Smooth01(t / 0.3f))));
            if (auto* group = a.GetComponent<CanvasGroup>()) group->alpha = alpha.Evaluate(t);
        });
        m->AddEvent("Pop", HudLayout::messageClip, [](Animator& a) {
            if (auto* off = a.GetComponent<DisableMe>()) off->Disable();
        });
        return m;
    }();
    return sm;
}

// A star being lit: grows from small past its size and settles, turning gold; it stays lit.
std::shared_ptr<StateMachine> StarClip() {
    static const std::shared_ptr<StateMachine> sm =
        StateMachine::SingleClip("Light", HudLayout::starClip, false, [](Animator& a, float t, float) {
            static const Curve scale({{0.0f, 0.3f}, {0.2f, 1.45f}, {0.35f, 0.92f}, {HudLayout::starClip, 1.0f}},
                                     CurveMode::Smooth);
            SetScale(a.transform(), scale.Evaluate(t));
            a.transform()->SetLocalEulerAngles(Vec3(0.0f, 0.0f, -40.0f * (1.0f - Smooth01(t / 0.35f))));
            if (auto* star = a.GetComponent<Image>()) star->SetColor(Blend(kStarEmpty, kGold, Smooth01(t / 0.15f)));
        });
    return sm;
}

// The tap hint: the hand dips and presses, a ripple rings out from under the finger.
std::shared_ptr<StateMachine> TapClip() {
    static const std::shared_ptr<StateMachine> sm =
        StateMachine::SingleClip("Tap", 1.1f, true, [](Animator& a, float t, float) {
            static const Curve press(
                {{0.0f, 0.0f}, {0.3f, 0.0f}, {0.42f, 1.0f}, {0.6f, 1.0f}, {0.8f, 0.0f}, {1.1f, 0.0f}},
                CurveMode::Smooth);
            const float p    = press.Evaluate(t);
            Transform*  hand = a.Child("Hand");
            SetLocalXY(hand, kTapHand + Vec2(0.0f, -28.0f * p));
            SetScale(hand, 1.0f - 0.12f * p);
            const float r = std::clamp((t - 0.42f) / 0.6f, 0.0f, 1.0f);
            if (Transform* ripple = a.Child("Ripple")) {
                SetLocalXY(ripple, kTapRipple);
                SetScale(ripple, 0.35f + 1.3f * r);
                SetAlpha(ripple->gameObject()->GetComponent<Image>(), t < 0.42f ? 0.0f : 0.9f * (1.0f - r));
            }
            SetScale(a.Child("Caption"), 1.0f + 0.035f * std::sin(2.0f * kPi * t / 1.1f));
        });
    return sm;
}

// The finish-stage hint: the hand traces a figure eight over a dotted one.
std::shared_ptr<StateMachine> EightClip() {
    static const std::shared_ptr<StateMachine> sm =
        StateMachine::SingleClip("Eight", kEightClip, true, [](Animator& a, float t, float) {
            const float u = 2.0f * kPi * t / kEightClip;
            SetLocalXY(a.Child("Hand"), Eight(u) + Vec2(34.0f, -62.0f)); // the fingertip on the path
            SetScale(a.Child("Caption"), 1.0f + 0.03f * std::sin(2.0f * u));
        });
    return sm;
}

// The end of the level: the HUD fades out under the result screen.
std::shared_ptr<StateMachine> EndClip() {
    static const std::shared_ptr<StateMachine> sm =
        StateMachine::SingleClip("Out", HudLayout::endClip, false, [](Animator& a, float t, float) {
            if (auto* group = a.GetComponent<CanvasGroup>()) group->alpha = 1.0f - Smooth01(t / HudLayout::endClip);
        });
    return sm;
}

// The coin at the counter: it swells and fades, then hides itself.
std::shared_ptr<StateMachine> CoinArrivalClip() {
    static const std::shared_ptr<StateMachine> sm = [] {
        auto m = StateMachine::SingleClip("Arrive", HudLayout::coinArrival, false, [](Animator& a, float t, float) {
            const float k = Smooth01(t / HudLayout::coinArrival);
            SetScale(a.transform(), 1.0f + 0.7f * k);
            SetAlpha(a.GetComponent<Image>(), 1.0f - k);
        });
        m->AddEvent("Arrive", HudLayout::coinArrival, [](Animator& a) {
            if (auto* off = a.GetComponent<DisableMe>()) off->Disable();
        });
        return m;
    }();
    return sm;
}

// ---- 2. The HUD panel ----------------------------------------------------------------------------------------
// A label with a soft drop shadow behind it; returns the label.
Text* ShadowedLabel(SceneObject& parent, const std::string& name, const std::string& text, float size, Vec4 color,
                    Vec2 anchor, Vec2 position, Vec2 box) {
    using namespace ui_build;
    MakeLabel(parent, name + "Shadow", text, size, kShadow, anchor, position + Vec2(5.0f, -7.0f), box);
    return MakeLabel(parent, name, text, size, color, anchor, position, box);
}

// A round marker with a runner on it.
Image* RunnerMarker(SceneObject& parent, const std::string& name, Vec4 color, float size, float y) {
    using namespace ui_build;
    Image* marker = MakeImage(parent, name, Sprites::kCircle, kWhite, Vec2(0.5f), Vec2(0.0f, y), Vec2(size));
    MakeImage(*marker->gameObject(), "Fill", Sprites::kCircle, color, Vec2(0.5f), Vec2(0.0f), Vec2(size - 12.0f));
    MakeImage(*marker->gameObject(), "Runner", "runner", kWhite, Vec2(0.5f), Vec2(0.0f), Vec2(size * 0.7f));
    return marker;
}

void BuildTop(SceneObject& content, ProgressView& view) {
    using namespace ui_build;
    const Vec2 topLeft(0.0f, 1.0f), topRight(1.0f, 1.0f);

    // Level pill.
    RectTransform* levelRt =
        MakeRect(content, "LevelPill", topLeft, topLeft, Vec2(40.0f, -70.0f), Vec2(330.0f, 120.0f));
    SceneObject& level = *levelRt->gameObject();
    level.AddComponent<Image>()->SetColor(kPill);
    level.GetComponent<Image>()->SetSprite(Sprites::kPanel);
    level.GetComponent<Image>()->SetRaycastTarget(false);
    MakeLabel(level, "LevelCaption", "LEVEL", 46.0f, Rgb(0.75f, 0.82f, 1.0f), Vec2(0.5f), Vec2(-58.0f, 2.0f),
              Vec2(170.0f, 100.0f));
    view.t_Level = MakeLabel(level, "t_Level", "1", 84.0f, kWhite, Vec2(0.5f), Vec2(88.0f, 4.0f), Vec2(150.0f, 110.0f));

    // Coin pill: the flying coins land on its number.
    RectTransform* coinRt =
        MakeRect(content, "CoinPill", topRight, topRight, Vec2(-40.0f, -70.0f), Vec2(330.0f, 120.0f));
    SceneObject& coins = *coinRt->gameObject();
    coins.AddComponent<Image>()->SetColor(kPill);
    coins.GetComponent<Image>()->SetSprite(Sprites::kPanel);
    coins.GetComponent<Image>()->SetRaycastTarget(false);
    // Centred pivots: the label's position is where the coins fly.
    MakeImage(coins, "CoinIcon", Sprites::kCoin, kWhite, Vec2(0.5f), Vec2(-95.0f, 0.0f), Vec2(104.0f));
    view.t_CountMoney =
        MakeLabel(coins, "t_CountMoney", "0", 84.0f, kGold, Vec2(0.5f), Vec2(60.0f, 4.0f), Vec2(200.0f, 110.0f));
}

void BuildBar(SceneObject& content, ProgressView& view) {
    using namespace ui_build;
    const float    W       = HudLayout::barWidth;
    RectTransform* trackRt = MakeRect(content, "Track", Vec2(0.5f, 1.0f), Vec2(-20.0f, -300.0f), Vec2(W, 40.0f));
    SceneObject&   track   = *trackRt->gameObject();

    MakeImage(track, "BarFrame", Sprites::kBar, Rgb(0.06f, 0.08f, 0.2f, 0.7f), Vec2(0.5f), Vec2(0.0f),
              Vec2(W + 22.0f, 58.0f));
    MakeImage(track, "BarBack", Sprites::kBar, Rgb(1.0f, 1.0f, 1.0f, 0.25f), Vec2(0.5f), Vec2(0.0f), Vec2(W, 36.0f));
    Image* bar = MakeImage(track, "i_Progress", Sprites::kBar, kGold, Vec2(0.5f), Vec2(0.0f), Vec2(W, 36.0f));
    bar->SetFillMethod(FillMethod::Horizontal);
    bar->SetFillAmount(0.0f);
    view.i_Progress = bar;

    // The finish flag past the end of the bar.
    MakeImage(track, "FinishFlag", "flag", kWhite, Vec2(1.0f, 0.5f), Vec2(52.0f, 18.0f), Vec2(92.0f));

    // The markers' parent sits 239 units in from the bar's left end, so p * W - 239 runs along it.
    RectTransform* origin = MakeRect(track, "Markers", Vec2(0.0f, 0.5f), Vec2(239.0f, 0.0f), Vec2(0.0f));
    SceneObject&   marks  = *origin->gameObject();
    RectTransform* walls  = MakeRect(marks, "i_path", Vec2(0.5f), Vec2(0.0f), Vec2(0.0f));
    view.i_path           = walls->gameObject()->transform();

    Image* wallMark = MakeImage(*walls->gameObject(), "i_WallPos", Sprites::kPanel, kWhite, Vec2(0.5f),
                                Vec2(-239.0f, 0.0f), Vec2(20.0f, 58.0f));
    MakeImage(*wallMark->gameObject(), "Core", Sprites::kPanel, kNavy, Vec2(0.5f), Vec2(0.0f), Vec2(8.0f, 40.0f));
    wallMark->gameObject()->SetActive(false);
    view.i_WallPos = wallMark;

    // The rival below the bar, the player above it (drawn last, on top).
    view.i_EnemyPos  = RunnerMarker(marks, "i_EnemyPos", kRival, 66.0f, -56.0f);
    view.i_PlayerPos = RunnerMarker(marks, "i_PlayerPos", kPlayer, 80.0f, 64.0f);
    view.i_EnemyPos->transform()->SetLocalPosition(Vec3(-239.0f, -56.0f, 0.0f));
    view.i_PlayerPos->transform()->SetLocalPosition(Vec3(-239.0f, 64.0f, 0.0f));
}

void BuildStars(SceneObject& content, ProgressView& view) {
    using namespace ui_build;
    view.s_star = Sprites::kStar;
    // Between the level and the coins, on a pill of its own: the three stars to earn.
    RectTransform* row =
        MakeRect(content, "Stars", Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.0f, -70.0f), Vec2(300.0f, 120.0f));
    auto* pill = row->gameObject()->AddComponent<Image>();
    pill->SetSprite(Sprites::kPanel);
    pill->SetColor(kPill);
    pill->SetRaycastTarget(false);
    for (int i = 0; i < 3; ++i) {
        const bool  middle = i == 1;
        const float size   = middle ? 96.0f : 78.0f;
        const Vec2  at(static_cast<float>(i - 1) * 90.0f, middle ? 4.0f : -4.0f);
        MakeImage(*row->gameObject(), "StarBack" + std::to_string(i), Sprites::kStar, Rgb(1.0f, 1.0f, 1.0f, 0.7f),
                  Vec2(0.5f), at, Vec2(size + 14.0f));
        Image* star = MakeImage(*row->gameObject(), "Star" + std::to_string(i), Sprites::kStar, kStarEmpty, Vec2(0.5f),
                                at, Vec2(size));
        auto*  pop  = star->gameObject()->AddComponent<Animator>();
        pop->SetController(StarClip());
        pop->SetEnabled(false);
        view.i_stars.push_back(star);
    }
}

void BuildMessage(SceneObject& content, ProgressView& view) {
    using namespace ui_build;
    // Low on the screen, on the road behind the runners, so the walls and the rival stay in sight
    // while it shows; wide enough for the longest rating ("TOO STRONG") on one line at this size.
    RectTransform* rt  = MakeRect(content, "t_Message", Vec2(0.5f), Vec2(0.0f, -560.0f), Vec2(720.0f, 130.0f));
    SceneObject&   obj = *rt->gameObject();
    // The pill first, so the text is drawn over it; ShowMessage tints it by the rating.
    auto* pill = obj.AddComponent<Image>();
    pill->SetSprite(Sprites::kPanel);
    pill->SetColor(Rgb(0.16f, 0.78f, 0.34f, 0.96f));
    pill->SetRaycastTarget(false);
    auto* text = obj.AddComponent<Text>();
    text->SetFontSize(80.0f);
    text->SetColor(kWhite);
    text->SetRaycastTarget(false);
    obj.AddComponent<CanvasGroup>();
    auto* pop = obj.AddComponent<Animator>();
    pop->SetController(MessageClip());
    pop->SetEnabled(false);
    obj.AddComponent<DisableMe>()->SetAnimator(pop);
    obj.SetActive(false);
    view.t_Message = text;
    view.a_Message = pop;
}

void BuildTap(SceneObject& content, ProgressView& view) {
    using namespace ui_build;
    // Low on the screen, on the open road below the white start line (which crosses the screen
    // about 600 units up at the start): the caption, then the finger on the ripple.
    RectTransform* rt =
        MakeRect(content, "Tap", Vec2(0.5f, 0.0f), Vec2(0.5f), Vec2(0.0f, 250.0f), Vec2(700.0f, 420.0f));
    SceneObject& tap = *rt->gameObject();
    MakeImage(tap, "Ripple", "ring", kWhite, Vec2(0.5f), kTapRipple, Vec2(190.0f));
    MakeImage(tap, "Dot", Sprites::kCircle, Rgb(1.0f, 1.0f, 1.0f, 0.5f), Vec2(0.5f), kTapRipple, Vec2(60.0f));
    MakeImage(tap, "Hand", Sprites::kHand, kWhite, Vec2(0.5f), kTapHand, Vec2(210.0f));
    SceneObject& caption =
        *MakeRect(tap, "Caption", Vec2(0.5f), Vec2(0.0f, 150.0f), Vec2(1040.0f, 120.0f))->gameObject();
    ShadowedLabel(caption, "Text", "TAP TO RUN", 104.0f, kWhite, Vec2(0.5f), Vec2(0.0f), Vec2(1040.0f, 120.0f));
    tap.AddComponent<Animator>()->SetController(TapClip());
    tap.SetActive(false);
    view.Tap = &tap;
}

void BuildInfinity(SceneObject& content, ProgressView& view) {
    using namespace ui_build;
    // Low, on the open road under the finish line, so the caption is not read across the strip.
    RectTransform* rt =
        MakeRect(content, "Infinity", Vec2(0.5f, 0.0f), Vec2(0.5f), Vec2(0.0f, 300.0f), Vec2(760.0f, 460.0f));
    SceneObject& hint = *rt->gameObject();
    for (int i = 0; i < 24; ++i)
        MakeImage(hint, "Dot" + std::to_string(i), Sprites::kCircle, Rgb(1.0f, 1.0f, 1.0f, 0.55f), Vec2(0.5f),
                  Eight(2.0f * kPi * static_cast<float>(i) / 24.0f), Vec2(16.0f));
    MakeImage(hint, "Hand", Sprites::kHand, kWhite, Vec2(0.5f), Eight(0.0f), Vec2(170.0f));
    SceneObject& caption =
        *MakeRect(hint, "Caption", Vec2(0.5f), Vec2(0.0f, 185.0f), Vec2(1040.0f, 100.0f))->gameObject();
    ShadowedLabel(caption, "Text", "HOLD AND DRAG TO AIM", 72.0f, kWhite, Vec2(0.5f), Vec2(0.0f),
                  Vec2(1040.0f, 100.0f));
    hint.AddComponent<Animator>()->SetController(EightClip());
    hint.SetActive(false);
    view.Infinity = &hint;
}

// The finish stage's clock: a pill with a stopwatch and the seconds left, under the progress bar,
// shown from the start of the stage (FinishClock).
void BuildFinishClock(SceneObject& content) {
    using namespace ui_build;
    SceneObject& holder =
        *MakeRect(content, "FinishClockHolder", Vec2(0.5f, 1.0f), Vec2(0.0f), Vec2(10.0f))->gameObject();
    RectTransform* rt   = MakeRect(content, "FinishClock", Vec2(0.5f, 1.0f), Vec2(0.0f, -425.0f), Vec2(310.0f, 110.0f));
    SceneObject&   pill = *rt->gameObject();
    auto*          bg   = pill.AddComponent<Image>();
    bg->SetSprite(Sprites::kPanel);
    bg->SetColor(kPill);
    bg->SetRaycastTarget(false);
    const Vec2 face(-92.0f, 0.0f);
    MakeImage(pill, "WatchRim", Sprites::kCircle, kWhite, Vec2(0.5f), face, Vec2(86.0f));
    MakeImage(pill, "WatchFace", Sprites::kCircle, kPill, Vec2(0.5f), face, Vec2(64.0f));
    MakeImage(pill, "WatchCrown", Sprites::kWhite, kWhite, Vec2(0.5f), face + Vec2(0.0f, 50.0f), Vec2(22.0f, 12.0f));
    MakeImage(pill, "HandUp", Sprites::kWhite, kWhite, Vec2(0.5f), face + Vec2(0.0f, 12.0f), Vec2(7.0f, 26.0f));
    MakeImage(pill, "HandSide", Sprites::kWhite, kWhite, Vec2(0.5f), face + Vec2(9.0f, 0.0f), Vec2(20.0f, 7.0f));
    Text* seconds = MakeLabel(pill, "Seconds", "", 76.0f, kWhite, Vec2(0.5f), Vec2(52.0f, 4.0f), Vec2(200.0f, 110.0f));
    auto* clock   = holder.AddComponent<FinishClock>();
    clock->clock  = &pill;
    clock->label  = seconds;
    clock->color  = kWhite;
}

} // namespace

void BuildHudPanel(SceneObject& canvas) {
    using namespace ui_build;
    PanelObjects hud  = MakePanel(canvas, "HudPanel", false);
    auto*        view = hud.panel->AddComponent<ProgressView>();
    hud.panel->AddComponent<ProgressPresenter>();
    SceneObject& content = *hud.content;

    content.AddComponent<CanvasGroup>();
    auto* end = content.AddComponent<Animator>();
    end->SetController(EndClip());
    end->SetEnabled(false);
    view->animator = end;

    BuildTop(content, *view);
    BuildBar(content, *view);
    BuildStars(content, *view);

    // Declared on the view, not driven by code: an empty holder and an empty label.
    SceneObject* run = MakeStretched(content, "Run")->gameObject();
    run->SetActive(false);
    view->Run          = run;
    view->t_FinishTime = MakeLabel(content, "t_FinishTime", "", 56.0f, kWhite, Vec2(0.5f, 1.0f), Vec2(0.0f, -560.0f),
                                   Vec2(400.0f, 80.0f));

    BuildMessage(content, *view);
    BuildTap(content, *view);
    BuildInfinity(content, *view);
    BuildFinishClock(content);
}

Template HudCanvasTemplate(std::vector<PanelBuilder> more) {
    std::vector<PanelBuilder> panels{BuildHudPanel};
    for (PanelBuilder& p : more) panels.push_back(std::move(p));
    return CanvasTemplate(std::move(panels));
}

// ---- 3. The coin -----------------------------------------------------------------------------------------------
Template CoinTemplate() {
    return Template("Coin", [](SceneObject& root) {
        auto* rt = root.AddComponent<RectTransform>();
        rt->SetSizeDelta(Vec2(HudLayout::coinSize));
        auto* image = root.AddComponent<Image>();
        image->SetSprite(Sprites::kCoin);
        image->SetRaycastTarget(false);
        image->SetEnabled(false); // shown once the flight has placed it
        auto* flight  = root.AddComponent<MoveToUI>();
        flight->speed = HudLayout::coinSpeed;
        auto* arrival = root.AddComponent<Animator>();
        arrival->SetController(CoinArrivalClip());
        arrival->SetEnabled(false);
        flight->animator = arrival;
        root.AddComponent<DisableMe>()->SetAnimator(arrival);
        root.AddComponent<ShowOnStart>();
    });
}

} // namespace rr
