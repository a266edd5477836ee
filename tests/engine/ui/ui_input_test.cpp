// The interface toolkit: the pointer routed to buttons, sliders, toggles and scroll bars.
#include "tests/engine/ui/ui_test_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace rr::test {
namespace {

// ---- Clicks -------------------------------------------------------------------------------------------

// Each case sets the button up, presses at one point and releases at another.
TEST_F(UiTest, AClickIsAPressAndAReleaseInsideAnInteractableButton) {
    struct Case {
        const char* what;
        Vec2        down, up;
        bool        sameFrame;  // both between two frames
        void (*setup)(Button*); // nullptr: none
        int clicks;
    };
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
         [](Button* b) { b->transform()->parent()->gameObject()->AddComponent<CanvasGroup>()->interactable = false; },
         0},
        {"group lets the pointer through", in, in, false,
         [](Button* b) { b->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Button* button = nullptr;
        LoadScene([&](Scene& s) {
            Input::SetScreenSize(1080, 1920);
            Transform* root  = MakeCanvas(s)->transform();
            Transform* panel = MakeRect(s, "panel", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->transform();
            button           = MakeWidget<Button>(s, "button", panel, {0, 0}, {200, 200});
        });
        if (c.setup) c.setup(button);
        ClickCounter counter(button);
        Frame();
        if (c.sameFrame) {
            Input::FeedDown(c.down);
            Input::FeedUp(c.up);
            Frame();
        } else {
            Press(c.down);
            EXPECT_EQ(counter.clicks, 0); // nothing on the press
            Move(c.up);
            Release(c.up);
        }
        Frames(2);
        EXPECT_EQ(counter.clicks, c.clicks);
        SceneManager::UnloadActive();
        Input::Reset();
    }
}

TEST_F(UiTest, AClickIsDeliveredInTheFrameOfTheReleaseBeforeTheUpdates) {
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
    button->onClick()
        .Subscribe([&] {
            clickedAt        = Time::frameCount();
            watcher->clicked = true;
        })
        .AddTo(button);
    Press({540, 960});
    Release({540, 960});
    EXPECT_EQ(clickedAt, Time::frameCount());
    EXPECT_EQ(watcher->seenAt, clickedAt);
}

TEST_F(UiTest, TheTopmostElementTakesTheClick) {
    Button *back = nullptr, *front = nullptr, *parentButton = nullptr, *childButton = nullptr;
    LoadScene([&](Scene& s) {
        Transform* root = MakeCanvas(s)->transform();
        back            = MakeWidget<Button>(s, "back", root, {0, 0}, {300, 300});
        front           = MakeWidget<Button>(s, "front", root, {50, 0}, {300, 300}); // later sibling: drawn on top
        parentButton    = MakeWidget<Button>(s, "parent", root, {0, 600}, {300, 300});
        childButton     = MakeWidget<Button>(s, "child", parentButton->transform(), {0, 0}, {100, 100});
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
    Tap({540 + 120, 960 + 600}); // on the parent beside the child
    EXPECT_EQ(p.clicks, 1);

    // A button that does not react still stops the pointer: the one behind gets nothing.
    front->SetInteractable(false);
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
    Tap({540, 960});
    EXPECT_EQ(b.clicks, 2);
    EXPECT_EQ(UiSystem::Raycast({540, 960}), nullptr);
    EXPECT_EQ(UiSystem::Raycast({540, 960 - 600}), scene().Find("underGlass"));
}

TEST_F(UiTest, ElementCenterFindsANamedButtonForInputScripts) {
    Button* button = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        Transform* root  = MakeCanvas(s)->transform();
        Transform* panel = MakeRect(s, "panel", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->transform();
        // Bottom-centre, 400×160 units, 100 units up: centre at (270, (100 + 80) × 0.5) pixels.
        RectTransform* rt = MakeRect(s, "b_Start", panel, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 100}, {400, 160});
        rt->gameObject()->AddComponent<Image>();
        button = rt->gameObject()->AddComponent<Button>();
    });
    ClickCounter counter(button);
    auto         centre = UiSystem::ElementCenter("b_Start");
    ASSERT_TRUE(centre.has_value());
    EXPECT_VEC2_NEAR(*centre, Vec2(270, 90));
    EXPECT_FALSE(UiSystem::ElementCenter("nothing").has_value());
    Tap(*centre);
    EXPECT_EQ(counter.clicks, 1);

    scene().Find("panel")->SetActive(false);
    EXPECT_FALSE(UiSystem::ElementCenter("b_Start").has_value());
}

// ---- Slider, toggle, scroll bar ---------------------------------------------------------------------

TEST_F(UiTest, SliderClampsItsValueAndReportsOnlyChanges) {
    Slider* slider = nullptr;
    LoadScene([&](Scene& s) {
        slider = MakeWidget<Slider>(s, "slider", MakeCanvas(s)->transform(), {0, 0}, {500, 40});
    });
    std::vector<float> seen;
    slider->onValueChanged().Subscribe([&](const float& v) { seen.push_back(v); }).AddTo(slider);
    slider->SetMaxValue(20.0f);
    slider->SetMinValue(2.0f); // pulls the value (0) up into the range: a change
    slider->SetValue(8.0f);
    slider->SetValue(8.0f);  // the same: no event
    slider->SetValue(50.0f); // clamped to 20
    slider->SetValue(-3.0f); // clamped to 2
    slider->SetValueWithoutNotify(12.5f);
    slider->SetWholeNumbers(true); // 12.5 rounds: a change
    EXPECT_EQ(seen, (std::vector<float>{2.0f, 8.0f, 20.0f, 2.0f, 13.0f}));
    EXPECT_FLOAT_EQ(slider->value(), 13.0f);
    EXPECT_NEAR(slider->normalizedValue(), 11.0f / 18.0f, 1e-6f);
}

TEST_F(UiTest, SliderFollowsThePointerAndMovesItsFillAndHandle) {
    Slider*        slider = nullptr;
    RectTransform *fill = nullptr, *handle = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        // 600 units wide across the centre: from x = 120 to 420 pixels.
        slider = MakeWidget<Slider>(s, "slider", MakeCanvas(s)->transform(), {0, 0}, {600, 60});
        fill   = MakeRect(s, "fill", slider->transform(), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
        fill->gameObject()->AddComponent<Image>();
        Transform* area =
            MakeRect(s, "area", slider->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->transform();
        handle = MakeRect(s, "handle", area, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {40, 0});
        handle->gameObject()->AddComponent<Image>();
        slider->fillRect   = fill;
        slider->handleRect = handle;
        slider->SetMinValue(0.0f);
        slider->SetMaxValue(10.0f);
    });
    std::vector<float> seen;
    slider->onValueChanged().Subscribe([&](const float& v) { seen.push_back(v); }).AddTo(slider);
    Frame();
    Press({195, 480}); // a quarter along
    EXPECT_NEAR(slider->value(), 2.5f, 1e-4f);
    Move({345, 480}); // three quarters
    EXPECT_NEAR(slider->value(), 7.5f, 1e-4f);
    Move({900, 480}); // beyond the end: the top of the range
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    Release({900, 480});
    Move({120, 480}); // no longer held: nothing moves
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    ASSERT_EQ(seen.size(), 3u);
    slider->SetValue(4.0f);
    Frame();
    EXPECT_VEC2_NEAR(fill->anchorMax(), Vec2(0.4f, 1.0f));
    EXPECT_NEAR(fill->worldRect().max.x, 120 + 0.4f * 300, 1e-2f);
    EXPECT_NEAR(handle->worldPivot().x, 120 + 0.4f * 300, 1e-2f);

    slider->SetInteractable(false);
    Press({195, 480});
    EXPECT_FLOAT_EQ(slider->value(), 4.0f);
}

TEST_F(UiTest, ToggleFlipsOnClickAndReportsItsState) {
    Toggle* toggle = nullptr;
    Image*  check  = nullptr;
    LoadScene([&](Scene& s) {
        toggle          = MakeWidget<Toggle>(s, "toggle", MakeCanvas(s)->transform(), {0, 0}, {100, 100});
        check           = MakeBox(s, "check", toggle->transform(), {0, 0}, {60, 60});
        toggle->graphic = check;
    });
    std::vector<bool> seen;
    toggle->onValueChanged().Subscribe([&](const bool& v) { seen.push_back(v); }).AddTo(toggle);
    Frame();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(check->enabled());
    Tap({540, 960}); // on the check mark: it belongs to the toggle
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(check->enabled());
    Tap({540 + 45, 960});
    toggle->SetIsOn(true); // already on: no event
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    toggle->SetInteractable(false);
    Tap({540, 960});
    EXPECT_FALSE(toggle->isOn());
}

// A list of 1000 units in a 400-unit viewport with a vertical scroll bar, at scale 1.
struct UiScrollTest : UiTest {
    ScrollRect*    scroll  = nullptr;
    Scrollbar*     bar     = nullptr;
    RectTransform *content = nullptr, *view = nullptr, *handle = nullptr;
    Button*        row = nullptr;

    void Build() {
        LoadScene([&](Scene& s) {
            Transform* root = MakeCanvas(s)->transform();
            view            = MakeRect(s, "view", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400});
            view->gameObject()->AddComponent<Image>();
            view->gameObject()->AddComponent<RectMask2D>();
            content = MakeRect(s, "content", view->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1000});
            // The first row, along the top of the content.
            RectTransform* first =
                MakeRect(s, "row", content->transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {600, 80});
            first->gameObject()->AddComponent<Image>();
            row = first->gameObject()->AddComponent<Button>();
            Transform* track =
                MakeRect(s, "track", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {340, 0}, {40, 400})->transform();
            track->gameObject()->AddComponent<Image>();
            bar    = track->gameObject()->AddComponent<Scrollbar>();
            handle = MakeRect(s, "handle", track, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            handle->gameObject()->AddComponent<Image>();
            bar->handleRect           = handle;
            scroll                    = view->gameObject()->AddComponent<ScrollRect>();
            scroll->content           = content;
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
    for (Case c : {Case{1.0f, viewTop}, Case{0.0f, viewBottom + 1000}, Case{0.5f, viewTop + 300}, Case{1.5f, viewTop},
                   Case{-1.0f, viewBottom + 1000}}) {
        SCOPED_TRACE(c.value);
        bar->SetValue(c.value);
        Frame();
        EXPECT_NEAR(Top(), c.top, 1e-2f);
    }
    EXPECT_NEAR(bar->size(), 0.4f, 1e-5f);
    // At 0 the handle sits at the bottom of the track and fills 40% of it.
    EXPECT_NEAR(handle->worldRect().min.y, viewBottom, 1e-2f);
    EXPECT_NEAR(handle->worldRect().max.y, viewBottom + 160, 1e-2f);
    // The row far below is clipped out of sight and out of reach.
    bar->SetValue(1.0f);
    Frame();
    EXPECT_EQ(UiSystem::Raycast({540, viewTop - 40}), row->gameObject());
    bar->SetValue(0.0f);
    Frame();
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
    Move({540, 1180});
    Move({540, 1240});
    Release({540, 1240});
    EXPECT_NEAR(bar->value(), 0.8f, 1e-4f);
    EXPECT_NEAR(Top(), 1160 + 120, 1e-2f);
    EXPECT_EQ(rowClicks.clicks, 0);
    // A small wobble stays a tap.
    bar->SetValue(1.0f);
    Frame();
    Press({540, Top() - 40});
    Move({544, Top() - 37});
    Release({544, Top() - 37});
    EXPECT_EQ(rowClicks.clicks, 1);

    // Grab the handle and pull it down to the bottom of the track.
    bar->SetValue(1.0f);
    Frame();
    const float grip = handle->worldRect().max.y - 10;
    Press({880, grip});
    EXPECT_NEAR(bar->value(), 1.0f, 1e-4f); // grabbing does not jump
    Move({880, grip - 120});
    EXPECT_NEAR(bar->value(), 0.5f, 1e-4f); // 120 of the 240 pixels the handle can travel
    Move({880, 0});
    Release({880, 0});
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);
    EXPECT_NEAR(Bottom(), 760, 1e-2f);
}

} // namespace
} // namespace rr::test
