// The interface toolkit: the draw list (order, what each command carries, what a frame's pass saw).
#include "tests/engine/ui/ui_test_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace rr::test {
namespace {

// ---- Draw list ----------------------------------------------------------------------------------------

TEST_F(UiTest, DrawListRunsParentsBeforeChildrenSiblingsByIndexAndCanvasesBySortingOrder) {
    Text* label = nullptr;
    LoadScene([&](Scene& s) {
        Input::SetScreenSize(540, 960);
        Canvas* top       = MakeCanvas(s, "Top");
        top->sortingOrder = 5;
        Canvas* bottom    = MakeCanvas(s, "Bottom");
        MakeBox(s, "overlay", top->transform(), {0, 0}, {10, 10})->SetSprite("star");
        Image* panel = MakeBox(s, "panel", bottom->transform(), {0, 0}, {200, 200});
        panel->SetSprite("panel");
        MakeBox(s, "a", panel->transform(), {0, 0}, {10, 10})->SetSprite("a");
        Image* b = MakeBox(s, "b", panel->transform(), {0, 0}, {10, 10});
        b->SetSprite("b");
        MakeBox(s, "b1", b->transform(), {0, 0}, {10, 10})->SetSprite("b1");
        Image* hidden = MakeBox(s, "hidden", panel->transform(), {0, 0}, {10, 10});
        hidden->SetSprite("hidden");
        hidden->gameObject()->SetActive(false);
        Image* off = MakeBox(s, "off", panel->transform(), {0, 0}, {10, 10});
        off->SetSprite("off");
        off->SetEnabled(false);
        label = MakeRect(s, "label", panel->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 50})
                    ->gameObject()
                    ->AddComponent<Text>();
        label->SetText("<color=#00c77b>Start game</color>");
        label->SetFontSize(60);
    });
    Frame();
    const auto&              cmds = UiSystem::drawList().cmds;
    std::vector<std::string> order;
    for (auto& c : cmds) order.push_back(c.kind == UiDrawCmd::Kind::Text ? "text" : c.sprite);
    EXPECT_EQ(order, (std::vector<std::string>{"panel", "a", "b", "b1", "text", "star"}));
    const UiDrawCmd& text = cmds[4];
    EXPECT_EQ(text.text, "<color=#00c77b>Start game</color>"); // tags pass through untouched
    EXPECT_FLOAT_EQ(text.fontSize, 30.0f);                     // 60 canvas units at scale 0.5
    EXPECT_VEC2_NEAR(text.min, Vec2(270 - 50, 480 - 12.5f));
    EXPECT_VEC2_NEAR(text.max, Vec2(270 + 50, 480 + 12.5f));
}

TEST_F(UiTest, DrawCommandsCarryRotationPivotGroupAlphaTintAndClip) {
    Button* button = nullptr;
    LoadScene([&](Scene& s) {
        Transform*     root = MakeCanvas(s)->transform();
        RectTransform* r    = MakeRect(s, "rotated", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {100, 20});
        r->SetLocalRotationZ(90.0f);
        r->gameObject()->AddComponent<Image>();

        Image* group                                            = MakeBox(s, "group", root, {0, 400}, {100, 100});
        group->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
        MakeBox(s, "faded", group->transform(), {0, 0}, {10, 10})->SetColor({1, 0, 0, 0.8f});

        button = MakeWidget<Button>(s, "button", root, {0, -400}, {100, 100});
        button->SetInteractable(false);

        Image* view = MakeBox(s, "view", root, {0, 700}, {200, 100});
        view->gameObject()->AddComponent<RectMask2D>();
        MakeBox(s, "row", view->transform(), {0, 60}, {200, 80});
    });
    Frame();
    const auto& cmds = UiSystem::drawList().cmds;
    ASSERT_EQ(cmds.size(), 6u);
    // Rotation is counter-clockwise around the pivot, which stays put on screen.
    EXPECT_NEAR(cmds[0].rotation, 90.0f, 1e-3f);
    EXPECT_VEC2_NEAR(cmds[0].pivot, Vec2(0, 0.5f));
    EXPECT_VEC2_NEAR(cmds[0].min, Vec2(540, 950));
    EXPECT_VEC2_NEAR(cmds[0].max, Vec2(640, 970));
    EXPECT_NEAR(cmds[2].color.a, 0.4f, 1e-5f); // 0.8 × the group's 0.5
    EXPECT_NEAR(cmds[2].color.r, 1.0f, 1e-5f);
    EXPECT_EQ(cmds[3].color, button->disabledColor); // a disabled button is tinted
    EXPECT_FALSE(cmds[4].clip);
    ASSERT_TRUE(cmds[5].clip);
    EXPECT_VEC2_NEAR(cmds[5].clipMin, Vec2(440, 960 + 650));
    EXPECT_VEC2_NEAR(cmds[5].clipMax, Vec2(640, 960 + 750));
}

// The list of a frame is made from that frame's Render pass whenever it is first asked for. What
// changes after the pass (a graphic set, a hit test laying out again, a graphic or the whole scene
// going at the end of the frame) shows in the next frame's list and not in this one.
TEST_F(UiTest, TheDrawListIsWhatTheFramesPassSawWhateverChangesAfterIt) {
    auto describe = [] {
        std::string out;
        for (const UiDrawCmd& c : UiSystem::drawList().cmds)
            out += (c.kind == UiDrawCmd::Kind::Text ? "text " + c.text : "sprite " + c.sprite) + " a" +
                   std::to_string(c.color.a) + " x" + std::to_string(c.min.x) + " f" + std::to_string(c.fillAmount) +
                   "; ";
        return out;
    };
    Image* box   = nullptr;
    Text*  label = nullptr;
    int    loads = 0;
    struct Case {
        const char*           what;
        std::function<void()> inFrame;    // before the frame whose list is read (takes effect in it)
        std::function<void()> afterFrame; // after it, before the list is read
    };
    const Case cases[] = {
        {"text set", {}, [&] { label->SetText("2"); }},
        {"colour set", {}, [&] { box->SetColor(Vec4(1, 0, 0, 0.5f)); }},
        {"sprite and fill set", {}, [&] { box->SetSprite("b"), box->SetFillAmount(0.5f); }},
        {"moved and hit-tested",
         {},
         [&] {
             box->GetComponent<RectTransform>()->SetAnchoredPosition(Vec2(200, 0));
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
        const std::string seen = describe();
        if (c.inFrame) c.inFrame();
        Frame();
        if (c.afterFrame) c.afterFrame();
        EXPECT_EQ(describe(), seen);
        Frame();
        EXPECT_NE(describe(), seen);
        SceneManager::UnloadActive();
    }
}

// The layout pass takes a subtree of plain graphics from the pass before when nothing in it was
// touched and it is entered as before. Every kind of change must still show in the list at once
// and in the frames after: each command is checked against its element measured from scratch.
TEST_F(UiTest, KeptSubtreesOfThePassShowEveryChangeAtOnce) {
    Canvas*             canvas = nullptr;
    CanvasGroup*        group  = nullptr;
    RectTransform *     panel = nullptr, *other = nullptr, *a = nullptr, *b = nullptr, *b1 = nullptr;
    std::vector<Image*> images;
    LoadScene([&](Scene& s) {
        canvas              = MakeCanvas(s);
        RectTransform* fade = MakeRect(s, "fade", canvas->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        group               = fade->gameObject()->AddComponent<CanvasGroup>();
        auto box            = [&](const char* name, Transform* parent, Vec2 pos, Vec2 size) {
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
    auto check = [&] {
        const auto& cmds  = UiSystem::drawList().cmds;
        size_t      drawn = 0;
        for (Image* img : images) {
            const auto it =
                std::find_if(cmds.begin(), cmds.end(), [&](const UiDrawCmd& c) { return c.sprite == img->sprite(); });
            if (!img->isActiveAndEnabled()) {
                EXPECT_EQ(it, cmds.end()) << img->sprite();
                continue;
            }
            ++drawn;
            ASSERT_NE(it, cmds.end()) << img->sprite();
            // The command's rectangle turned about its pivot lands on the element's corners.
            const auto  corners = img->GetComponent<RectTransform>()->GetWorldCorners();
            const Vec2  pivot   = it->min + (it->max - it->min) * it->pivot;
            const float rad = glm::radians(it->rotation), c = std::cos(rad), sn = std::sin(rad);
            auto        turned = [&](Vec2 p) {
                p -= pivot;
                return pivot + Vec2(c * p.x - sn * p.y, sn * p.x + c * p.y);
            };
            EXPECT_NEAR(glm::length(turned(it->min) - corners[0]), 0.0f, 1e-2f) << img->sprite();
            EXPECT_NEAR(glm::length(turned(it->max) - corners[2]), 0.0f, 1e-2f) << img->sprite();
            EXPECT_NEAR(it->color.a, img->color().a * group->alpha, 1e-5f) << img->sprite();
        }
        EXPECT_EQ(cmds.size(), drawn);
    };
    struct Step {
        const char*           what;
        std::function<void()> change;
    };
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
        for (int frame = 0; frame < 3; ++frame) { // the first pass after it, and the kept ones after
            Frame();
            check();
        }
    }
}

} // namespace
} // namespace rr::test
