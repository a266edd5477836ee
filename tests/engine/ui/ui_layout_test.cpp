// The interface toolkit: layout in screen pixels, and world-space labels seen through the camera.
#include "tests/engine/ui/ui_test_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace rr::test {
namespace {

// ---- Layout -------------------------------------------------------------------------------------------

TEST_F(UiTest, ScaleFactorMatchesWidthByDefaultAndBlendsInLogSpace) {
    const Vec2 ref = Canvas::kReferenceResolution;
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({1080, 1920}, ref, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({540, 960}, ref, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({1080, 2340}, ref, 0.0f), 1.0f); // a taller phone: same width
    EXPECT_FLOAT_EQ(Canvas::ScaleFactorFor({1080, 2340}, ref, 1.0f), 2340.0f / 1920.0f);
    EXPECT_NEAR(Canvas::ScaleFactorFor({2160, 960}, ref, 0.5f), 1.0f, 1e-5f); // double width, half height
    EXPECT_GT(Canvas::ScaleFactorFor({0, 0}, ref, 0.0f), 0.0f);               // a minimised window stays finite
}

// Expand: the whole reference rectangle fits the safe area, whichever side is short.
TEST_F(UiTest, ExpandScaleFitsTheWholeReferenceIntoTheSafeArea) {
    const Vec2 ref = Canvas::kReferenceResolution;
    struct Case {
        Vec2  safe;
        float scale;
    };
    for (Case c : {Case{{1080, 1920}, 1.0f}, Case{{1080, 2520}, 1.0f}, Case{{1536, 2048}, 2048.0f / 1920.0f},
                   Case{{1920, 1080}, 1080.0f / 1920.0f}, Case{{540, 960}, 0.5f}, Case{{1080, 1728}, 0.9f}}) {
        SCOPED_TRACE(std::to_string(c.safe.x) + "x" + std::to_string(c.safe.y));
        EXPECT_FLOAT_EQ(Canvas::ExpandFactorFor(c.safe, ref), c.scale);
    }
    EXPECT_GT(Canvas::ExpandFactorFor({0, 0}, ref), 0.0f);
}

// The safe area of a screen: the insets as given, and scaled down to leave half the screen when
// a small window cannot hold them.
TEST_F(UiTest, SafeAreaIsTheScreenLessItsInsetsAndKeepsHalfOfASmallWindow) {
    struct Case {
        int          w, h;
        ScreenInsets in;
        ScreenArea   area;
    };
    const Case cases[] = {
        {1080, 1920, {}, {{0, 0}, {1080, 1920}}},
        {1080, 2340, {141, 102, 0, 0}, {{0, 102}, {1080, 2199}}},
        {2340, 1080, {0, 63, 141, 141}, {{141, 63}, {2199, 1080}}},
        {200, 400, {300, 100, 0, 0}, {{0, 50}, {200, 250}}}, // 400 of insets on 400: half is left, 3 to 1
        {100, 100, {-5, 0, 0, 0}, {{0, 0}, {100, 100}}},     // a negative inset is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " top " + std::to_string(c.in.top));
        Input::SetScreenSize(c.w, c.h);
        Input::SetSafeAreaInsets(c.in);
        EXPECT_VEC2_NEAR(Screen::safeArea().min, c.area.min);
        EXPECT_VEC2_NEAR(Screen::safeArea().max, c.area.max);
    }
    Input::SetSafeAreaInsets({});
}

// A panel kept to the safe area and a backdrop under it that covers the whole screen, through
// insets set and changed and a window resized: each pass fits them to the screen of the moment,
// and the Expand scale keeps the whole 1080 x 1920 layout inside.
TEST_F(UiTest, SafeAreaPanelsFollowTheInsetsAndTheScreenSizeEveryPass) {
    Canvas*        canvas = nullptr;
    RectTransform *panel = nullptr, *backdrop = nullptr, *button = nullptr;
    LoadScene([&](Scene& s) {
        canvas                  = MakeCanvas(s);
        canvas->screenMatchMode = ScreenMatchMode::Expand;
        panel                   = MakeRect(s, "panel", canvas->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
        panel->gameObject()->AddComponent<SafeArea>();
        backdrop = MakeRect(s, "backdrop", panel->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
        backdrop->gameObject()->AddComponent<SafeArea>()->fit = SafeArea::Fit::WholeScreen;
        // Made for 1080 x 1920: along the bottom edge, 60 up.
        button = MakeRect(s, "button", panel->transform(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 60}, {720, 230});
    });
    struct Case {
        int          w, h;
        ScreenInsets in;
        float        scale;
    };
    const Case cases[] = {
        {1080, 1920, {}, 1.0f},
        {1080, 2340, {141, 102, 0, 0}, 1.0f},
        {1080, 1920, {96, 96, 0, 0}, 0.9f},      // the insets take a tenth of the height
        {1920, 1080, {0, 0, 100, 100}, 0.5625f}, // resized to landscape with side insets
        {540, 960, {}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " top " + std::to_string(c.in.top));
        Input::SetScreenSize(c.w, c.h);
        Input::SetSafeAreaInsets(c.in);
        Frame();
        const ScreenArea safe = Screen::safeArea();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
        EXPECT_VEC2_NEAR(panel->worldRect().min, safe.min);
        EXPECT_VEC2_NEAR(panel->worldRect().max, safe.max);
        EXPECT_VEC2_NEAR(backdrop->worldRect().min, Vec2(0.0f));
        EXPECT_VEC2_NEAR(backdrop->worldRect().max, Vec2(static_cast<float>(c.w), static_cast<float>(c.h)));
        EXPECT_VEC2_NEAR(button->worldRect().min,
                         Vec2((safe.min.x + safe.max.x) * 0.5f - 360.0f * c.scale, safe.min.y + 60.0f * c.scale));
        EXPECT_GE(panel->rect().width(), 1080.0f - kEps);
        EXPECT_GE(panel->rect().height(), 1920.0f - kEps);
    }
    Input::SetSafeAreaInsets({});
}

// One layout, seen at several window sizes: where each element's pivot and rectangle land in
// screen pixels (origin bottom-left).
TEST_F(UiTest, AnchorsAndPivotsPlaceElementsInScreenPixelsAtEveryWindowSize) {
    RectTransform *topLeft = nullptr, *centre = nullptr, *stretch = nullptr, *bottomRight = nullptr, *child = nullptr;
    Canvas*        canvas = nullptr;
    LoadScene([&](Scene& s) {
        canvas          = MakeCanvas(s);
        Transform* root = canvas->transform();
        // 200×100, its top-left corner 20 units in from the left and 30 down from the top.
        topLeft = MakeRect(s, "topLeft", root, {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100});
        centre  = MakeRect(s, "centre", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -50}, {300, 300});
        // The full canvas less 40 units each side, 100 units tall, along the bottom.
        stretch     = MakeRect(s, "stretch", root, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-80, 100});
        bottomRight = MakeRect(s, "bottomRight", root, {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {50, 50});
        // Centred on the stretched bar's right end.
        child = MakeRect(s, "child", stretch->transform(), {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 20});
    });
    struct Case {
        int w, h;
    };
    for (Case c : {Case{1080, 1920}, Case{540, 960}, Case{1080, 2340}, Case{720, 1600}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Input::SetScreenSize(c.w, c.h);
        Frame();
        const float W = static_cast<float>(c.w), H = static_cast<float>(c.h), s = W / 1080.0f;
        EXPECT_NEAR(canvas->scaleFactor(), s, 1e-5f);
        EXPECT_NEAR(canvas->rect().height(), H / s, 1e-2f);

        EXPECT_VEC2_NEAR(topLeft->worldPivot(), Vec2(20 * s, H - 30 * s));
        EXPECT_VEC2_NEAR(topLeft->worldRect().min, Vec2(20 * s, H - 130 * s));
        EXPECT_VEC2_NEAR(topLeft->worldRect().max, Vec2(220 * s, H - 30 * s));
        // The Transform reads the same screen pixels.
        EXPECT_VEC2_NEAR(Vec2(topLeft->transform()->position()), topLeft->worldPivot());

        EXPECT_VEC2_NEAR(Vec2(centre->transform()->position()), Vec2(W / 2 + 100 * s, H / 2 - 50 * s));
        EXPECT_VEC2_NEAR(centre->worldRect().size(), Vec2(300 * s, 300 * s));

        EXPECT_VEC2_NEAR(stretch->worldRect().min, Vec2(40 * s, 0));
        EXPECT_VEC2_NEAR(stretch->worldRect().max, Vec2(W - 40 * s, 100 * s));
        EXPECT_NEAR(stretch->rect().width(), 1000.0f, 1e-2f); // in canvas units whatever the window

        EXPECT_VEC2_NEAR(bottomRight->worldRect().max, Vec2(W - 10 * s, 60 * s));
        EXPECT_VEC2_NEAR(child->worldPivot(), Vec2(W - 40 * s, 50 * s));
        // The anchored position is kept through every resize.
        EXPECT_VEC2_NEAR(topLeft->anchoredPosition(), Vec2(20, -30));
    }
}

TEST_F(UiTest, AnElementMovedThroughItsTransformStaysWhereItWasPut) {
    RectTransform* coin = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        Canvas* canvas = MakeCanvas(s);
        coin = MakeRect(s, "coin", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
    });
    Frame();
    // A coin flying across the screen writes its pixel position each frame.
    coin->transform()->SetPosition(Vec3(100.0f, 200.0f, 7.0f));
    Frame();
    EXPECT_VEC2_NEAR(Vec2(coin->transform()->position()), Vec2(100, 200));
    EXPECT_NEAR(coin->transform()->position().z, 7.0f, kEps);
    // Seen as layout values: (100 - 270, 200 - 480) pixels at scale 0.5.
    EXPECT_VEC2_NEAR(coin->anchoredPosition(), Vec2(-340, -560));
    EXPECT_VEC2_NEAR(coin->worldRect().center(), Vec2(100, 200));
}

TEST_F(UiTest, ResizingAParentMovesItsChildrenBeforeAnyFrame) {
    RectTransform* corner = nullptr;
    LoadScene([&](Scene& s) {
        RectTransform* panel = MakeRect(s, "panel", MakeCanvas(s)->transform(), {0.5f, 0.5f}, {0.5f, 0.5f},
                                        {0.5f, 0.5f}, {0, 0}, {200, 200});
        corner               = MakeRect(s, "corner", panel->transform(), {1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10});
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
    EXPECT_FALSE(img->SetNativeSize());
    EXPECT_VEC2_NEAR(img->rectTransform()->rect().size(), *SpriteNativeSize(Sprites::kCoin));
    RegisterSprite("badge", {40, 24});
    img->SetSprite("badge");
    EXPECT_TRUE(img->SetNativeSize());
    EXPECT_VEC2_NEAR(img->rectTransform()->sizeDelta(), Vec2(40, 24));
}

TEST_F(UiTest, FillAmountIsClampedToZeroToOne) {
    Image* img = nullptr;
    LoadScene([&](Scene& s) { img = MakeBox(s, "bar", MakeCanvas(s)->transform(), {0, 0}, {400, 40}); });
    img->SetFillMethod(FillMethod::Horizontal);
    struct Case {
        float in, out;
    };
    for (Case c :
         {Case{-0.5f, 0.0f}, Case{0.0f, 0.0f}, Case{0.3f, 0.3f}, Case{1.0f, 1.0f}, Case{1.7f, 1.0f},
          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
        img->SetFillAmount(c.in);
        EXPECT_FLOAT_EQ(img->fillAmount(), c.out) << c.in;
    }
    img->SetFillAmount(0.25f);
    Frame();
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 1u);
    EXPECT_EQ(UiSystem::drawList().cmds[0].fill, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(UiSystem::drawList().cmds[0].fillAmount, 0.25f);
}

// ---- World-space labels ---------------------------------------------------------------------------

TEST_F(UiTest, AWorldLabelIsProjectedThroughTheCameraAndScaledByDistance) {
    Camera*      cam   = nullptr;
    Canvas*      world = nullptr;
    SceneObject* wall  = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        SceneObject* camObj = s.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->transform()->SetPosition({0, 3, -10});
        cam  = camObj->AddComponent<Camera>();
        wall = s.CreateObject("wall");
        wall->transform()->SetPosition({2, 0, 5});
        SceneObject* canvasObj = s.CreateObject("canvas", wall->transform());
        canvasObj->transform()->SetLocalPosition({0, 2, 0});
        canvasObj->transform()->SetLocalScale(Vec3(0.01f));
        world             = canvasObj->AddComponent<Canvas>();
        world->renderMode = RenderMode::WorldSpace;
        canvasObj->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
        Text* hp = MakeRect(s, "hp", canvasObj->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})
                       ->gameObject()
                       ->AddComponent<Text>();
        hp->SetText("12");
        hp->SetFontSize(50);
        MakeBox(s, "hud", MakeCanvas(s)->transform(), {0, 0}, {10, 10});
    });
    world->worldCamera = cam;
    Frame();
    auto pixelsPerUnit = [&](float depth) {
        return 960.0f / (2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f));
    };

    const auto& cmds = UiSystem::drawList().cmds;
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].kind, UiDrawCmd::Kind::Text); // world labels first, the screen-space HUD over them
    Vec3 p = cam->WorldToScreenPoint({2, 2, 5});
    EXPECT_VEC2_NEAR((cmds[0].min + cmds[0].max) * 0.5f, Vec2(p));
    EXPECT_NEAR(cmds[0].max.x - cmds[0].min.x, 2.0f * pixelsPerUnit(p.z), 1e-2f); // 200 units × 0.01 = 2 world units
    EXPECT_NEAR(cmds[0].fontSize, 0.5f * pixelsPerUnit(p.z), 1e-3f);
    const float nearWidth = cmds[0].max.x - cmds[0].min.x;
    EXPECT_VEC2_NEAR(*UiSystem::ElementCenter("hp"), Vec2(p));

    // Twice as far: half as big, and still where the camera sees the point.
    wall->transform()->SetPosition({2, 0, 20});
    Frame();
    p = cam->WorldToScreenPoint({2, 2, 20});
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 2u);
    const UiDrawCmd& far = UiSystem::drawList().cmds[0];
    EXPECT_VEC2_NEAR((far.min + far.max) * 0.5f, Vec2(p));
    EXPECT_NEAR((far.max.x - far.min.x) / nearWidth, 0.5f, 1e-3f);

    // Behind the camera: not drawn, not found.
    wall->transform()->SetPosition({2, 0, -20});
    Frame();
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 1u);
    EXPECT_EQ(UiSystem::drawList().cmds[0].kind, UiDrawCmd::Kind::Sprite);
    EXPECT_FALSE(UiSystem::ElementCenter("hp").has_value());
}

// A world label faded out to nothing by the group on its canvas is left out of the pass (its elements
// have alpha 0: nothing to draw), unless something under it takes the pointer: it still blocks a
// tap. Faded in again, it is laid out and drawn where the camera sees it.
TEST_F(UiTest, AFadedOutWorldLabelIsLeftOutUnlessItCanBeHit) {
    CanvasGroup* group = nullptr;
    Image*       back  = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        SceneObject* camObj = s.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->transform()->SetPosition({0, 0, -10});
        camObj->AddComponent<Camera>();
        Canvas* label     = MakeCanvas(s, "label");
        label->renderMode = RenderMode::WorldSpace;
        label->transform()->SetPosition({0, 0, 5});
        label->transform()->SetLocalScale(Vec3(0.01f));
        label->gameObject()->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
        group             = label->gameObject()->AddComponent<CanvasGroup>();
        RectTransform* hp = MakeRect(s, "hp", label->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        back              = hp->gameObject()->AddComponent<Image>();
        back->SetRaycastTarget(false);
    });
    const Vec2 centre(270, 480);
    Frame();
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 1u);
    EXPECT_TRUE(UiSystem::ElementCenter("hp").has_value());

    group->alpha = 0.0f;
    Frame();
    EXPECT_TRUE(UiSystem::drawList().cmds.empty());
    EXPECT_FALSE(UiSystem::ElementCenter("hp").has_value());
    EXPECT_EQ(UiSystem::Raycast(centre), nullptr);

    back->SetRaycastTarget(true); // invisible, but it takes the pointer
    Frame();
    EXPECT_TRUE(UiSystem::drawList().cmds.empty());
    EXPECT_EQ(UiSystem::Raycast(centre), back->gameObject());

    back->SetRaycastTarget(false);
    group->alpha = 0.5f;
    Frame();
    ASSERT_EQ(UiSystem::drawList().cmds.size(), 1u);
    EXPECT_FLOAT_EQ(UiSystem::drawList().cmds[0].color.a, 0.5f);
    EXPECT_VEC2_NEAR(*UiSystem::ElementCenter("hp"), centre);
}

// Left out, a faded-out label costs a pass nothing until something that can bring it back changes:
// its group's alpha, its canvas's or group's switches, its object's active flag. Each step makes one
// change and checks two passes after it; labels that came and went in between (their canvases'
// places in the list moved) must not confuse what is left out.
TEST_F(UiTest, ALabelLeftOutComesBackWithEveryChangeThatShowsIt) {
    CanvasGroup *group = nullptr, *otherGroup = nullptr;
    Canvas *     label = nullptr, *other = nullptr;
    Scene*       scene     = nullptr;
    auto         makeLabel = [&](Scene& s, const char* name, float x, CanvasGroup*& g) {
        Canvas* c     = MakeCanvas(s, name);
        c->renderMode = RenderMode::WorldSpace;
        c->transform()->SetPosition({x, 0, 5});
        c->transform()->SetLocalScale(Vec3(0.01f));
        c->gameObject()->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
        g                 = c->gameObject()->AddComponent<CanvasGroup>();
        RectTransform* hp = MakeRect(s, (std::string(name) + "hp").c_str(), c->transform(), {0, 0}, {1, 1},
                                             {0.5f, 0.5f}, {0, 0}, {0, 0});
        hp->gameObject()->AddComponent<Image>()->SetRaycastTarget(false);
        return c;
    };
    LoadScene([&](Scene& s) {
        scene = &s;
        Input::SetScreenSize(540, 960);
        SceneObject* camObj = s.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->transform()->SetPosition({0, 0, -10});
        camObj->AddComponent<Camera>();
        MakeCanvas(s, "early"); // a canvas before the labels: it goes, and theirs move up the list
        label = makeLabel(s, "label", 0.0f, group);
        other = makeLabel(s, "other", 2.0f, otherGroup);
    });
    struct Step {
        const char*           what;
        std::function<void()> change;
        bool                  shown; // the label, after the change
    };
    const Step steps[] = {
        {"as made", [] {}, true},
        {"faded out", [&] { group->alpha = 0.0f; }, false},
        {"faded in", [&] { group->alpha = 0.5f; }, true},
        {"out, its canvas disabled", [&] { group->alpha = 0.0f, label->SetEnabled(false); }, false},
        {"faded in while disabled", [&] { group->alpha = 1.0f; }, false},
        {"its canvas enabled", [&] { label->SetEnabled(true); }, true},
        {"its object off", [&] { label->gameObject()->SetActive(false); }, false},
        {"and on", [&] { label->gameObject()->SetActive(true); }, true},
        {"out, then its group disabled", [&] { group->alpha = 0.0f, group->SetEnabled(false); }, true},
        {"its group enabled", [&] { group->SetEnabled(true); }, false},
        {"the other label out, a canvas before both destroyed",
         [&] {
             otherGroup->alpha = 0.0f;
             Destroy(scene->Find("early")->GetComponent<Canvas>());
         },
         false},
        {"the other faded in", [&] { otherGroup->alpha = 1.0f; }, false},
        {"and this one", [&] { group->alpha = 1.0f; }, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        for (int frame = 0; frame < 2; ++frame) {
            Frame();
            EXPECT_EQ(UiSystem::ElementCenter("labelhp").has_value(), st.shown) << "pass " << frame;
        }
    }
    EXPECT_TRUE(UiSystem::ElementCenter("otherhp").has_value());
}

// The drawing order of the root canvases: world labels farthest first (labels at the same depth in
// the order they were made), then the screen-space canvases by sorting order (ties: the order they
// were made) over them.
TEST_F(UiTest, RootCanvasesDrawFarthestLabelFirstThenScreenCanvasesBySortingOrderTiesInCreationOrder) {
    struct Root {
        const char* name;
        bool        world;
        float       zOrSorting; // a label's z ahead of the camera, or a screen canvas's sorting order
    };
    const Root                     roots[]  = {{"w0", true, 10}, {"s0", false, 1}, {"w1", true, 5}, {"w2", true, 10},
                                               {"s1", false, 0}, {"w3", true, 20}, {"w4", true, 5}, {"s2", false, 1}};
    const std::vector<std::string> expected = {"w3", "w0", "w2", "w1", "w4", "s1", "s0", "s2"};
    Camera*                        cam      = nullptr;
    std::vector<Canvas*>           labels;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        SceneObject* camObj = s.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->transform()->SetPosition({0, 0, -10});
        cam     = camObj->AddComponent<Camera>();
        float x = -2.0f;
        for (const Root& r : roots) {
            Canvas* c = MakeCanvas(s, r.name);
            if (r.world) {
                c->renderMode = RenderMode::WorldSpace;
                c->transform()->SetPosition({x += 0.5f, 0, r.zOrSorting});
                c->transform()->SetLocalScale(Vec3(0.01f));
                c->gameObject()->AddComponent<RectTransform>()->SetSizeDelta({100, 100});
                labels.push_back(c);
            } else {
                c->sortingOrder = static_cast<int>(r.zOrSorting);
            }
            MakeRect(s, "text", c->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})
                ->gameObject()
                ->AddComponent<Text>()
                ->SetText(r.name);
        }
    });
    for (Canvas* c : labels) c->worldCamera = cam;
    auto drawn = [] {
        std::vector<std::string> order;
        for (const UiDrawCmd& cmd : UiSystem::drawList().cmds) order.push_back(cmd.text);
        return order;
    };
    Frame();
    EXPECT_EQ(drawn(), expected);

    // Each pass starts from the last one's order: labels that move past each other, one that goes
    // and one that comes back are still drawn farthest first.
    auto z = [&](int label, float to) {
        Vec3 p = labels[static_cast<size_t>(label)]->transform()->position();
        labels[static_cast<size_t>(label)]->transform()->SetPosition({p.x, p.y, to});
    };
    z(3, 1.0f);  // w3: from the farthest to the nearest
    z(1, 30.0f); // w1: the farthest now
    Frame();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"w1", "w0", "w2", "w4", "w3", "s1", "s0", "s2"}));
    labels[0]->gameObject()->SetActive(false);
    z(4, 40.0f);
    Frame();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"w4", "w1", "w2", "w3", "s1", "s0", "s2"}));
    labels[0]->gameObject()->SetActive(true);
    Frame();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"w4", "w1", "w0", "w2", "w3", "s1", "s0", "s2"}));
}

} // namespace
} // namespace rr::test
