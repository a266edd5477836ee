#pragma once
// The interface toolkit tests' fixture: canvases, elements, boxes and widgets made in a line, and
// the pointer pressed, moved and released one frame at a time.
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

inline constexpr float kEps = 1e-3f;

#define EXPECT_VEC2_NEAR(a, b)                                                                                         \
    do {                                                                                                               \
        Vec2 va_ = (a), vb_ = (b);                                                                                     \
        EXPECT_NEAR(va_.x, vb_.x, kEps) << #a;                                                                         \
        EXPECT_NEAR(va_.y, vb_.y, kEps) << #a;                                                                         \
    } while (0)

struct UiTest : UiSceneTest {
    // A screen-space canvas at the root of the scene.
    static Canvas* MakeCanvas(Scene& s, const char* name = "Canvas") {
        return s.CreateObject(name)->AddComponent<Canvas>();
    }

    // An element under `parent` with its layout values.
    static RectTransform* MakeRect(Scene& s, const char* name, Transform* parent, Vec2 anchorMin, Vec2 anchorMax,
                                   Vec2 pivot, Vec2 pos, Vec2 size) {
        SceneObject*   o  = s.CreateObject(name, parent);
        RectTransform* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors(anchorMin, anchorMax);
        rt->SetPivot(pivot);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt;
    }
    // A centred box with an Image, `pos` from the parent's centre.
    static Image* MakeBox(Scene& s, const char* name, Transform* parent, Vec2 pos, Vec2 size) {
        return MakeRect(s, name, parent, Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), pos, size)
            ->gameObject()
            ->AddComponent<Image>();
    }
    template <class W> static W* MakeWidget(Scene& s, const char* name, Transform* parent, Vec2 pos, Vec2 size) {
        return MakeBox(s, name, parent, pos, size)->gameObject()->template AddComponent<W>();
    }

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
    void Tap(Vec2 p) {
        Press(p);
        Release(p);
    }
};

// Counts the clicks of a button for the test's life.
struct ClickCounter {
    int          clicks = 0;
    Subscription sub;
    explicit ClickCounter(Button* b) {
        sub = b->onClick().Subscribe([this] { ++clicks; });
    }
    ~ClickCounter() { sub.Dispose(); }
};

} // namespace rr::test
