// The interface toolkit: layout in screen pixels, pointer routing to widgets, the draw list.
#include "tests/support/ui_fixture.h"

#include "engine/camera/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace rr::test {
namespace {

// Absolute tolerance used by EXPECT_VEC2_NEAR. Around 1000 to 2000 pixels neighbouring floats lie
// about 0.00012 apart, so 0.001 leaves room for a few rounding steps through the scale factor but
// still catches a real misplacement. Larger sums use a looser bound of their own.
constexpr float kEps = 1e-3f;

// Both arguments are copied into locals, so an expression such as a worldRect() call runs once per
// check though two components are compared. The do/while makes the macro one statement, which
// keeps it usable in an unbraced if. A braced list such as {20, -30} cannot be passed: the
// preprocessor would split it at the comma, hence Vec2(20, -30) at the call sites.
#define EXPECT_VEC2_NEAR(a, b)                                                                                         \
    do {                                                                                                               \
        Vec2 va_ = (a), vb_ = (b);                                                                                     \
        EXPECT_NEAR(va_.x, vb_.x, kEps) << #a;                                                                         \
        EXPECT_NEAR(va_.y, vb_.y, kEps) << #a;                                                                         \
    } while (0)

// Scene builders and pointer helpers shared by the tests below. The builders are static and take
// the scene, so they can be called from the callback given to LoadScene. The pointer helpers feed
// one input event and then run a frame, so its effects can be checked as soon as they return.
struct UiTest : UiSceneTest {
    // A screen-space canvas at the root of the scene.
    static Canvas* MakeCanvas(Scene& s, const char* name = "Canvas") { return s.CreateObject(name)->AddComponent<Canvas>(); }

    // An element under `parent` with its layout values.
    static RectTransform* MakeRect(Scene& s, const char* name, Transform* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                                   Vec2 pos, Vec2 size) {
        SceneObject*   o  = s.CreateObject(name, parent);
        RectTransform* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors(anchorMin, anchorMax);
        rt->SetPivot(pivot);
        // The size is added to the span between the anchors. With equal anchors it is the
        // element's own size; with anchors 0 to 1 on a 1080-unit canvas, a width of -80 gives
        // 1000.
        rt->SetSizeDelta(size);
        // The position is the offset of the pivot from the anchor point, in canvas units with y
        // upwards. {20, -30} on a top-left anchor is therefore 20 right and 30 down.
        rt->SetAnchoredPosition(pos);
        return rt;
    }
    // A centred box with an Image, `pos` from the parent's centre.
    static Image* MakeBox(Scene& s, const char* name, Transform* parent, Vec2 pos, Vec2 size) {
        // Anchors and pivot all sit at one half, so the size is absolute and the position moves
        // the box's centre: {0, -400} on a 1080 x 1920 canvas puts it at pixel (540, 560).
        return MakeRect(s, name, parent, Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), pos, size)->gameObject()->AddComponent<Image>();
    }
    // The widget goes on the same object as the Image, and the Image is what the pointer hits: a
    // widget whose Image is no raycast target is passed over, as the topmost-element test checks.
    template <class W> static W* MakeWidget(Scene& s, const char* name, Transform* parent, Vec2 pos, Vec2 size) {
        return MakeBox(s, name, parent, pos, size)->gameObject()->template AddComponent<W>();
    }

    // The event has to be fed before the frame runs, because it is that frame which routes it to a
    // widget.
    void Press(Vec2 p) {
        Input::FeedDown(p);
        Frame();
    }
    void Move(Vec2 p) {
        Input::FeedMove(p);
        Frame();
    }
    void Release(Vec2 p) {
        Input::FeedUp(p);
        Frame();
    }
    // Takes two frames, one for the press and one for the release. A tap that falls between two
    // frames has to be fed by hand with FeedDown and FeedUp before a single Frame().
    void Tap(Vec2 p) {
        Press(p);
        Release(p);
    }
};

// Counts the clicks of a button for the test's life.
struct ClickCounter {
    int          clicks = 0;
    Subscription sub;
    // The handler holds this, so the counter has to stay at the address where it was built until
    // the subscription is disposed of.
    explicit ClickCounter(Button* b) {
        sub = b->onClick().Subscribe([this] { ++clicks; });
    }
    // Ends the subscription before the counter's memory goes, since a later click would otherwise
    // write to it. In the loop over click cases the scene is unloaded first, so this also runs
    // after the button's scene has gone.
    ~ClickCounter() { sub.Dispose(); }
};

// ---- Layout -------------------------------------------------------------------------------------------

TEST_F(UiTest, ScaleFactorMatchesWidthByDefaultAndBlendsInLogSpace) {
    const Vec2 ref = Canvas::kReferenceResolution;
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({1080, 1920}, ref, 0.0f), 1.0f);
    // With a match of 0 the width alone decides: 540 / 1080 = 0.5. With a match of 1, two lines
    // below, it is the height: 2340 / 1920 = 1.21875.
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({540, 960}, ref, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({1080, 2340}, ref, 0.0f), 1.0f); // a taller phone: same width
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({1080, 2340}, ref, 1.0f), 2340.0f / 1920.0f);
    // The width ratio is 2 and the height ratio 0.5. Their logarithms cancel, so an even blend
    // gives 1; a plain average of the ratios would give 1.25.
    EXPECT_NEAR(Canvas::ScaleFactorFor({2160, 960}, ref, 0.5f), 1.0f, 1e-5f); // double width, half height
    // Both ratios are 0 here, and the logarithm of 0 is minus infinity. The result must still be
    // above 0, because pixels are divided by the scale to get canvas units.
    EXPECT_GT(Canvas::ScaleFactorFor({0, 0}, ref, 0.0f), 0.0f);               // a minimised window stays finite
}

// One layout, seen at several window sizes: where each element's pivot and rectangle land in
// screen pixels (origin bottom-left).
TEST_F(UiTest, AnchorsAndPivotsPlaceElementsInScreenPixelsAtEveryWindowSize) {
    RectTransform *topLeft = nullptr, *centre = nullptr, *stretch = nullptr, *bottomRight = nullptr, *child = nullptr;
    Canvas*        canvas  = nullptr;
    LoadScene([&](Scene& s) {
        canvas    = MakeCanvas(s);
        Transform* root = canvas->transform();
        // 200×100, its top-left corner 20 units in from the left and 30 down from the top.
        topLeft   = MakeRect(s, "topLeft", root, {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100});
        centre    = MakeRect(s, "centre", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -50}, {300, 300});
        // The full canvas less 40 units each side, 100 units tall, along the bottom.
        stretch   = MakeRect(s, "stretch", root, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-80, 100});
        // The pivot is the element's own bottom-right corner, 10 units in from the canvas's right
        // edge and 10 up. Its top edge is therefore at 10 + 50 = 60.
        bottomRight = MakeRect(s, "bottomRight", root, {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {50, 50});
        // Centred on the stretched bar's right end.
        child     = MakeRect(s, "child", stretch->transform(), {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 20});
    });
    struct Case {
        int w, h;
    };
    // The first two sizes share the reference shape at different scales. The other two are taller:
    // 1080 x 2340 keeps scale 1 and gets a canvas 2340 units high, while 720 x 1600 has scale 2/3
    // and a canvas of 1600 / (2/3) = 2400 units.
    for (Case c : {Case{1080, 1920}, Case{540, 960}, Case{1080, 2340}, Case{720, 1600}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Input::SetScreenSize(c.w, c.h);
        // The elements are made once, before the loop, so this pass has to refit the same layout
        // to the new window size.
        Frame();
        // The canvas is left at its default of matching the width, so the expected scale does not
        // depend on the height.
        const float W = static_cast<float>(c.w), H = static_cast<float>(c.h), s = W / 1080.0f;
        EXPECT_NEAR(canvas->scaleFactor(), s, 1e-5f);
        EXPECT_NEAR(canvas->rect().height(), H / s, 1e-2f);

        // At 720 x 1600 the scale is 2/3, so the pivot is expected at (13.33, 1580): distances
        // from the top are scaled before they are taken off the window height.
        EXPECT_VEC2_NEAR(topLeft->worldPivot(), Vec2(20 * s, H - 30 * s));
        EXPECT_VEC2_NEAR(topLeft->worldRect().min, Vec2(20 * s, H - 130 * s));
        EXPECT_VEC2_NEAR(topLeft->worldRect().max, Vec2(220 * s, H - 30 * s));
        // The Transform reads the same screen pixels.
        EXPECT_VEC2_NEAR(Vec2(topLeft->transform()->position()), topLeft->worldPivot());

        EXPECT_VEC2_NEAR(Vec2(centre->transform()->position()), Vec2(W / 2 + 100 * s, H / 2 - 50 * s));
        EXPECT_VEC2_NEAR(centre->worldRect().size(), Vec2(300 * s, 300 * s));

        // The anchors span the full width and the size takes 80 units off it. With the pivot in
        // the middle, 40 come off each side.
        EXPECT_VEC2_NEAR(stretch->worldRect().min, Vec2(40 * s, 0));
        EXPECT_VEC2_NEAR(stretch->worldRect().max, Vec2(W - 40 * s, 100 * s));
        EXPECT_NEAR(stretch->rect().width(), 1000.0f, 1e-2f); // in canvas units whatever the window

        EXPECT_VEC2_NEAR(bottomRight->worldRect().max, Vec2(W - 10 * s, 60 * s));
        // The child hangs on the right end of the bar at half its height, which is 40 units in
        // from the window's edge and 50 up. This checks that a nested element is placed from its
        // parent's resolved rectangle and not from the canvas.
        EXPECT_VEC2_NEAR(child->worldPivot(), Vec2(W - 40 * s, 50 * s));
        // The anchored position is kept through every resize.
        EXPECT_VEC2_NEAR(topLeft->anchoredPosition(), Vec2(20, -30));
    }
}

// Writing a pixel position to the Transform has to be turned back into an anchored position. If
// the layout kept its old values, the next pass would put the coin back in the middle of the
// screen.
TEST_F(UiTest, AnElementMovedThroughItsTransformStaysWhereItWasPut) {
    RectTransform* coin = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        Canvas* canvas = MakeCanvas(s);
        coin           = MakeRect(s, "coin", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
    });
    // Runs a layout pass first, so the position written below replaces one that the layout has
    // already worked out.
    Frame();
    // A coin flying across the screen writes its pixel position each frame.
    coin->transform()->SetPosition(Vec3(100.0f, 200.0f, 7.0f));
    Frame();
    EXPECT_VEC2_NEAR(Vec2(coin->transform()->position()), Vec2(100, 200));
    // Layout works in x and y, and the depth given through the Transform has to survive the pass.
    EXPECT_NEAR(coin->transform()->position().z, 7.0f, kEps);
    // Seen as layout values: (100 - 270, 200 - 480) pixels at scale 0.5.
    EXPECT_VEC2_NEAR(coin->anchoredPosition(), Vec2(-340, -560));
    // The pivot is the centre of the coin, so its rectangle must have moved along with the
    // Transform.
    EXPECT_VEC2_NEAR(coin->worldRect().center(), Vec2(100, 200));
}

TEST_F(UiTest, ResizingAParentMovesItsChildrenBeforeAnyFrame) {
    RectTransform* corner = nullptr;
    LoadScene([&](Scene& s) {
        RectTransform* panel = MakeRect(s, "panel", MakeCanvas(s)->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                                        {0, 0}, {200, 200});
        corner = MakeRect(s, "corner", panel->transform(), {1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10});
        // The corner element hangs on the panel's top-right corner, so growing the panel from 200
        // x 200 to 400 x 600 moves it from (640, 1060) to (740, 1260) on a 1080 x 1920 screen. No
        // Frame() is called before the check, so the new size has to reach the child without one.
        panel->SetSizeDelta({400, 600}); // after the child was placed
    });
    // Start hooks read positions before the first layout pass.
    EXPECT_VEC2_NEAR(Vec2(corner->transform()->position()), Vec2(540 + 200, 960 + 300));
}

TEST_F(UiTest, SetNativeSizeUsesTheSpriteTable) {
    Image* img = nullptr;
    LoadScene([&](Scene& s) { img = MakeBox(s, "img", MakeCanvas(s)->transform(), {0, 0}, {10, 10}); });
    img->SetSprite(Sprites::kCoin);
    EXPECT_TRUE(img->SetNativeSize());
    EXPECT_VEC2_NEAR(img->rectTransform()->rect().size(), *SpriteNativeSize(Sprites::kCoin));
    img->SetSprite("no such sprite");
    // A name missing from the table makes the call return false and leaves the size as it was: the
    // check below still finds the coin's.
    EXPECT_FALSE(img->SetNativeSize());
    EXPECT_VEC2_NEAR(img->rectTransform()->rect().size(), *SpriteNativeSize(Sprites::kCoin));
    // Sprites can be added to the table at run time, and SetNativeSize then finds them by name
    // like the built-in ones.
    RegisterSprite("badge", {40, 24});
    img->SetSprite("badge");
    EXPECT_TRUE(img->SetNativeSize());
    // The box's anchors coincide, so its size delta is the same as its actual size.
    EXPECT_VEC2_NEAR(img->rectTransform()->sizeDelta(), Vec2(40, 24));
}

TEST_F(UiTest, FillAmountIsClampedToZeroToOne) {
    Image* img = nullptr;
    LoadScene([&](Scene& s) { img = MakeBox(s, "bar", MakeCanvas(s)->transform(), {0, 0}, {400, 40}); });
    img->SetFillMethod(FillMethod::Horizontal);
    struct Case {
        float in, out;
    };
    // The inputs cover both sides of the range, its two ends and the non-finite values. NaN needs
    // care: comparisons with it are false, so a clamp made only of less-than tests would hand it
    // through. The expected result is 0, an empty bar.
    for (Case c : {Case{-0.5f, 0.0f}, Case{0.0f, 0.0f}, Case{0.3f, 0.3f}, Case{1.0f, 1.0f}, Case{1.7f, 1.0f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
        img->SetFillAmount(c.in);
        EXPECT_FLOAT_EQ(img->fillAmount(), c.out) << c.in;
    }
    img->SetFillAmount(0.25f);
    Frame();
    // Stops the test here if the count is wrong, since the next lines index the first command.
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 1u);
    EXPECT_EQ(UiSystem::drawList().cmds[0].fill, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(UiSystem::drawList().cmds[0].fillAmount, 0.25f);
}

// ---- Draw list ----------------------------------------------------------------------------------------

TEST_F(UiTest, DrawListRunsParentsBeforeChildrenSiblingsByIndexAndCanvasesBySortingOrder) {
    Text* label = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        Canvas* top    = MakeCanvas(s, "Top");
        // This canvas is made first but sorted last, so creation order alone would put its star at
        // the front of the list and fail the test.
        top->sortingOrder = 5;
        Canvas* bottom = MakeCanvas(s, "Bottom");
        MakeBox(s, "overlay", top->transform(), {0, 0}, {10, 10})->SetSprite("star");
        Image* panel = MakeBox(s, "panel", bottom->transform(), {0, 0}, {200, 200});
        panel->SetSprite("panel");
        MakeBox(s, "a", panel->transform(), {0, 0}, {10, 10})->SetSprite("a");
        Image* b = MakeBox(s, "b", panel->transform(), {0, 0}, {10, 10});
        b->SetSprite("b");
        MakeBox(s, "b1", b->transform(), {0, 0}, {10, 10})->SetSprite("b1");
        Image* hidden = MakeBox(s, "hidden", panel->transform(), {0, 0}, {10, 10});
        hidden->SetSprite("hidden");
        // Two ways to leave the list are tested: an inactive object here, and a disabled component
        // on an active object just below.
        hidden->gameObject()->SetActive(false);
        Image* off = MakeBox(s, "off", panel->transform(), {0, 0}, {10, 10});
        off->SetSprite("off");
        off->SetEnabled(false);
        // The label is the panel's last child, so its text must follow the whole subtree of b,
        // including b1.
        label = MakeRect(s, "label", panel->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 50})
                    ->gameObject()
                    ->AddComponent<Text>();
        label->SetText("<color=#00c77b>Start game</color>");
        label->SetFontSize(60);
    });
    Frame();
    const auto& cmds = UiSystem::drawList().cmds;
    std::vector<std::string> order;
    for (auto& c : cmds) order.push_back(c.kind == UiDrawCmd::Kind::Text ? "text" : c.sprite);
    EXPECT_EQ(order, (std::vector<std::string>{"panel", "a", "b", "b1", "text", "star"}));
    const UiDrawCmd& text = cmds[4];
    EXPECT_EQ(text.text, "<color=#00c77b>Start game</color>"); // tags pass through untouched
    EXPECT_FLOAT_EQ(text.fontSize, 30.0f);                     // 60 canvas units at scale 0.5
    // The box of 200 x 50 units is 100 x 25 pixels at scale 0.5, centred on the screen's middle at
    // (270, 480).
    EXPECT_VEC2_NEAR(text.min, Vec2(270 - 50, 480 - 12.5f));
    EXPECT_VEC2_NEAR(text.max, Vec2(270 + 50, 480 + 12.5f));
}

TEST_F(UiTest, DrawCommandsCarryRotationPivotGroupAlphaTintAndClip) {
    Button* button = nullptr;
    LoadScene([&](Scene& s) {
        Transform* root = MakeCanvas(s)->transform();
        // The pivot is the middle of the left edge and sits at the canvas centre, pixel (540,
        // 960).
        RectTransform* r = MakeRect(s, "rotated", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {100, 20});
        r->SetLocalRotationZ(90.0f);
        r->gameObject()->AddComponent<Image>();

        Image* group = MakeBox(s, "group", root, {0, 400}, {100, 100});
        group->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
        MakeBox(s, "faded", group->transform(), {0, 0}, {10, 10})->SetColor({1, 0, 0, 0.8f});

        button = MakeWidget<Button>(s, "button", root, {0, -400}, {100, 100});
        button->SetInteractable(false);

        Image* view = MakeBox(s, "view", root, {0, 700}, {200, 100});
        view->gameObject()->AddComponent<RectMask2D>();
        // The row reaches from 20 to 100 units above the view's centre, and the view ends 50 above
        // it. The row sticks out but still overlaps, so it is drawn with a clip rectangle.
        MakeBox(s, "row", view->transform(), {0, 60}, {200, 80});
    });
    Frame();
    const auto& cmds = UiSystem::drawList().cmds;
    // The order is rotated, group, faded, button, view, row; the indices below rely on it.
    ASSERT_EQ(cmds.size(), 6u);
    // Rotation is counter-clockwise around the pivot, which stays put on screen.
    EXPECT_NEAR(cmds[0].rotation, 90.0f, 1e-3f);
    EXPECT_VEC2_NEAR(cmds[0].pivot, Vec2(0, 0.5f));
    // The rectangle is stored unturned: 100 x 20 pixels laid out to the right of the pivot. The
    // rotation travels beside it in the command and is applied around the pivot when drawn.
    EXPECT_VEC2_NEAR(cmds[0].min, Vec2(540, 950));
    EXPECT_VEC2_NEAR(cmds[0].max, Vec2(640, 970));
    EXPECT_NEAR(cmds[2].color.a, 0.4f, 1e-5f); // 0.8 × the group's 0.5
    EXPECT_NEAR(cmds[2].color.r, 1.0f, 1e-5f);
    EXPECT_EQ(cmds[3].color, button->disabledColor); // a disabled button is tinted
    // The mask clips what is under it and not the graphic on its own object, so the view has no
    // clip while its row has one.
    EXPECT_FALSE(cmds[4].clip);
    ASSERT_TRUE(cmds[5].clip);
    // The view is 200 x 100 units, centred 700 above the canvas centre, so its lower and upper
    // edges are 650 and 750 above it. The clip is the mask's rectangle, not the row's.
    EXPECT_VEC2_NEAR(cmds[5].clipMin, Vec2(440, 960 + 650));
    EXPECT_VEC2_NEAR(cmds[5].clipMax, Vec2(640, 960 + 750));
}

// The list of a frame is made from that frame's Render pass whenever it is first asked for. What
// changes after the pass (a graphic set, a hit test laying out again, a graphic or the whole scene
// going at the end of the frame) shows in the next frame's list and not in this one.
TEST_F(UiTest, TheDrawListIsWhatTheFramesPassSawWhateverChangesAfterIt) {
    // Writes the commands out as text so that whole lists can be compared. It covers only text,
    // sprite, alpha, left edge and fill, so a new case must change one of these to be noticed;
    // that is why the colour case also changes the alpha.
    auto describe = [] {
        std::string out;
        for (const UiDrawCmd& c : UiSystem::drawList().cmds)
            out += (c.kind == UiDrawCmd::Kind::Text ? "text " + c.text : "sprite " + c.sprite) + " a" +
                   std::to_string(c.color.a) + " x" + std::to_string(c.min.x) + " f" + std::to_string(c.fillAmount) + "; ";
        return out;
    };
    Image*         box   = nullptr;
    Text*          label = nullptr;
    // Counts how often the scene callback has run in the current case. The reload runs it a second
    // time, and the different label text then tells the new scene from the old one.
    int            loads = 0;
    struct Case {
        const char*           what;
        std::function<void()> inFrame;    // before the frame whose list is read (takes effect in it)
        std::function<void()> afterFrame; // after it, before the list is read
    };
    const Case cases[] = {
        {"text set", {}, [&] { label->SetText("2"); }},
        {"colour set", {}, [&] { box->SetColor(Vec4(1, 0, 0, 0.5f)); }},
        {"sprite and fill set", {}, [&] { box->SetSprite("b"), box->SetFillAmount(0.5f); }},
        {"moved and hit-tested", {}, [&] {
             box->GetComponent<RectTransform>()->SetAnchoredPosition(Vec2(200, 0));
             // Asking for an element's centre after the move makes the layout run again outside
             // the frame's pass. The list read afterwards must still show the box at its old
             // place.
             EXPECT_TRUE(UiSystem::ElementCenter("box").has_value());
         }},
        {"destroyed at the end of the frame", [&] { Destroy(box->gameObject()); }, {}},
        {"scene reloaded at the end of the frame", [&] { SceneManager::LoadScene(0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loads = 0;
        LoadScene([&](Scene& s) {
            Transform* root = MakeCanvas(s)->transform();
            box             = MakeBox(s, "box", root, {0, 0}, {100, 100});
            box->SetSprite("a");
            label = MakeRect(s, "label", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 300}, {200, 50})
                        ->gameObject()
                        ->AddComponent<Text>();
            label->SetText(++loads == 1 ? "1" : "reloaded");
        });
        Frame();
        // The reference for the case: the list of a frame with no change before or after it.
        const std::string seen = describe();
        // Destroy and LoadScene are asked for before the second frame but take effect at its end,
        // after its pass, so that frame's list must still hold the old scene.
        if (c.inFrame) c.inFrame();
        Frame();
        if (c.afterFrame) c.afterFrame();
        // This is the first time the second frame's list is asked for, and by now the change has
        // been made. A list built from the live objects would already show it.
        EXPECT_EQ(describe(), seen);
        Frame();
        // Shows that the change was real and arrives one frame later; without this check the test
        // would also pass if a change were lost.
        EXPECT_NE(describe(), seen);
        SceneManager::UnloadActive();
    }
}

// The layout pass takes a subtree of plain graphics from the pass before when nothing in it was
// touched and it is entered as before. Every kind of change must still show in the list at once
// and in the frames after: each command is checked against its element measured from scratch.
TEST_F(UiTest, KeptSubtreesOfThePassShowEveryChangeAtOnce) {
    Canvas*        canvas = nullptr;
    CanvasGroup*   group  = nullptr;
    RectTransform *panel = nullptr, *other = nullptr, *a = nullptr, *b = nullptr, *b1 = nullptr;
    // Holds every graphic in the scene, so that the check can go through them and compare their
    // number with the number of commands.
    std::vector<Image*> images;
    LoadScene([&](Scene& s) {
        canvas = MakeCanvas(s);
        RectTransform* fade = MakeRect(s, "fade", canvas->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        group               = fade->gameObject()->AddComponent<CanvasGroup>();
        // Each sprite is named after its box. The check finds a box's command by that name, so the
        // names have to stay unique.
        auto box = [&](const char* name, Transform* parent, Vec2 pos, Vec2 size) {
            Image* img = MakeBox(s, name, parent, pos, size);
            img->SetSprite(name);
            images.push_back(img);
            return img->GetComponent<RectTransform>();
        };
        panel = box("panel", fade->transform(), {0, 200}, {600, 400});
        a     = box("a", panel->transform(), {-100, 0}, {100, 100});
        b     = box("b", panel->transform(), {100, 0}, {120, 80});
        b1    = box("b1", b->transform(), {0, 30}, {20, 20});
        other = box("other", fade->transform(), {0, -500}, {300, 200});
    });
    // Compares the list with the elements as they measure themselves now, so a command kept from
    // an earlier pass with an old place or alpha is found out.
    auto check = [&] {
        const auto& cmds = UiSystem::drawList().cmds;
        size_t      drawn = 0;
        for (Image* img : images) {
            const auto it = std::find_if(cmds.begin(), cmds.end(), [&](const UiDrawCmd& c) { return c.sprite == img->sprite(); });
            // Covers an object switched off, a parent switched off and a disabled Image. When b is
            // off its child b1 must have no command either.
            if (!img->isActiveAndEnabled()) {
                EXPECT_EQ(it, cmds.end()) << img->sprite();
                continue;
            }
            ++drawn;
            // Inside a lambda this leaves the lambda and not the test, which is enough to keep the
            // iterator from being read when nothing was found.
            ASSERT_NE(it, cmds.end()) << img->sprite();
            // The command's rectangle turned about its pivot lands on the element's corners.
            const auto  corners = img->GetComponent<RectTransform>()->GetWorldCorners();
            // The command's pivot is a fraction of its rectangle, so it is first turned into a
            // pixel position.
            const Vec2  pivot   = it->min + (it->max - it->min) * it->pivot;
            const float rad = glm::radians(it->rotation), c = std::cos(rad), sn = std::sin(rad);
            // Turns a point counter-clockwise about the pivot. The two opposite corners checked
            // with it fix the position, the size and the angle together.
            auto turned = [&](Vec2 p) { p -= pivot; return pivot + Vec2(c * p.x - sn * p.y, sn * p.x + c * p.y); };
            EXPECT_NEAR(glm::length(turned(it->min) - corners[0]), 0.0f, 1e-2f) << img->sprite();
            EXPECT_NEAR(glm::length(turned(it->max) - corners[2]), 0.0f, 1e-2f) << img->sprite();
            // The images all lie under the one group, so a single factor applies. After the fade
            // and the colour step, b is expected at 0.25 x 0.5 = 0.125.
            EXPECT_NEAR(it->color.a, img->color().a * group->alpha, 1e-5f) << img->sprite();
        }
        // Catches commands left over from elements that are gone. With b switched off, panel, a
        // and other remain: three commands.
        EXPECT_EQ(cmds.size(), drawn);
    };
    struct Step {
        const char*           what;
        std::function<void()> change;
    };
    // The steps build on one another: nothing is undone between them, so the group stays at 0.5
    // and a stays disabled to the end. A new step has to be written for the state its predecessors
    // leave.
    const Step steps[] = {
        {"nothing", [] {}},
        {"a child moved through its transform", [&] { a->transform()->SetLocalPosition(Vec3(-150, 40, 0)); }},
        {"a grandchild resized", [&] { b1->SetSizeDelta(Vec2(40, 10)); }},
        {"the panel's anchors", [&] { panel->SetAnchors(Vec2(0.1f, 0.6f), Vec2(0.9f, 0.8f)); }},
        {"the panel turned", [&] { panel->SetLocalRotationZ(10.0f); }},
        {"the group faded", [&] { group->alpha = 0.5f; }},
        {"a child switched off", [&] { b->gameObject()->SetActive(false); }},
        {"and on", [&] { b->gameObject()->SetActive(true); }},
        {"a graphic disabled", [&] { a->GetComponent<Image>()->SetEnabled(false); }},
        {"a child under the other panel", [&] { b->transform()->SetParent(other->transform(), false); }},
        {"its colour", [&] { b->GetComponent<Image>()->SetColor(Vec4(1, 1, 1, 0.25f)); }},
        {"the screen resized", [&] { Input::SetScreenSize(720, 1600); }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        // One pass would show only that the change was noticed. The two after it run with nothing
        // touched, so they can reuse what the first one stored, and that must be right as well.
        for (int frame = 0; frame < 3; ++frame) { // the first pass after it, and the kept ones after
            Frame();
            check();
        }
    }
}

// ---- Clicks -------------------------------------------------------------------------------------------

// Each case sets the button up, presses at one point and releases at another.
TEST_F(UiTest, AClickIsAPressAndAReleaseInsideAnInteractableButton) {
    struct Case {
        const char* what;
        Vec2        down, up;
        bool        sameFrame;  // both between two frames
        // A plain function pointer, so the lambdas in the table may capture nothing and work from
        // the button they are given.
        void (*setup)(Button*); // nullptr: none
        int         clicks;
    };
    // The button is 200 x 200 around (540, 960), covering 440 to 640 across and 860 to 1060 up.
    // The second point is still inside; the last is 240 pixels above the top edge.
    const Vec2 in{540, 960}, in2{580, 1000}, out{540, 1300};
    const Case cases[] = {
        {"press and release inside", in, in, false, nullptr, 1},
        {"release elsewhere inside", in, in2, false, nullptr, 1},
        {"a tap between two frames", in, in, true, nullptr, 1},
        {"press inside, release outside", in, out, false, nullptr, 0},
        {"press outside, release inside", out, in, false, nullptr, 0},
        {"not interactable", in, in, false, [](Button* b) { b->SetInteractable(false); }, 0},
        {"object inactive", in, in, false, [](Button* b) { b->gameObject()->SetActive(false); }, 0},
        {"component disabled", in, in, false, [](Button* b) { b->SetEnabled(false); }, 0},
        {"group not interactable", in, in, false,
         [](Button* b) { b->transform()->parent()->gameObject()->AddComponent<CanvasGroup>()->interactable = false; }, 0},
        {"group lets the pointer through", in, in, false,
         [](Button* b) { b->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Button* button = nullptr;
        LoadScene([&](Scene& s) {
            Input::SetScreenSize(1080, 1920);
            Transform* root = MakeCanvas(s)->transform();
            // A full-screen parent without a graphic: it takes no pointer itself, and it gives the
            // group case a parent to put its CanvasGroup on.
            Transform* panel = MakeRect(s, "panel", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->transform();
            button = MakeWidget<Button>(s, "button", panel, {0, 0}, {200, 200});
        });
        if (c.setup) c.setup(button);
        ClickCounter counter(button);
        Frame();
        if (c.sameFrame) {
            // Press and release are both waiting when the frame starts, so the click must come
            // from the order of the events and not from the pointer's state at the frame.
            Input::FeedDown(c.down);
            Input::FeedUp(c.up);
            Frame();
        } else {
            Press(c.down);
            EXPECT_EQ(counter.clicks, 0); // nothing on the press
            // Brings the pointer to the release point while it is still down, so in the outside
            // case it leaves the button before it goes up.
            Move(c.up);
            Release(c.up);
        }
        // Gives a late or repeated click time to show before the count is compared.
        Frames(2);
        EXPECT_EQ(counter.clicks, c.clicks);
        // The scene goes and the input is reset after each case, so that one case's pointer state
        // does not run into the next.
        SceneManager::UnloadActive();
        Input::Reset();
    }
}

TEST_F(UiTest, AClickIsDeliveredInTheFrameOfTheReleaseBeforeTheUpdates) {
    // Notes the first frame in which its Update sees the flag. Zero stands for not seen yet, which
    // also keeps later frames from overwriting the number.
    struct Watcher : Component {
        bool     clicked = false;
        uint64_t seenAt  = 0;
        void     Update() override {
            if (clicked && !seenAt) seenAt = Time::frameCount();
        }
    };
    Button*  button  = nullptr;
    Watcher* watcher = nullptr;
    LoadScene([&](Scene& s) {
        button  = MakeWidget<Button>(s, "button", MakeCanvas(s)->transform(), {0, 0}, {200, 200});
        watcher = s.CreateObject("watcher")->AddComponent<Watcher>();
    });
    uint64_t clickedAt = 0;
    button->onClick().Subscribe([&] {
        // Stores the frame number in the handler itself, so the moment of delivery is known and
        // not just that a click came.
        clickedAt        = Time::frameCount();
        watcher->clicked = true;
    }).AddTo(button);
    Press({540, 960});
    Release({540, 960});
    EXPECT_EQ(clickedAt, Time::frameCount());
    // Equal numbers mean the handler ran before Update in the same frame. Delivered after the
    // updates, the click would be seen one frame later, and seenAt would still be 0 here.
    EXPECT_EQ(watcher->seenAt, clickedAt);
}

TEST_F(UiTest, TheTopmostElementTakesTheClick) {
    Button *back = nullptr, *front = nullptr, *parentButton = nullptr, *childButton = nullptr;
    LoadScene([&](Scene& s) {
        Transform* root = MakeCanvas(s)->transform();
        // The back button covers 390 to 690 across and the front one 440 to 740. A tap at 540 hits
        // both, and one at 420 only the back one.
        back  = MakeWidget<Button>(s, "back", root, {0, 0}, {300, 300});
        front = MakeWidget<Button>(s, "front", root, {50, 0}, {300, 300}); // later sibling: drawn on top
        parentButton = MakeWidget<Button>(s, "parent", root, {0, 600}, {300, 300});
        childButton  = MakeWidget<Button>(s, "child", parentButton->transform(), {0, 0}, {100, 100});
        MakeBox(s, "glass", root, {0, -600}, {300, 300});
        MakeWidget<Button>(s, "underGlass", root, {0, -600}, {300, 300}); // after it in order: on top
    });
    ClickCounter b(back), f(front), p(parentButton), c(childButton);
    Frame();
    Tap({540, 960});
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(b.clicks, 0);
    Tap({420, 960}); // only the back one is there
    EXPECT_EQ(b.clicks, 1);

    Tap({540, 960 + 600}); // on the child, which is drawn over its parent
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(p.clicks, 0);
    // The child is 100 wide, so it ends 50 pixels from the centre. A point 120 to the side is off
    // it but still on the 300-wide parent.
    Tap({540 + 120, 960 + 600}); // on the parent beside the child
    EXPECT_EQ(p.clicks, 1);

    // A button that does not react still stops the pointer: the one behind gets nothing.
    front->SetInteractable(false);
    // The counts stay as they were: the disabled front button swallows the tap without counting
    // it.
    Tap({540, 960});
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(b.clicks, 1);
    // A graphic that is no pointer target lets it through.
    front->GetComponent<Image>()->SetRaycastTarget(false);
    Tap({540, 960});
    EXPECT_EQ(b.clicks, 2);
    // Hidden objects take nothing.
    front->gameObject()->SetActive(false);
    back->gameObject()->SetActive(false);
    // Both buttons are inactive now, so a tap where they overlapped must reach neither of them.
    Tap({540, 960});
    EXPECT_EQ(b.clicks, 2);
    EXPECT_EQ(UiSystem::Raycast({540, 960}), nullptr);
    // Glass and underGlass have the same rectangle, so only their order among the siblings decides
    // which object comes back.
    EXPECT_EQ(UiSystem::Raycast({540, 960 - 600}), scene().Find("underGlass"));
}

TEST_F(UiTest, ElementCenterFindsANamedButtonForInputScripts) {
    Button* button = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        Transform* root = MakeCanvas(s)->transform();
        Transform* panel = MakeRect(s, "panel", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->transform();
        // Bottom-centre, 400×160 units, 100 units up: centre at (270, (100 + 80) × 0.5) pixels.
        RectTransform* rt = MakeRect(s, "b_Start", panel, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 100}, {400, 160});
        rt->gameObject()->AddComponent<Image>();
        button = rt->gameObject()->AddComponent<Button>();
    });
    ClickCounter counter(button);
    // No Frame() is called before this, so the query has to bring the layout up to date itself. A
    // script can then ask for a button straight after loading a scene.
    auto centre = UiSystem::ElementCenter("b_Start");
    ASSERT_TRUE(centre.has_value());
    EXPECT_VEC2_NEAR(*centre, Vec2(270, 90));
    EXPECT_FALSE(UiSystem::ElementCenter("nothing").has_value());
    // The centre is in the same screen pixels that the input takes, so it can be tapped without
    // conversion.
    Tap(*centre);
    EXPECT_EQ(counter.clicks, 1);

    scene().Find("panel")->SetActive(false);
    // Switching off the parent hides the button from the search at once, with no frame between.
    EXPECT_FALSE(UiSystem::ElementCenter("b_Start").has_value());
}

// ---- Slider, toggle, scroll bar ---------------------------------------------------------------------

TEST_F(UiTest, SliderClampsItsValueAndReportsOnlyChanges) {
    Slider* slider = nullptr;
    LoadScene([&](Scene& s) { slider = MakeWidget<Slider>(s, "slider", MakeCanvas(s)->transform(), {0, 0}, {500, 40}); });
    std::vector<float> seen;
    slider->onValueChanged().Subscribe([&](const float& v) { seen.push_back(v); }).AddTo(slider);
    // The value of 0 lies inside the new range, so this reports nothing; the first event comes
    // from the minimum below.
    slider->SetMaxValue(20.0f);
    slider->SetMinValue(2.0f); // pulls the value (0) up into the range: a change
    slider->SetValue(8.0f);
    slider->SetValue(8.0f);    // the same: no event
    slider->SetValue(50.0f);   // clamped to 20
    slider->SetValue(-3.0f);   // clamped to 2
    // Moves the value from 2 to 12.5 silently, so the list of events has no 12.5 in it.
    slider->SetValueWithoutNotify(12.5f);
    slider->SetWholeNumbers(true); // 12.5 rounds: a change
    // The half rounds up to 13. The repeated 8 and the silent 12.5 are missing, and the clamped
    // values are reported as they were stored, not as they were asked for.
    EXPECT_EQ(seen, (std::vector<float>{2.0f, 8.0f, 20.0f, 2.0f, 13.0f}));
    EXPECT_FLOAT_EQ(slider->value(), 13.0f);
    // The position within the range: (13 - 2) / (20 - 2) = 11 / 18.
    EXPECT_NEAR(slider->normalizedValue(), 11.0f / 18.0f, 1e-6f);
}

TEST_F(UiTest, SliderFollowsThePointerAndMovesItsFillAndHandle) {
    Slider*        slider = nullptr;
    RectTransform *fill = nullptr, *handle = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        // 600 units wide across the centre: from x = 120 to 420 pixels.
        slider = MakeWidget<Slider>(s, "slider", MakeCanvas(s)->transform(), {0, 0}, {600, 60});
        // The fill has no width of its own: both x anchors start at 0, and the slider widens it by
        // moving the right one.
        fill   = MakeRect(s, "fill", slider->transform(), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
        fill->gameObject()->AddComponent<Image>();
        Transform* area = MakeRect(s, "area", slider->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->transform();
        // The handle keeps a fixed width of 40 and is centred on its anchor, which the slider
        // moves along the area. The area is as wide as the slider, so fill edge and handle centre
        // agree.
        handle          = MakeRect(s, "handle", area, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {40, 0});
        handle->gameObject()->AddComponent<Image>();
        slider->fillRect   = fill;
        slider->handleRect = handle;
        slider->SetMinValue(0.0f);
        slider->SetMaxValue(10.0f);
    });
    std::vector<float> seen;
    slider->onValueChanged().Subscribe([&](const float& v) { seen.push_back(v); }).AddTo(slider);
    Frame();
    // 195 lies 75 pixels into the 300-pixel track, so the value is 0.25 x 10 = 2.5. The press
    // alone sets it, before any drag.
    Press({195, 480}); // a quarter along
    EXPECT_NEAR(slider->value(), 2.5f, 1e-4f);
    Move({345, 480});  // three quarters
    EXPECT_NEAR(slider->value(), 7.5f, 1e-4f);
    // The pointer is far outside the slider, which still follows it because the press began there.
    Move({900, 480});  // beyond the end: the top of the range
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    Release({900, 480});
    Move({120, 480});  // no longer held: nothing moves
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    // One event for each of 2.5, 7.5 and 10. Neither the release nor the move after it adds one.
    ASSERT_EQ(seen.size(), 3u);
    slider->SetValue(4.0f);
    Frame();
    // A value of 4 in 0 to 10 puts the fill's right anchor at 0.4, which is 120 of the 300 pixels
    // and so x = 240.
    EXPECT_VEC2_NEAR(fill->anchorMax(), Vec2(0.4f, 1.0f));
    EXPECT_NEAR(fill->worldRect().max.x, 120 + 0.4f * 300, 1e-2f);
    EXPECT_NEAR(handle->worldPivot().x, 120 + 0.4f * 300, 1e-2f);

    slider->SetInteractable(false);
    Press({195, 480});
    // A slider that still reacted would have jumped to 2.5.
    EXPECT_FLOAT_EQ(slider->value(), 4.0f);
}

TEST_F(UiTest, ToggleFlipsOnClickAndReportsItsState) {
    Toggle* toggle = nullptr;
    Image*  check  = nullptr;
    LoadScene([&](Scene& s) {
        toggle        = MakeWidget<Toggle>(s, "toggle", MakeCanvas(s)->transform(), {0, 0}, {100, 100});
        check         = MakeBox(s, "check", toggle->transform(), {0, 0}, {60, 60});
        // The toggle shows its state by enabling and disabling this image; the object itself stays
        // active.
        toggle->graphic = check;
    });
    std::vector<bool> seen;
    toggle->onValueChanged().Subscribe([&](const bool& v) { seen.push_back(v); }).AddTo(toggle);
    Frame();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(check->enabled());
    // The check mark is drawn on top and takes the hit, but it has no handler of its own, so the
    // click goes to the toggle above it.
    Tap({540, 960}); // on the check mark: it belongs to the toggle
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(check->enabled());
    // The toggle reaches 50 pixels from the centre and the mark 30, so a point 45 away is on the
    // toggle's own image beside the mark.
    Tap({540 + 45, 960});
    toggle->SetIsOn(true); // already on: no event
    toggle->SetIsOnWithoutNotify(false);
    // Only the two taps are reported: off, then on. The repeated true changes nothing and the last
    // change is silent.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    toggle->SetInteractable(false);
    Tap({540, 960});
    EXPECT_FALSE(toggle->isOn());
}

// A list of 1000 units in a 400-unit viewport with a vertical scroll bar, at scale 1.
struct UiScrollTest : UiTest {
    // Set by Build() and null until then, so a test has to call Build() first.
    ScrollRect*    scroll  = nullptr;
    Scrollbar*     bar     = nullptr;
    RectTransform *content = nullptr, *view = nullptr, *handle = nullptr;
    Button*        row     = nullptr;

    void Build() {
        LoadScene([&](Scene& s) {
            Transform* root = MakeCanvas(s)->transform();
            view            = MakeRect(s, "view", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400});
            view->gameObject()->AddComponent<Image>();
            view->gameObject()->AddComponent<RectMask2D>();
            // Hangs from the view's top edge at its full width, with the pivot on the top edge. At
            // position 0 its top meets the view's, and 1000 - 400 = 600 units are hidden below.
            content = MakeRect(s, "content", view->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1000});
            // The first row, along the top of the content.
            RectTransform* first = MakeRect(s, "row", content->transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {600, 80});
            first->gameObject()->AddComponent<Image>();
            row = first->gameObject()->AddComponent<Button>();
            Transform* track = MakeRect(s, "track", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {340, 0}, {40, 400})
                                   ->transform();
            track->gameObject()->AddComponent<Image>();
            bar    = track->gameObject()->AddComponent<Scrollbar>();
            // Fills the track to begin with. The bar then sets its size and place from the visible
            // share and the value.
            handle = MakeRect(s, "handle", track, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            handle->gameObject()->AddComponent<Image>();
            bar->handleRect = handle;
            // The scroll area shares the object of the view's image and mask, so it is the view's
            // rectangle that the content is measured against.
            scroll          = view->gameObject()->AddComponent<ScrollRect>();
            scroll->content = content;
            scroll->verticalScrollbar = bar;
        });
    }
    // Content top and bottom in screen pixels.
    float Top() const { return content->worldRect().max.y; }
    float Bottom() const { return content->worldRect().min.y; }
};

TEST_F(UiScrollTest, TheScrollBarMovesTheContent) {
    Build();
    const float viewTop = 960 + 200, viewBottom = 960 - 200;
    struct Case {
        float value, top;
    };
    // A value of 1 is the top of the list and 0 the bottom. At 0 the content's bottom edge lies on
    // the view's, so its top is at 760 + 1000 = 1760; at 0.5 half of the 600 hidden units have
    // gone by. Values outside 0 to 1 act like the nearer end.
    for (Case c : {Case{1.0f, viewTop}, Case{0.0f, viewBottom + 1000}, Case{0.5f, viewTop + 300}, Case{1.5f, viewTop},
                   Case{-1.0f, viewBottom + 1000}}) {
        SCOPED_TRACE(c.value);
        bar->SetValue(c.value);
        Frame();
        EXPECT_NEAR(Top(), c.top, 1e-2f);
    }
    // The handle's share is what is visible of the content, 400 / 1000. On the 400-pixel track
    // that makes it 160 high.
    EXPECT_NEAR(bar->size(), 0.4f, 1e-5f);
    // At 0 the handle sits at the bottom of the track and fills 40% of it.
    EXPECT_NEAR(handle->worldRect().min.y, viewBottom, 1e-2f);
    EXPECT_NEAR(handle->worldRect().max.y, viewBottom + 160, 1e-2f);
    // The row far below is clipped out of sight and out of reach.
    bar->SetValue(1.0f);
    Frame();
    // The row is 80 high, so 40 below the view's top edge is its middle.
    EXPECT_EQ(UiSystem::Raycast({540, viewTop - 40}), row->gameObject());
    bar->SetValue(0.0f);
    Frame();
    // The content's top is now at 1760, so the row's middle at 1720 lies well above the view's
    // edge at 1160.
    EXPECT_GT(Top() - 40, viewTop);
    EXPECT_EQ(UiSystem::Raycast({540, Top() - 40}), nullptr); // the row is there, but outside the view
}

TEST_F(UiScrollTest, DraggingTheContentOrTheHandleScrollsAndADragIsNoClick) {
    Build();
    ClickCounter rowClicks(row);
    bar->SetValue(1.0f);
    Frame();
    // Drag the list up by 120 pixels from the row: 120 of the 600 hidden units.
    Press({540, 1120});
    // The drag comes in two moves of 60, and the whole 120 has to count, including the part
    // covered before it was recognised as a drag: 1 - 120 / 600 = 0.8.
    Move({540, 1180});
    Move({540, 1240});
    Release({540, 1240});
    EXPECT_NEAR(bar->value(), 0.8f, 1e-4f);
    EXPECT_NEAR(Top(), 1160 + 120, 1e-2f);
    // The press and the release both lie on the row, which moves with the pointer. Only the drag
    // in between keeps this from being a click.
    EXPECT_EQ(rowClicks.clicks, 0);
    // A small wobble stays a tap.
    bar->SetValue(1.0f);
    Frame();
    Press({540, Top() - 40});
    // A move of 4 across and 3 up is 5 pixels long, short enough not to count as a drag.
    Move({544, Top() - 37});
    Release({544, Top() - 37});
    EXPECT_EQ(rowClicks.clicks, 1);

    // Grab the handle and pull it down to the bottom of the track.
    bar->SetValue(1.0f);
    Frame();
    // At value 1 the handle covers the top 160 pixels of the track. The grip is 10 below its upper
    // edge and so well away from its centre, which would show a jump on the press below.
    const float grip = handle->worldRect().max.y - 10;
    Press({880, grip});
    EXPECT_NEAR(bar->value(), 1.0f, 1e-4f); // grabbing does not jump
    Move({880, grip - 120});
    EXPECT_NEAR(bar->value(), 0.5f, 1e-4f); // 120 of the 240 pixels the handle can travel
    // Far below the track, so the value has to stop at 0 instead of going negative.
    Move({880, 0});
    Release({880, 0});
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);
    // Back at the bottom of the list, the content's lower edge rests on the view's, at 960 - 200 =
    // 760.
    EXPECT_NEAR(Bottom(), 760, 1e-2f);
}

// ---- World-space labels ---------------------------------------------------------------------------

TEST_F(UiTest, AWorldLabelIsProjectedThroughTheCameraAndScaledByDistance) {
    Camera*      cam    = nullptr;
    Canvas*      world  = nullptr;
    SceneObject* wall   = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        SceneObject* camObj = s.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->transform()->SetPosition({0, 3, -10});
        cam  = camObj->AddComponent<Camera>();
        wall = s.CreateObject("wall");
        wall->transform()->SetPosition({2, 0, 5});
        // The canvas is a child of the wall and 2 units above its origin, at world (2, 2, 5).
        // Moving the wall later carries the label with it.
        SceneObject* canvasObj = s.CreateObject("canvas", wall->transform());
        canvasObj->transform()->SetLocalPosition({0, 2, 0});
        canvasObj->transform()->SetLocalScale(Vec3(0.01f));
        world             = canvasObj->AddComponent<Canvas>();
        world->renderMode = RenderMode::WorldSpace;
        canvasObj->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
        // Stretched over the whole canvas, so the text's rectangle is 200 x 100 units, or 2 x 1 in
        // the world at scale 0.01.
        Text* hp = MakeRect(s, "hp", canvasObj->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})
                       ->gameObject()
                       ->AddComponent<Text>();
        hp->SetText("12");
        hp->SetFontSize(50);
        MakeBox(s, "hud", MakeCanvas(s)->transform(), {0, 0}, {10, 10});
    });
    world->worldCamera = cam;
    Frame();
    // Pixels that one world unit covers at a given depth. The screen's 960 pixels of height show 2
    // x depth x tan(half the field of view) world units, so the size falls in proportion to the
    // depth.
    auto pixelsPerUnit = [&](float depth) { return 960.0f / (2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f)); };

    const auto& cmds = UiSystem::drawList().cmds;
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].kind, UiDrawCmd::Kind::Text); // world labels first, the screen-space HUD over them
    // The z of the projected point is its depth in front of the camera, which the size checks
    // below use: 15 here, from z = -10 to z = 5.
    Vec3 p = cam->WorldToScreenPoint({2, 2, 5});
    EXPECT_VEC2_NEAR((cmds[0].min + cmds[0].max) * 0.5f, Vec2(p));
    EXPECT_NEAR(cmds[0].max.x - cmds[0].min.x, 2.0f * pixelsPerUnit(p.z), 1e-2f); // 200 units × 0.01 = 2 world units
    // Text shrinks like the rectangle: 50 units x 0.01 is half a world unit.
    EXPECT_NEAR(cmds[0].fontSize, 0.5f * pixelsPerUnit(p.z), 1e-3f);
    // Kept as a number, because the next frame makes a new list and the old commands can no longer
    // be read.
    const float nearWidth = cmds[0].max.x - cmds[0].min.x;
    EXPECT_VEC2_NEAR(*UiSystem::ElementCenter("hp"), Vec2(p));

    // Twice as far: half as big, and still where the camera sees the point.
    wall->transform()->SetPosition({2, 0, 20});
    Frame();
    p = cam->WorldToScreenPoint({2, 2, 20});
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 2u);
    const UiDrawCmd& far = UiSystem::drawList().cmds[0];
    EXPECT_VEC2_NEAR((far.min + far.max) * 0.5f, Vec2(p));
    // The depth goes from 15 to 30, so the width halves.
    EXPECT_NEAR((far.max.x - far.min.x) / nearWidth, 0.5f, 1e-3f);

    // Behind the camera: not drawn, not found.
    wall->transform()->SetPosition({2, 0, -20});
    Frame();
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 1u);
    // What remains is the HUD's image: dropping the label does not affect the screen-space canvas.
    EXPECT_EQ(UiSystem::drawList().cmds[0].kind, UiDrawCmd::Kind::Sprite);
    EXPECT_FALSE(UiSystem::ElementCenter("hp").has_value());
}

} // namespace
} // namespace rr::test
