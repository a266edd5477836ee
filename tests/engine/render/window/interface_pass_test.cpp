// The interface pass in a real window (Xvfb under `make test`): its shortcuts (plain stacks drawn
// as one layer, the scene behind near-opaque panels left out, sprites drawn as their plain and
// textured parts, steady labels baked) give the picture the pass gives without them, over a lit
// scene.
#include "engine/camera/camera.h"
#include "engine/platform/window.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/draw_list.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace rr {
namespace {

constexpr int kW = 540, kH = 960;

class InterfacePassTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        OpenWindow(kW, kH);
        if (HasFatalFailure()) return;
        // Bright boxes where the panels will be, so whatever of them shows through counts.
        LoadScene([](Scene& s) {
            test::AddMainCamera(s, {0.0f, 4.0f, -10.0f}, {15.0f, 0.0f, 0.0f});
            for (int i = 0; i < 6; ++i) {
                SceneObject* box = s.CreateObject("Box");
                box->transform()->SetPosition(
                    {static_cast<float>(i % 3) * 3.0f - 3.0f, 1.0f + static_cast<float>(i / 3) * 3.0f, 2.0f});
                box->transform()->SetLocalScale(Vec3(2.5f));
                box->AddComponent<MeshRenderer>(Mesh::Box(),
                                                Vec4(i % 2 ? 1.0f : 0.1f, 0.9f, i % 3 ? 0.2f : 1.0f, 1.0f));
            }
        });
    }
    FrameImage Draw(bool shortcuts, bool bakes = true, bool groups = true) {
        window->renderer()->SetInterfaceShortcuts(shortcuts);
        window->renderer()->SetInterfaceLabelBakes(bakes);
        window->renderer()->SetInterfaceGroupBakes(groups);
        return DrawFrame();
    }
};

// The two frames alike to `tolerance` in every colour channel (the frame is shown opaque).
void ExpectSame(const FrameImage& a, const FrameImage& b, int tolerance) {
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    const test::FrameDifference d = test::WorstDifference(a, b);
    EXPECT_LE(d.worst, tolerance) << "at x " << d.x(kW) << ", y from the top " << d.y(kW);
}

UiDrawCmd Sprite(Vec2 lo, Vec2 hi, const char* name, Vec4 color) {
    UiDrawCmd c;
    c.min = lo, c.max = hi, c.sprite = name, c.color = color;
    return c;
}
UiDrawCmd Label(Vec2 lo, Vec2 hi, const char* text, float size) {
    UiDrawCmd c;
    c.kind = UiDrawCmd::Kind::Text, c.min = lo, c.max = hi, c.text = text, c.fontSize = size;
    return c;
}

// A win screen in small: the shade, a board with striped rows and labels, a button with its
// shadow and shine, pictures large and small, a half-filled panel, a see-through panel, a
// clipped row and a turned bar.
UiDrawList WinScreen() {
    UiDrawList l;
    auto       add = [&](UiDrawCmd c) -> UiDrawCmd& { return l.cmds.emplace_back(std::move(c)); };
    add(Sprite({0, 0}, {kW, kH}, "white", {0.04f, 0.05f, 0.14f, 0.84f}));
    add(Label({20, 860}, {520, 940}, "LEVEL COMPLETE!", 48));
    add(Sprite({150, 740}, {390, 840}, "star", {1.0f, 0.8f, 0.2f, 1.0f}));
    add(Sprite({30, 250}, {510, 720}, "panel", {0.12f, 0.16f, 0.36f, 0.96f}));
    for (int k = 0; k < 5; ++k) {
        const float y = 270.0f + 80.0f * static_cast<float>(k);
        add(Sprite({42, y}, {498, y + 40}, "white", {1, 1, 1, 0.06f}));
        add(Label({60, y}, {400, y + 40}, "9999. FRANK", 26));
        add(Sprite({440, y + 4}, {472, y + 36}, "coin", {1, 1, 1, 1}));
    }
    UiDrawCmd& clipped = add(Sprite({42, 690}, {498, 740}, "panel", {0.12f, 0.5f, 0.26f, 0.92f}));
    clipped.clip = true, clipped.clipMin = {42, 262}, clipped.clipMax = {498, 712};
    add(Sprite({130, 52}, {410, 142}, "panel", {0.06f, 0.42f, 0.16f, 1.0f}));
    add(Sprite({130, 60}, {410, 150}, "panel", {0.2f, 0.84f, 0.36f, 1.0f}));
    add(Sprite({150, 110}, {390, 140}, "panel", {1, 1, 1, 0.18f}));
    add(Label({130, 60}, {410, 150}, "CONTINUE", 44));
    UiDrawCmd& filled = add(Sprite({380, 160}, {520, 240}, "panel", {0.9f, 0.5f, 0.1f, 1.0f}));
    filled.fill = FillMethod::Vertical, filled.fillAmount = 0.45f;
    add(Sprite({20, 150}, {160, 240}, "panel", {0.3f, 0.3f, 0.9f, 0.6f})); // the scene shows through
    add(Sprite({170, 150}, {370, 250}, "coin", {1, 1, 1, 1}));
    UiDrawCmd& turned = add(Sprite({200, 200}, {340, 220}, "white", {1, 1, 0, 0.8f}));
    turned.rotation   = 30.0f;
    return l;
}

TEST_F(InterfacePassTest, ShortcutsDrawTheSamePicture) {
    const UiDrawList list = WinScreen();
    window->renderer()->SetUiDrawList(&list);
    Draw(true); // glyphs rasterised, buffers at their size
    const FrameImage without = Draw(false);
    ASSERT_EQ(stats.uiHiddenPixels, 0.0);
    const double     plainPixels = stats.uiPixels;
    const FrameImage with        = Draw(true);
    // The board hides the scene behind it (the picture below says nothing was lost by that).
    EXPECT_GT(stats.uiHiddenPixels, 0.5 * 480.0 * 470.0);
    // Each covered pixel of a stack blended once: far fewer than layer by layer.
    EXPECT_LT(stats.uiPixels, plainPixels - 0.8 * 480.0 * 470.0);

    ExpectSame(with, without, 3);
}

// Labels that stay where they are drawn as one baked quad each give the picture their glyphs
// give: at places between pixels, scaled (a size between the atlas's sizes), see-through,
// clipped, with a shadow under them, and the turned one as glyphs.
TEST_F(InterfacePassTest, BakedLabelsDrawTheSamePicture) {
    UiDrawList list;
    auto       label = [&](Vec2 lo, const char* s, float size, Vec4 color) -> UiDrawCmd& {
        UiDrawCmd& c = list.cmds.emplace_back(Label(lo, lo + Vec2(500, size * 1.6f), s, size));
        c.color      = color;
        return c;
    };
    list.cmds.push_back(Sprite({0, 0}, {kW, kH}, "white", {0.04f, 0.05f, 0.14f, 0.84f}));
    label({20.4f, 840.3f}, "LEVEL COMPLETE!", 47.3f, {0, 0, 0, 0.45f});
    label({17.4f, 843.3f}, "LEVEL COMPLETE!", 47.3f, {1.0f, 0.8f, 0.2f, 1.0f});
    label({60.7f, 700.5f}, "9999. FRANK", 26, {1, 1, 1, 1});
    label({60.5f, 400.0f}, "9998. EVA", 26, {1, 1, 1, 1}); // pixel centres on its glyphs' edges
    label({60.2f, 600.0f}, "+45 coins", 90, {0.3f, 1.0f, 0.4f, 0.7f});
    UiDrawCmd& clipped = label({40.5f, 500.25f}, "10000. YOU", 30, {1, 1, 1, 1});
    clipped.clip = true, clipped.clipMin = {40, 505}, clipped.clipMax = {200, 530};
    label({100, 300}, "CONTINUE", 44, {1, 1, 1, 1}).rotation = 12.0f;
    window->renderer()->SetUiDrawList(&list);
    // Label by label: the title over its shadow would be one group's picture.
    Draw(true, false, false); // glyphs rasterised
    const FrameImage glyphs = Draw(true, false, false);
    ASSERT_EQ(stats.uiBakedLabels, 0);
    Draw(true, true, false); // seen once where they stand
    const FrameImage baked = Draw(true, true, false);
    EXPECT_EQ(stats.uiBakedLabels, 6) << "all but the turned one";
    ExpectSame(baked, glyphs, 2);
}

// Runs of commands inside their first one's rectangle, drawn as one picture each once they have
// stood two frames, give the picture they give drawn one by one: a panel with stars on their
// shadows and a label, a label over its shadow (its glyphs inside the shadow's rectangle), a
// button with its shine and text, rows of a clipped list (one wholly inside its clip, one cut by
// it, which stays as it is), see-through and between pixels, over the scene and over the board.
TEST_F(InterfacePassTest, GroupsDrawTheSamePicture) {
    UiDrawList l;
    auto       add = [&](UiDrawCmd c) -> UiDrawCmd& { return l.cmds.emplace_back(std::move(c)); };
    add(Sprite({20.5f, 820.25f}, {350.5f, 940.25f}, "panel", {0.1f, 0.2f, 0.5f, 0.82f}));
    for (int k = 0; k < 3; ++k) {
        const float x = 40.5f + 100.0f * static_cast<float>(k);
        add(Sprite({x, 830.25f}, {x + 92, 922.25f}, "star", {0, 0, 0, 0.7f}));
        add(Sprite({x + 7, 837.25f}, {x + 85, 915.25f}, "star", {1.0f, 0.85f, 0.1f, 1.0f}));
    }
    add(Label({20.5f, 820.25f}, {350.5f, 870.25f}, "LEVEL 1", 40)).color    = {1, 1, 1, 0.9f};
    add(Label({16.3f, 700.6f}, {526, 800.6f}, "LEVEL COMPLETE!", 44)).color = {0, 0, 0, 0.45f};
    add(Label({10.3f, 708.6f}, {520, 808.6f}, "LEVEL COMPLETE!", 44)).color = {1.0f, 0.8f, 0.2f, 1.0f};
    add(Sprite({30, 250}, {510, 690}, "panel", {0.12f, 0.16f, 0.36f, 0.96f}));
    for (int k = 0; k < 3; ++k) {
        const float y = 270.4f + 160.0f * static_cast<float>(k); // the last one reaches out of the clip
        add(Label({60, y}, {480, y + 40}, k ? "9999. FRANK" : "<color=#FF8040>10000.</color> YOU", 26));
        add(Sprite({420, y + 4}, {452, y + 36}, "coin", {1, 1, 1, 1}));
        for (size_t c = l.cmds.size() - 2; c < l.cmds.size(); ++c)
            l.cmds[c].clip = true, l.cmds[c].clipMin = {42, 262}, l.cmds[c].clipMax = {498, 600};
    }
    add(Sprite({130, 60}, {410, 150}, "panel", {0.2f, 0.84f, 0.36f, 1.0f}));
    add(Sprite({150, 110}, {390, 140}, "panel", {1, 1, 1, 0.18f}));
    add(Label({130, 60}, {410, 150}, "CONTINUE", 44));
    window->renderer()->SetUiDrawList(&l);
    Draw(true, true, false); // glyphs rasterised
    const FrameImage alone = Draw(true, true, false);
    ASSERT_EQ(stats.uiGroups, 0);
    Draw(true); // seen once as they stand
    const FrameImage made = Draw(true);
    // The panel with its stars and label, the title, two rows, the button.
    EXPECT_EQ(stats.uiGroups, 5);
    ExpectSame(made, alone, 2);
    const FrameImage drawn = Draw(true); // drawn from the pictures made
    EXPECT_EQ(stats.uiGroups, 5);
    ExpectSame(drawn, alone, 2);
    EXPECT_EQ(stats.uiUploadRows, 0) << "nothing made again";
    // Moved by whole pixels: the same pictures, placed there.
    for (UiDrawCmd& c : l.cmds)
        c.min += Vec2(3, -2), c.max += Vec2(3, -2), c.clipMin += Vec2(3, -2), c.clipMax += Vec2(3, -2);
    Draw(true, true, false);
    const FrameImage movedAlone = Draw(true, true, false);
    const FrameImage moved      = Draw(true);
    EXPECT_EQ(stats.uiGroups, 5);
    EXPECT_EQ(stats.uiUploadRows, 0);
    ExpectSame(moved, movedAlone, 2);
}

// Groups that move every frame (a runner's marker sliding between pixels, a label over a wall
// growing with the camera), with SetInterfaceMovingGroups, are made into a picture for each
// frame where they stand, which gives the picture their commands give; without it they stay as
// commands.
TEST_F(InterfacePassTest, MovingGroupsDrawTheSamePicture) {
    window->renderer()->SetInterfaceMovingGroups(true);
    UiDrawList l;
    l.cmds.push_back(Sprite({100, 400}, {180, 480}, "circle", {1, 1, 1, 1}));
    l.cmds.push_back(Sprite({106, 406}, {174, 474}, "circle", {0.9f, 0.2f, 0.2f, 1}));
    l.cmds.push_back(Sprite({200, 600}, {444, 697}, "panel", {0.1f, 0.1f, 0.1f, 0.7f}));
    l.cmds.push_back(Label({200, 600}, {444, 697}, "100%", 68.3f));
    for (size_t k = 2; k < 4; ++k) l.cmds[k].world = true;
    window->renderer()->SetUiDrawList(&l);
    Draw(true, true, false); // glyphs rasterised
    for (int f = 0; f < 4; ++f) {
        for (size_t k = 0; k < 2; ++k) l.cmds[k].min.x += 0.37f, l.cmds[k].max.x += 0.37f;
        for (size_t k = 2; k < 4; ++k) l.cmds[k].min -= Vec2(0.6f, 0.3f), l.cmds[k].max += Vec2(0.6f, 0.3f);
        l.cmds[3].fontSize += 0.2f;
        const FrameImage alone = Draw(true, true, false);
        const FrameImage group = Draw(true);
        EXPECT_EQ(stats.uiGroups, 2) << "frame " << f;
        EXPECT_GT(stats.uiUploadRows, 0) << "frame " << f;
        ExpectSame(group, alone, 2);
    }
    window->renderer()->SetInterfaceMovingGroups(false);
    for (UiDrawCmd& c : l.cmds) c.min.x += 0.37f, c.max.x += 0.37f;
    Draw(true);
    EXPECT_EQ(stats.uiGroups, 0);
}

} // namespace
} // namespace rr
