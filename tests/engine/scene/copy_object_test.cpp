// Copying a scene object that is not a template: the subtree, its settings and its components.
#include "tests/support/ui_fixture.h"

#include "engine/scene/scene.h"

namespace rr::test {
namespace {

// Copies live objects with Instantiate and checks that the copy has the same content yet shares
// nothing with the original. A component takes part through its CopyTo, which adds one of its
// class to the target and hands over the fields worth keeping. This one passes on only its value;
// the other two fields are filled in by Awake and so show how often, and at what point of the
// copying, the new component was woken. The tests build the original while loading a scene, and
// the last one shows that an active scene is required.
struct Counter : Component {
    int  value      = 0;
    int  awakes     = 0;
    bool sawSibling = false; // Awake found the copy's child already there
    void Awake() override {
        ++awakes;
        sawSibling = transform()->childCount() > 0;
    }
    Component* CopyTo(SceneObject& target) const override {
        auto* c  = target.AddComponent<Counter>();
        // The count of awakes is left out on purpose: copied along, the original's 1 would become
        // 2 after the copy's own Awake.
        c->value = value;
        return c;
    }
};

// Has no CopyTo of its own, so a copy goes without it and the log names it.
struct NotCopyable : Component {};

using CopyObjectTest = UiSceneTest;

TEST_F(CopyObjectTest, ACopyKeepsTheSubtreeWithItsNamesFlagsPosesAndCopyableComponents) {
    SceneObject* original = nullptr;
    SceneObject* holder   = nullptr;
    LoadScene([&](Scene& s) {
        holder   = s.CreateObject("Holder");
        original = s.CreateObject("Row", holder->transform());
        original->SetTag("Wall");
        original->SetLayer(3);
        original->transform()->SetLocalPosition({1.0f, 2.0f, 3.0f});
        original->transform()->SetLocalScale(Vec3(2.0f));
        original->AddComponent<Counter>()->value = 7;
        original->AddComponent<NotCopyable>();
        SceneObject* child = s.CreateObject("Child", original->transform());
        // Switched off to show that an inactive child is still copied, together with its
        // components, and that its own flag comes along.
        child->SetActive(false);
        child->transform()->SetLocalPosition({0.0f, 5.0f, 0.0f});
        child->AddComponent<Counter>()->value = 9;
    });
    // Must exist before the copy is made, or the message about the component left out would be
    // missed.
    LogCapture   log;
    SceneObject* copy = Instantiate(*original, holder->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->name(), "Row");
    EXPECT_EQ(copy->tag(), "Wall");
    EXPECT_EQ(copy->layer(), 3);
    EXPECT_EQ(copy->transform()->parent(), holder->transform());
    EXPECT_EQ(copy->transform()->localPosition(), Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(copy->transform()->localScale(), Vec3(2.0f));
    ASSERT_EQ(copy->GetComponent<Counter>() != nullptr, true);
    EXPECT_EQ(copy->GetComponent<Counter>()->value, 7);
    // A component that cannot be copied is skipped without making the whole copy fail.
    EXPECT_EQ(copy->GetComponent<NotCopyable>(), nullptr);
    EXPECT_TRUE(log.Contains("NotCopyable")) << "a component left out is named";

    ASSERT_EQ(copy->transform()->childCount(), 1);
    SceneObject* child = copy->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(child->name(), "Child");
    EXPECT_FALSE(child->activeSelf());
    EXPECT_EQ(child->transform()->localPosition(), Vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(child->GetComponent<Counter>()->value, 9);

    // Awake once per copied component, after the whole copy exists; the original is untouched.
    EXPECT_EQ(copy->GetComponent<Counter>()->awakes, 1);
    // Awake has to wait until the subtree is complete: if it ran while CopyTo was adding the
    // component, the child might not be there yet.
    EXPECT_TRUE(copy->GetComponent<Counter>()->sawSibling);
    EXPECT_EQ(original->GetComponent<Counter>()->awakes, 1);
    EXPECT_EQ(original->transform()->childCount(), 1);

    // Copying a copy under the original copies the original as it was before.
    SceneObject* inner = Instantiate(*original, original->transform());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->transform()->childCount(), 1);
    // These two are Child and inner, while inner holds only its own Child.
    EXPECT_EQ(original->transform()->childCount(), 2);
}

TEST_F(CopyObjectTest, InterfaceWidgetsCopyTheirLayoutAndLooks) {
    Text*        label   = nullptr;
    Image*       image   = nullptr;
    SceneObject* content = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* canvas = s.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        content = s.CreateObject("Content", canvas->transform());
        content->AddComponent<RectTransform>()->Stretch();
        SceneObject* row = s.CreateObject("Row", content->transform());
        auto*        rt  = row->AddComponent<RectTransform>();
        rt->SetAnchors({0.0f, 0.0f}, {1.0f, 0.0f});
        rt->SetPivot({0.5f, 0.0f});
        rt->SetSizeDelta({-40.0f, 70.0f});
        rt->SetAnchoredPosition({0.0f, 12.0f});
        label = row->AddComponent<Text>();
        label->SetText("0");
        label->SetFontSize(48.0f);
        label->SetAlignment(TextAlign::MiddleLeft);
        label->SetColor({1.0f, 0.5f, 0.0f, 1.0f});
        label->SetRaycastTarget(false);
        SceneObject* icon = s.CreateObject("Icon", row->transform());
        icon->AddComponent<RectTransform>()->SetSizeDelta({30.0f, 30.0f});
        image = icon->AddComponent<Image>();
        image->SetSprite("coin");
        image->SetFillMethod(FillMethod::Vertical);
        image->SetFillAmount(0.25f);
    });
    // Runs a layout pass, so that the original has been placed before it is copied.
    Frame();
    SceneObject* copy = Instantiate(*label->gameObject(), content->transform());
    ASSERT_NE(copy, nullptr);
    // Moves the copy through its plain transform, not its layout values. The next layout pass
    // would put it back at 12 unless the shift is carried over into the anchored position, giving
    // 12 + 77 = 89.
    copy->transform()->SetLocalPosition(copy->transform()->localPosition() + Vec3(0.0f, 77.0f, 0.0f));
    Frame();

    auto* rt = copy->GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->anchorMin(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(rt->anchorMax(), Vec2(1.0f, 0.0f));
    EXPECT_EQ(rt->sizeDelta(), Vec2(-40.0f, 70.0f));
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 12.0f + 77.0f) << "a moved copy keeps its new place after a layout pass";
    Text* t = copy->GetComponent<Text>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), "0");
    EXPECT_EQ(t->fontSize(), 48.0f);
    EXPECT_EQ(t->alignment(), TextAlign::MiddleLeft);
    EXPECT_EQ(t->color(), Vec4(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_FALSE(t->raycastTarget());
    // The icon is a child of the row, so finding its image here shows that widgets further down
    // the subtree are copied with their settings too.
    Image* i = copy->transform()->GetChild(0)->gameObject()->GetComponent<Image>();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->sprite(), "coin");
    EXPECT_EQ(i->fillMethod(), FillMethod::Vertical);
    EXPECT_FLOAT_EQ(i->fillAmount(), 0.25f);

    // The copy is its own: changing it leaves the original as it was.
    t->SetText("changed");
    EXPECT_EQ(label->text(), "0");
    // Still 12 and not 89: moving the copy did not reach the original's layout.
    EXPECT_FLOAT_EQ(label->GetComponent<RectTransform>()->anchoredPosition().y, 12.0f);
}

TEST_F(CopyObjectTest, WithoutAnActiveSceneNothingIsCopied) {
    SceneObject* original = nullptr;
    LoadScene([&](Scene& s) { original = s.CreateObject("Lonely"); });
    // Kept so that the scene can be made active again at the end; clearing the active scene does
    // not unload it, and the original is still used below.
    Scene* active = Scene::Active();
    Scene::SetActive(nullptr);
    LogCapture log;
    // The failure is reported by a null result and a log line, so callers have to check the
    // pointer before using the copy.
    EXPECT_EQ(Instantiate(*original, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("no active scene"));
    // Put back for whatever runs after the test body and expects the loaded scene to be active.
    Scene::SetActive(active);
}

} // namespace
} // namespace rr::test
