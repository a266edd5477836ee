// The result panels and their pictures.
//
// Contents
//   1. Pictures: skins, their backgrounds, star rows
//   2. The opened-skin burst
//   3. The leaderboard box
//   4. The win panel
//   5. The lose panel
#include "content/result_templates.h"

#include "content/race_templates.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_machine.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/safe_area.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"
#include "game/core/model.h"
#include "game/screens/lose_presenter.h"
#include "game/screens/lose_view.h"
#include "game/screens/result_labels.h"
#include "game/screens/win_presenter.h"
#include "game/screens/win_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace rr {

namespace {
Vec4 Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }

const Vec4 kWhite = Rgb(1.0f, 1.0f, 1.0f);
const Vec4 kGold  = Rgb(1.00f, 0.80f, 0.16f);
const Vec4 kNavy  = Rgb(0.08f, 0.10f, 0.24f);
const Vec4 kShade = Rgb(0.04f, 0.05f, 0.14f, 0.84f);
const Vec4 kBoard = Rgb(0.12f, 0.16f, 0.36f, 0.96f);
const Vec4 kMe    = Rgb(0.36f, 1.00f, 0.42f);
const Vec4 kGreen = Rgb(0.20f, 0.84f, 0.36f), kGreenDark = Rgb(0.06f, 0.42f, 0.16f);
const Vec4 kOrange = Rgb(1.00f, 0.52f, 0.14f), kOrangeDark = Rgb(0.55f, 0.22f, 0.04f);
const Vec2 kTop(0.5f, 1.0f), kBottom(0.5f, 0.0f), kMiddle(0.5f);
} // namespace

// ---- 1. Pictures -----------------------------------------------------------------------------------------
std::string              SkinPictureName(int skin) { return "skin" + std::to_string(skin); }
std::string              SkinBackgroundName(int skin) { return "skinbg" + std::to_string(skin); }
std::vector<std::string> StarRowNames() { return {"stars1", "stars2", "stars3"}; }

namespace {
using namespace sprite_draw;

constexpr int kSkinW = 160, kSkinH = 192, kBGSize = 160, kStarsW = 240, kStarsH = 80;

// One shape of a figure: its distance and its colour.
struct Shape {
    float d;
    Vec3  rgb;
};

// A standing runner seen from the front in the skin's colours, with a dark outline.
Vec4 SkinPixel(Vec2 p, const SkinLook& look) {
    const Vec3         skinTone(0.96f, 0.78f, 0.62f), shoe(0.12f, 0.1f, 0.1f), dark(0.07f, 0.07f, 0.1f);
    std::vector<Shape> shapes;
    shapes.push_back({std::min(SdSegment(p, {67, 126}, {63, 170}, 11), SdSegment(p, {93, 126}, {97, 170}, 11)),
                      Vec3(look.trousers)});
    shapes.push_back({std::min(SdRoundRect(p, {60, 177}, {14, 7}, 5), SdRoundRect(p, {100, 177}, {14, 7}, 5)), shoe});
    shapes.push_back(
        {std::min(SdSegment(p, {52, 82}, {40, 120}, 9), SdSegment(p, {108, 82}, {120, 120}, 9)), Vec3(look.jacket)});
    shapes.push_back({std::min(SdCircle(p, {39, 126}, 8), SdCircle(p, {121, 126}, 8)), skinTone});
    shapes.push_back({SdRoundRect(p, {80, 104}, {30, 32}, 12), Vec3(look.jacket)});
    shapes.push_back({SdRoundRect(p, {80, 116}, {30, 5}, 2), Vec3(look.stripe)});
    shapes.push_back({SdRoundRect(p, {80, 84}, {5, 14}, 2), Vec3(look.stripe) * 0.85f});
    shapes.push_back({SdCircle(p, {80, 54}, 21), skinTone});
    shapes.push_back({std::min(SdCircle(p, {73, 55}, 2.8f), SdCircle(p, {87, 55}, 2.8f)), dark});
    shapes.push_back({SdSegment(p, {75, 64}, {85, 64}, 1.6f), Vec3(0.6f, 0.25f, 0.2f)});
    const Vec3 hat(look.hat), trim(look.hatTrim);
    switch (look.hatKind) {
    case SkinHat::Helmet:
        shapes.push_back({std::max(SdCircle(p, {80, 46}, 25), p.y - 44.0f), hat});
        shapes.push_back({SdRoundRect(p, {80, 44}, {34, 5}, 4), hat * 0.85f});
        shapes.push_back({SdRoundRect(p, {80, 32}, {8, 8}, 3), trim});
        break;
    case SkinHat::Cap:
        shapes.push_back({SdRoundRect(p, {80, 32}, {23, 10}, 4), hat});
        shapes.push_back({SdRoundRect(p, {80, 22}, {27, 5}, 3), hat});
        shapes.push_back({SdRoundRect(p, {80, 42}, {22, 4}, 2), Vec3(0.05f)});
        shapes.push_back({SdCircle(p, {80, 31}, 5), trim});
        break;
    case SkinHat::WideBrim:
        shapes.push_back({SdRoundRect(p, {80, 27}, {18, 14}, 8), hat});
        shapes.push_back({SdRoundRect(p, {80, 40}, {44, 5}, 5), hat * 0.85f});
        shapes.push_back({SdRoundRect(p, {80, 35}, {18, 3}, 1), trim});
        break;
    case SkinHat::Headband: shapes.push_back({SdRoundRect(p, {80, 40}, {22, 4}, 2), hat}); break;
    }
    // The outline: everything grown by 4 pixels, in a dark ink.
    float outline = 1e9f;
    for (const Shape& s : shapes) outline = std::min(outline, s.d - 4.0f);
    Vec4 out = Fill(dark, outline);
    for (const Shape& s : shapes) out = Over(out, Fill(s.rgb, s.d));
    return out;
}

// A rounded tile with rays from its middle, in a light and a deep tone of the skin's jacket.
Vec4 BackgroundPixel(Vec2 p, float w, float h, const SkinLook& look, bool fire) {
    const Vec2  c(w / 2, h / 2);
    const float tile  = SdRoundRect(p, c, {w / 2 - 1, h / 2 - 1}, 24);
    const Vec3  theme = fire ? Vec3(1.0f, 0.55f, 0.2f) : Vec3(0.3f, 0.55f, 1.0f);
    const Vec3  deep  = glm::mix(Vec3(look.jacket), theme, 0.5f) * 0.55f;
    const Vec3  light = glm::mix(Vec3(look.jacket), Vec3(1.0f), 0.55f);
    const Vec2  d     = p - c;
    const float r     = glm::length(d) / (w * 0.7f);
    const float angle = std::atan2(d.y, d.x);
    const float ray   = 0.5f + 0.5f * std::cos(angle * 12.0f);
    Vec3        rgb   = glm::mix(light, deep, std::clamp(r, 0.0f, 1.0f));
    rgb               = glm::mix(rgb, rgb * 1.18f, ray * (1.0f - std::clamp(r, 0.0f, 1.0f)));
    Vec4 out          = Fill(glm::clamp(rgb, Vec3(0.0f), Vec3(1.0f)), tile);
    // A thin light rim.
    return Over(out, Vec4(1, 1, 1, 0.5f * Coverage(std::fabs(tile + 5.0f) - 1.5f)));
}

// Three stars in a row; the first `lit` are gold, the others dark slots.
Vec4 StarsPixel(Vec2 p, int lit) {
    // The outlines once, not for every pixel (the art is made at start-up).
    static const auto outlines = [] {
        std::array<std::vector<Vec2>, 6> o;
        for (int i = 0; i < 3; ++i) {
            const Vec2  c(40.0f + 80.0f * static_cast<float>(i), i == 1 ? 38.0f : 44.0f);
            const float s = i == 1 ? 1.12f : 1.0f;
            o[2 * i]      = StarPoints(c, 35 * s, 15 * s);
            o[2 * i + 1]  = StarPoints(c, 28 * s, 12 * s);
        }
        return o;
    }();
    Vec4 out(0.0f);
    for (int i = 0; i < 3; ++i) {
        const float rim  = SdPolygon(p, outlines[static_cast<size_t>(2 * i)]);
        const float face = SdPolygon(p, outlines[static_cast<size_t>(2 * i + 1)]);
        if (i < lit) {
            out = Over(out, Fill({0.80f, 0.45f, 0.05f}, rim));
            out = Over(out, Fill({1.00f, 0.82f, 0.20f}, face));
        } else {
            out = Over(out, Fill({0.75f, 0.80f, 0.95f}, rim));
            out = Over(out, Fill({0.10f, 0.12f, 0.28f}, face));
        }
    }
    return out;
}
} // namespace

void RegisterResultArt() {
    static bool done = false;
    if (done) return;
    done              = true;
    const auto& skins = RunnerSkins();
    for (size_t i = 0; i < skins.size(); ++i) {
        const SkinLook look = RunnerSkinLook(i);
        const bool     fire = skins[i].type == PlayerType::Fireman;
        const int      k    = static_cast<int>(i);
        AddSpriteArt(SkinPictureName(k), kSkinW, kSkinH, 0,
                     [look](Vec2 p, float, float) { return SkinPixel(p, look); });
        AddSpriteArt(SkinBackgroundName(k), kBGSize, kBGSize, 0,
                     [look, fire](Vec2 p, float w, float h) { return BackgroundPixel(p, w, h, look, fire); });
        RegisterSprite(SkinPictureName(k), {ResultLayout::skinWidth, ResultLayout::skinHeight});
        RegisterSprite(SkinBackgroundName(k), Vec2(ResultLayout::skinBGSize));
    }
    for (int lit = 0; lit <= 3; ++lit) {
        const std::string name = "stars" + std::to_string(lit);
        AddSpriteArt(name, kStarsW, kStarsH, 0, [lit](Vec2 p, float, float) { return StarsPixel(p, lit); });
        RegisterSprite(name, {600.0f, 200.0f});
    }
}

// ---- 2. The opened-skin burst ----------------------------------------------------------------------
namespace {

// The burst when the skin picture is full: it pops in and settles. Held disabled until then,
// with its pictures off; the clip switches them on.
std::shared_ptr<StateMachine> OpenedSkinClip() {
    static const auto sm = StateMachine::SingleClip("Opened", 3.0f, false, [](Animator& a, float t, float) {
        float s = 0.0f;
        if (t < 0.3f) {
            const float k = t / 0.3f;
            s             = 1.25f * k * k * (3.0f - 2.0f * k);
        } else {
            const float u = t - 0.3f;
            s             = 1.0f + 0.25f * std::exp(-u * 5.0f) * std::cos(u * 14.0f);
        }
        a.transform()->SetLocalScale(Vec3(s, s, 1.0f));
        for (Transform* child : a.transform()->children())
            if (auto* g = child->gameObject()->GetComponent<Graphic>()) g->SetEnabled(true);
    });
    return sm;
}

} // namespace

// ---- 3. The leaderboard box ------------------------------------------------------------------------------
namespace {

// The box with its header, the clipped scroll view and the scroll bar; fills the view's
// leaderboard fields. `top` is the box's top edge below the panel's top.
void BuildBoard(SceneObject& parent, LeaderboardView& view, float top, float height) {
    using namespace ui_build;
    constexpr float kHeader = 100.0f, kBarWidth = 26.0f;
    const float     contentHeight = LeaderboardView::kRows * LeaderboardView::kRowStep + 24.0f;

    Image* box = MakeImage(parent, "Leaderboard", Sprites::kPanel, kBoard, kTop, Vec2(0.0f, -top),
                           Vec2(ResultLayout::boardWidth, height));
    box->rectTransform()->SetPivot(kTop);
    box->rectTransform()->SetAnchoredPosition(Vec2(0.0f, -top));
    SceneObject& b = *box->gameObject();
    MakeLabel(b, "HeaderPlace", "PLACE  NAME", 38.0f, Rgb(0.7f, 0.76f, 0.95f), Vec2(0.0f, 1.0f), Vec2(250.0f, -44.0f),
              Vec2(440.0f, 60.0f), TextAlign::MiddleLeft);
    MakeLabel(b, "HeaderCoins", "COINS", 38.0f, Rgb(0.7f, 0.76f, 0.95f), Vec2(1.0f, 1.0f), Vec2(-170.0f, -44.0f),
              Vec2(240.0f, 60.0f), TextAlign::MiddleRight);

    // The viewport: clipped, and a pointer target so the list can be dragged.
    RectTransform* viewport = MakeStretched(b, "Viewport");
    // Margins: 24 on the left, the bar and 24 either side of it on the right, the header on top.
    constexpr float kLeft = 24.0f, kRight = 24.0f + kBarWidth + 24.0f, kBottomMargin = 20.0f;
    viewport->SetSizeDelta(Vec2(-(kLeft + kRight), -(kHeader + kBottomMargin)));
    viewport->SetAnchoredPosition(Vec2((kLeft - kRight) * 0.5f, (kBottomMargin - kHeader) * 0.5f));
    viewport->gameObject()->AddComponent<RectMask2D>();
    auto* catcher = viewport->gameObject()->AddComponent<Image>();
    catcher->SetColor(Rgb(0.0f, 0.0f, 0.0f, 0.0f));
    auto* scroll = viewport->gameObject()->AddComponent<ScrollRect>();

    // The content: 50 slots of 77 units from its top down.
    RectTransform* content =
        MakeRect(*viewport->gameObject(), "Content", kTop, kTop, Vec2(0.0f), Vec2(0.0f, contentHeight));
    content->SetAnchors(Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f));
    content->SetSizeDelta(Vec2(0.0f, contentHeight));
    SceneObject& c = *content->gameObject();
    for (int k = 0; k < LeaderboardView::kRows; k += 2) {
        Image* stripe = MakeImage(c, "Stripe" + std::to_string(k), Sprites::kWhite, Rgb(1.0f, 1.0f, 1.0f, 0.06f),
                                  kBottom, Vec2(0.0f, 12.0f - 3.5f + LeaderboardView::kRowStep * static_cast<float>(k)),
                                  Vec2(0.0f, LeaderboardView::kRowStep));
        stripe->rectTransform()->SetAnchors(Vec2(0.0f), Vec2(1.0f, 0.0f));
        stripe->rectTransform()->SetPivot(kBottom);
    }
    // The bar behind the player's row (drawn under the rows, which come after it).
    Image* marker = MakeImage(c, "PlayerRowBar", Sprites::kPanel, Rgb(0.12f, 0.50f, 0.26f, 0.92f), kBottom,
                              Vec2(0.0f, 12.0f), Vec2(-8.0f, ResultLayout::rowHeight + 6.0f));
    marker->rectTransform()->SetAnchors(Vec2(0.0f), Vec2(1.0f, 0.0f));
    marker->rectTransform()->SetPivot(kBottom);
    marker->SetEnabled(false);
    marker->gameObject()->AddComponent<PlayerRowMarker>()->view = &view;

    // The row template: the place and the name on the left, its first child the coins on the
    // right with a coin after them.
    Text* row = MakeLabel(c, "RowTemplate", "0", ResultLayout::rowFont, kWhite, kBottom, Vec2(0.0f, 12.0f),
                          Vec2(0.0f, ResultLayout::rowHeight), TextAlign::MiddleLeft);
    row->rectTransform()->SetAnchors(Vec2(0.0f), Vec2(1.0f, 0.0f));
    row->rectTransform()->SetPivot(kBottom);
    // Narrower than the list, so the player's row still fits when it grows by 15 %.
    row->rectTransform()->SetSizeDelta(Vec2(-140.0f, ResultLayout::rowHeight));
    row->rectTransform()->SetAnchoredPosition(Vec2(0.0f, 12.0f));
    Text* coins = MakeLabel(*row->gameObject(), "Coins", "0", ResultLayout::rowFont, kWhite, kMiddle, Vec2(0.0f),
                            Vec2(0.0f), TextAlign::MiddleRight);
    coins->rectTransform()->Stretch();
    coins->rectTransform()->SetSizeDelta(Vec2(-76.0f, 0.0f));
    coins->rectTransform()->SetAnchoredPosition(Vec2(-38.0f, 0.0f));
    MakeImage(*row->gameObject(), "CoinIcon", Sprites::kCoin, kWhite, Vec2(1.0f, 0.5f), Vec2(-24.0f, 0.0f),
              Vec2(48.0f));

    // The scroll bar at the right edge: the track, with the handle inside it.
    RectTransform* track =
        MakeRect(b, "Scrollbar", Vec2(1.0f, 0.5f), Vec2(1.0f, 0.5f), Vec2(0.0f), Vec2(kBarWidth, 0.0f));
    track->SetAnchors(Vec2(1.0f, 0.0f), Vec2(1.0f, 1.0f));
    track->SetSizeDelta(Vec2(kBarWidth, -(kHeader + kBottomMargin)));
    track->SetAnchoredPosition(Vec2(-24.0f, (kBottomMargin - kHeader) * 0.5f));
    auto* trackImage = track->gameObject()->AddComponent<Image>();
    trackImage->SetSprite(Sprites::kBar);
    trackImage->SetColor(Rgb(1.0f, 1.0f, 1.0f, 0.14f));
    RectTransform* handle      = MakeStretched(*track->gameObject(), "Handle");
    auto*          handleImage = handle->gameObject()->AddComponent<Image>();
    handleImage->SetSprite(Sprites::kBar);
    handleImage->SetColor(Rgb(1.0f, 0.85f, 0.35f, 0.85f));
    handleImage->SetRaycastTarget(false);
    auto* bar       = track->gameObject()->AddComponent<Scrollbar>();
    bar->direction  = ScrollbarDirection::BottomToTop;
    bar->handleRect = handle;
    bar->SetSize(std::clamp((height - kHeader - kBottomMargin) / contentHeight, 0.05f, 1.0f));

    scroll->content           = content;
    scroll->viewport          = viewport;
    scroll->verticalScrollbar = bar;

    view._textObj        = row;
    view._content        = content;
    view._verticalScroll = bar;
    view._colorForMe     = kMe;
}

SceneObject& Title(SceneObject& parent, const std::string& text, Vec4 color, float y) {
    using namespace ui_build;
    MakeLabel(parent, "TitleShadow", text, 96.0f, Rgb(0.0f, 0.0f, 0.0f, 0.45f), kTop, Vec2(6.0f, y - 8.0f),
              Vec2(1060.0f, 140.0f));
    return *MakeLabel(parent, "Title", text, 96.0f, color, kTop, Vec2(0.0f, y), Vec2(1060.0f, 140.0f))->gameObject();
}

} // namespace

// ---- 4. The win panel ------------------------------------------------------------------------------------
void BuildWinPanel(SceneObject& canvas) {
    using namespace ui_build;
    PanelObjects panel = MakePanel(canvas, "WinPanel", false);
    auto*        view  = panel.panel->AddComponent<WinView>();
    panel.panel->AddComponent<WinPresenter>();
    // The list's scroll has to keep up with the player's row, which sets the pace of the skin fill
    // too (the two share the value): a whole picture in a third of a second.
    view->_speed         = 3.0f;
    view->_countingSpeed = 3.0f;
    SceneObject& content = *panel.content;

    Image* shade = MakeImage(content, "i_bg", Sprites::kWhite, kShade, kMiddle, Vec2(0.0f), Vec2(0.0f));
    shade->rectTransform()->Stretch();
    shade->gameObject()->AddComponent<SafeArea>()->fit = SafeArea::Fit::WholeScreen;
    shade->SetRaycastTarget(true); // the race behind takes no presses
    view->_i_bg = shade->gameObject();
    Title(content, "LEVEL COMPLETE!", kGold, -150.0f);

    // The level's coins after the bonus.
    Image* pill  = MakeImage(content, "Bonus", Sprites::kPanel, Rgb(0.0f, 0.0f, 0.0f, 0.35f), kTop, Vec2(0.0f, -295.0f),
                             Vec2(420.0f, 104.0f));
    view->_bonus = pill->gameObject();
    MakeImage(*pill->gameObject(), "Coin", Sprites::kCoin, kWhite, Vec2(0.0f, 0.5f), Vec2(50.0f, 0.0f), Vec2(80.0f));
    view->_bonusText = MakeLabel(*pill->gameObject(), "t_Bonus", "+0", 76.0f, kGold, Vec2(0.0f, 0.5f),
                                 Vec2(150.0f, 0.0f), Vec2(260.0f, 100.0f), TextAlign::MiddleLeft);
    view->_bonusText->gameObject()->AddComponent<LevelCoinsLabel>();

    // The skin stage.
    Image* bg = MakeImage(content, "SkinImageBG", SkinBackgroundName(1), kWhite, kMiddle, Vec2(0.0f, 60.0f),
                          Vec2(ResultLayout::skinBGSize));
    bg->gameObject()->SetActive(false); // SkinOpen brings it up
    MakeLabel(*bg->gameObject(), "Caption", "NEW SKIN", 64.0f, kWhite, kTop, Vec2(0.0f, 70.0f), Vec2(700.0f, 90.0f));
    Image* dark = MakeImage(*bg->gameObject(), "SkinShadow", SkinPictureName(1), Rgb(0.03f, 0.03f, 0.08f, 0.85f),
                            kMiddle, Vec2(0.0f), Vec2(ResultLayout::skinWidth, ResultLayout::skinHeight));
    // Under the picture: the fill in percent, which the burst covers when the skin opens.
    Text* percent =
        MakeLabel(*bg->gameObject(), "Percent", "0%", 64.0f, kWhite, kBottom, Vec2(0.0f, -100.0f), Vec2(300.0f, 90.0f));
    SceneObject* burst =
        MakeRect(*bg->gameObject(), "OpenedSkin", kBottom, Vec2(0.0f, -110.0f), Vec2(760.0f, 110.0f))->gameObject();
    burst->transform()->SetLocalScale(Vec3(0.0f, 0.0f, 1.0f));
    MakeImage(*burst, "Glow", "soft", Rgb(1.0f, 0.85f, 0.3f, 0.9f), kMiddle, Vec2(0.0f), Vec2(820.0f, 200.0f))
        ->SetEnabled(false);
    MakeLabel(*burst, "Text", "SKIN UNLOCKED!", 78.0f, kGold, kMiddle, Vec2(0.0f), Vec2(760.0f, 110.0f))
        ->SetEnabled(false);
    auto* opened = burst->AddComponent<Animator>();
    opened->SetController(OpenedSkinClip());
    opened->SetEnabled(false);
    view->_animOpenedSkin = opened;

    Image* skin = MakeImage(content, "SkinImage", SkinPictureName(1), kWhite, kMiddle, Vec2(0.0f, 60.0f),
                            Vec2(ResultLayout::skinWidth, ResultLayout::skinHeight));
    skin->SetFillMethod(FillMethod::Vertical);
    skin->SetFillAmount(0.0f);
    dark->gameObject()->AddComponent<SpriteShadow>()->source = skin;
    percent->gameObject()->AddComponent<FillLabel>()->source = skin;
    view->_skinImageBG                                       = bg;
    view->_skinImage                                         = skin;

    // The ranking is one press away; CONTINUE moves on from either stage.
    view->b_ButtonNext = MakeButton(content, "b_ButtonNext", "RANKING", Rgb(0.25f, 0.55f, 0.95f),
                                    Rgb(0.08f, 0.22f, 0.5f), kBottom, Vec2(0.0f, 390.0f), Vec2(520.0f, 150.0f), 76.0f);

    // The score pop-up: the stars, the leaderboard and the button that moves on.
    RectTransform* popup = MakeStretched(content, "PopupScore");
    popup->gameObject()->SetActive(false);
    view->_popupScore    = popup->gameObject();
    SceneObject& p       = *popup->gameObject();
    view->_stars         = MakeImage(p, "Stars", "stars0", kWhite, kTop, Vec2(0.0f, -415.0f), Vec2(540.0f, 180.0f));
    view->_sprite_stars  = StarRowNames();
    view->_spriteNoStars = "stars0";
    BuildBoard(p, *view, 610.0f, 930.0f);
    view->b_ButtonOk = MakeButton(content, "b_ButtonOk", "CONTINUE", kGreen, kGreenDark, kBottom, Vec2(0.0f, 150.0f),
                                  Vec2(640.0f, 190.0f), 96.0f);
}

// ---- 5. The lose panel -----------------------------------------------------------------------------------
void BuildLosePanel(SceneObject& canvas) {
    using namespace ui_build;
    PanelObjects panel = MakePanel(canvas, "LosePanel", false);
    auto*        view  = panel.panel->AddComponent<LoseView>();
    panel.panel->AddComponent<LosePresenter>();
    SceneObject& content = *panel.content;

    Image* shade = MakeImage(content, "Shade", Sprites::kWhite, kShade, kMiddle, Vec2(0.0f), Vec2(0.0f));
    shade->rectTransform()->Stretch();
    shade->gameObject()->AddComponent<SafeArea>()->fit = SafeArea::Fit::WholeScreen;
    shade->SetRaycastTarget(true);
    Title(content, "LEVEL FAILED", Rgb(1.0f, 0.42f, 0.30f), -170.0f);
    MakeLabel(content, "Subtitle", "THE RIVAL FINISHED FIRST", 54.0f, kWhite, kTop, Vec2(0.0f, -305.0f),
              Vec2(1000.0f, 80.0f));

    Image* pill = MakeImage(content, "PenaltyPill", Sprites::kPanel, Rgb(0.0f, 0.0f, 0.0f, 0.35f), kTop,
                            Vec2(0.0f, -420.0f), Vec2(760.0f, 100.0f));
    // The coin at the pill's left end, the line centred in the room right of it ("-12 COINS  (6 WALLS)"
    // at 48 ran into the coin).
    MakeImage(*pill->gameObject(), "Coin", Sprites::kCoin, kWhite, Vec2(0.0f, 0.5f), Vec2(56.0f, 0.0f), Vec2(72.0f));
    Text* penalty = MakeLabel(*pill->gameObject(), "t_Penalty", "", 44.0f, Rgb(1.0f, 0.6f, 0.5f), kMiddle,
                              Vec2(60.0f, 0.0f), Vec2(620.0f, 90.0f));
    penalty->gameObject()->AddComponent<PenaltyLabel>()->view = view;

    BuildBoard(content, *view, 510.0f, 1030.0f);
    view->b_button = MakeButton(content, "b_button", "RETRY", kOrange, kOrangeDark, kBottom, Vec2(0.0f, 150.0f),
                                Vec2(640.0f, 190.0f), 100.0f);
}

} // namespace rr
