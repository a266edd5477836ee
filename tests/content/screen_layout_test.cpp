// Every screen of a level at every screen shape the game is laid out for: the start screen, the
// race HUD (the level's title, the tap hint, a rating), the finish stage's hint and clock, the win screen's two stages
// and the lose screen. At each moment the texts a player reads (the ink of their glyphs, as the renderer's text layout
// places it) and the controls a player presses must all lie inside the safe area and must not overlap one another.
// Measured from the interface's own layout, headless, without drawing a pixel.
#include "tests/support/level_harness.h"

#include "engine/core/random.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "engine/ui/graphic.h"
#include "engine/ui/widgets.h"

#include <algorithm>
#include <sstream>

namespace rr::test {
namespace {

struct Shape {
    const char*  name;
    int          width, height;
    ScreenInsets insets;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"phone 9:16", 1080, 1920, {}},
    {"phone 9:19.5", 1080, 2340, {}},
    {"phone 9:21", 1080, 2520, {}},
    {"tablet 3:4", 1536, 2048, {}},
    {"landscape 16:9", 1920, 1080, {}},
    {"small window 9:16", 540, 960, {}},
    {"notched 9:19.5", 1080, 2340, {141, 102, 0, 0}},
    {"notched 9:16", 1080, 1920, {90, 60, 0, 0}},
    {"notched landscape", 2340, 1080, {0, 63, 141, 141}},
};

// Something on the screen a player reads or presses, in screen pixels.
struct Readable {
    std::string name; // the object's path under the canvas
    std::string text; // empty for a control
    UiRect      box;
};

bool Overlap(const UiRect& a, const UiRect& b) {
    constexpr float kSlack = 1.0f; // edges that touch are not an overlap
    return a.min.x + kSlack < b.max.x && b.min.x + kSlack < a.max.x && a.min.y + kSlack < b.max.y &&
           b.min.y + kSlack < a.max.y;
}
UiRect Intersect(const UiRect& a, const UiRect& b) {
    UiRect r{glm::max(a.min, b.min), glm::min(a.max, b.max)};
    r.max = glm::max(r.max, r.min);
    return r;
}
std::string Show(const UiRect& r) {
    std::ostringstream s;
    s << "(" << r.min.x << ", " << r.min.y << ")-(" << r.max.x << ", " << r.max.y << ")";
    return s.str();
}

class ScreenLayout : public LevelSceneTest, public testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        LevelSceneTest::SetUp();
        Input::SetScreenSize(GetParam().width, GetParam().height);
        Input::SetSafeAreaInsets(GetParam().insets);
        std::string error;
        ASSERT_TRUE(m_text.LoadFonts(FontSearchPaths(true), FontSearchPaths(false), error)) << error;
    }
    void TearDown() override {
        LevelSceneTest::TearDown();
        Input::SetScreenSize(1080, 1920);
        Input::SetSafeAreaInsets({});
    }

    void LoadFirstLevel() {
        LevelIssues issues;
        auto        levels = LoadBuildLevels(BuildFilePath(), issues);
        ASSERT_TRUE(levels && !levels->empty());
        Random::Seed(3);
        Load(levels->front());
        Frame();
    }

    // Presses the interface element of this name where the layout put it.
    void Click(const char* name) {
        const auto at = UiSystem::ElementCenter(name);
        ASSERT_TRUE(at) << name << " is not on screen";
        Input::FeedDown(*at);
        Frame();
        Input::FeedUp(*at);
        Frame();
    }

    // What a player reads and presses now, under every screen-space root canvas.
    std::vector<Readable> Readables() {
        UiSystem::Layout();
        std::vector<Readable> out;
        for (SceneObject* root : scene().RootObjects()) {
            auto* canvas = root->GetComponent<Canvas>();
            if (canvas && canvas->renderMode == RenderMode::ScreenSpaceOverlay && root->activeInHierarchy())
                Collect(*root->transform(), root->name(), 1.0f, false, {}, false, out);
        }
        return out;
    }

    // The faults at this moment: anything outside the safe area, any two things over each other.
    std::string Faults(const char* moment) {
        const std::vector<Readable> all  = Readables();
        const ScreenArea            safe = Screen::safeArea();
        std::string                 faults;
        for (const Readable& r : all)
            if (r.box.min.x < safe.min.x - 1.0f || r.box.min.y < safe.min.y - 1.0f || r.box.max.x > safe.max.x + 1.0f ||
                r.box.max.y > safe.max.y + 1.0f)
                faults += std::string(moment) + ": " + r.name + " " + Show(r.box) + " leaves the safe area " +
                          Show(UiRect{safe.min, safe.max}) + "\n";
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                // A label and its drop shadow: the same words, drawn twice on purpose.
                if (!all[i].text.empty() && all[i].text == all[j].text) continue;
                if (Overlap(all[i].box, all[j].box))
                    faults += std::string(moment) + ": " + all[i].name + " " + Show(all[i].box) + " overlaps " +
                              all[j].name + " " + Show(all[j].box) + "\n";
            }
        if (all.empty()) faults += std::string(moment) + ": nothing to read on the screen\n";
        return faults;
    }

private:
    // `inControl`: under a button or a toggle, whose caption is part of it. `clip`: a scroll view's
    // viewport the subtree is seen through.
    void Collect(Transform& t, const std::string& path, float alpha, bool inControl, UiRect clip, bool clipped,
                 std::vector<Readable>& out) {
        SceneObject& obj = *t.gameObject();
        if (!obj.activeInHierarchy()) return;
        if (auto* group = obj.GetComponent<CanvasGroup>()) alpha *= group->alpha;
        if (alpha < 0.05f) return;
        auto* rt = obj.GetComponent<RectTransform>();
        if (rt && obj.GetComponent<RectMask2D>()) {
            clip    = clipped ? Intersect(clip, rt->worldRect()) : rt->worldRect();
            clipped = true;
        }
        const auto add = [&](std::string text, UiRect box) {
            if (clipped) {
                box = Intersect(box, clip);
                if (box.width() <= 1.0f || box.height() <= 1.0f) return; // scrolled out of view
            }
            out.push_back({path, std::move(text), box});
        };
        auto* control = obj.GetComponent<Selectable>();
        if (rt && control && control->isActiveAndEnabled() && !inControl) {
            add("", rt->worldRect());
            inControl = true;
        }
        auto* label = obj.GetComponent<Text>();
        if (rt && label && label->isActiveAndEnabled() && !inControl && !label->text().empty() &&
            label->color().a * alpha >= 0.05f) {
            if (auto ink = Ink(*label, *rt)) add(label->text(), *ink);
        }
        for (Transform* child : t.children())
            Collect(*child, path + "/" + child->gameObject()->name(), alpha, inControl, clip, clipped, out);
    }

    // Where the glyphs of a label land on the screen (none for a label of blanks).
    std::optional<UiRect> Ink(const Text& label, const RectTransform& rt) {
        const Mat4 m     = rt.localToScreenMatrix();
        const Vec2 scale = Vec2(glm::length(Vec2(m[0][0], m[0][1])), glm::length(Vec2(m[1][0], m[1][1])));
        UiDrawCmd  cmd;
        cmd.kind         = UiDrawCmd::Kind::Text;
        cmd.text         = label.text();
        cmd.fontSize     = label.fontSize() * scale.y;
        cmd.bold         = label.bold();
        cmd.align        = label.alignment();
        const UiRect box = rt.worldRect();
        cmd.min          = box.min;
        cmd.max          = box.max;
        m_quads.clear();
        m_text.Layout(cmd, m_quads);
        if (m_quads.empty()) return std::nullopt;
        UiRect ink{m_quads[0].min, m_quads[0].max};
        for (const GlyphQuad& q : m_quads) ink = UiRect{glm::min(ink.min, q.min), glm::max(ink.max, q.max)};
        return ink;
    }

    TextEngine             m_text;
    std::vector<GlyphQuad> m_quads;
};

// A won level from the start screen to the leaderboard, looked at on the way.
TEST_P(ScreenLayout, NothingLeavesTheSafeAreaOrOverlapsFromTheStartToTheLeaderboard) {
    LoadFirstLevel();
    std::string faults = Faults("start screen");

    bool titleSeen = false, tapSeen = false, ratingSeen = false;
    EXPECT_TRUE(PlayWithBot(120.0, [&] {
        // The level's title card is up for a while after the start.
        const auto started = Of(MessageService::startGame);
        if (!titleSeen && !started.empty() && Time::timeAsDouble() >= started[0].time + 1.0)
            titleSeen = true, faults += Faults("level title");
        if (!tapSeen && HeardAny(MessageService::showTap)) tapSeen = true, faults += Faults("tap hint");
        if (!ratingSeen && HeardAny(MessageService::damage)) ratingSeen = true, faults += Faults("rating");
    }));
    EXPECT_TRUE(titleSeen && tapSeen && ratingSeen);
    Frame();
    faults += Faults("finish stage hint");

    Input::FeedDown(Vec2(Screen::width() * 0.5f, Screen::height() * 0.5f)); // the hose
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::startToShot); }, 5.0));
    RunWhile([] { return true; }, 1.0);
    faults += Faults("finish stage clock");
    Input::FeedUp(Vec2(Screen::width() * 0.5f, Screen::height() * 0.5f));

    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::stopGame); }, 20.0));
    RunWhile([] { return true; }, 3.0);
    faults += Faults("win screen");
    Click("b_ButtonNext");
    RunWhile([] { return true; }, 4.0);
    faults += Faults("leaderboard");
    // The button that brought the leaderboard up is gone, its drop shadow with it.
    const std::function<void(const Transform&)> shown = [&](const Transform& t) {
        for (const Graphic* g : t.gameObject()->GetComponents<Graphic>())
            if (g->isActiveAndEnabled())
                faults += "leaderboard: " + t.gameObject()->name() + " of RANKING still shown\n";
        for (const Transform* child : t.children()) shown(*child);
    };
    shown(*scene().Find("b_ButtonNextGroup")->transform());
    EXPECT_EQ(faults, "");
}

TEST_P(ScreenLayout, NothingLeavesTheSafeAreaOrOverlapsOnTheLoseScreen) {
    LoadFirstLevel();
    Click("b_Start");
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::showTap); }, 20.0));
    Input::FeedDown(Vec2(Screen::width() * 0.5f, Screen::height() * 0.4f));
    Frame();
    Input::FeedUp(Vec2(Screen::width() * 0.5f, Screen::height() * 0.4f));
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::stopGame); }, 120.0)) << "the rival never finished";
    RunWhile([] { return true; }, 4.0);
    EXPECT_EQ(Faults("lose screen"), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenLayout, testing::ValuesIn(kShapes), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

} // namespace
} // namespace rr::test
