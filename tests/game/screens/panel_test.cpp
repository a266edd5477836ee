// The panel framework, the start screen and the canvas controller.
#include "tests/support/scene_fixture.h"

#include "content/screens_templates.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/screens/canvas_controller.h"
#include "game/screens/main_presenter.h"
#include "game/screens/main_view.h"
#include "game/screens/panel.h"
#include "game/screens/progress_view.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

struct PlainView : ViewPanel {};
struct PlainPresenter : PresenterPanel {};
struct PlainViewGO : ViewGO {};
struct PlainPresenterGO : PresenterGO {};

struct RunnerTypeTag : Component, IRunnerTypeSource {
    PlayerType RunnerType() const override { return PlayerType::Fireman; }
};

// A model with a runner, enough for the screens.
Model* AddModel(Scene& s) {
    Model* m            = s.CreateObject("Model")->AddComponent<Model>();
    m->pointForPlayer   = s.CreateObject("PointForPlayer")->transform();
    m->pointForFinisher = s.CreateObject("PointForFinisher")->transform();
    m->players          = {Template("Runner", [](SceneObject& r) { r.AddComponent<RunnerTypeTag>(); })};
    m->finishers        = {Template("FireSet", [](SceneObject&) {}), Template("ShotSet", [](SceneObject&) {})};
    return m;
}

class ScreensTest : public SceneTest {
protected:
    void SetUp() override {
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Input::SetScreenSize(1080, 1920);
        UiSystem::Install();
    }
    void TearDown() override {
        SceneTest::TearDown();
        UiSystem::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }
    // A panel object with a view and a presenter and one content child, under a holder object.
    struct Panel {
        SceneObject* holder  = nullptr;
        SceneObject* panel   = nullptr;
        SceneObject* content = nullptr;
        PlainView*   view    = nullptr;
    };
    Panel MakePanel(Scene& s) {
        Panel p;
        p.holder  = s.CreateObject("Holder");
        p.panel   = s.CreateObject("Panel", p.holder->transform());
        p.content = s.CreateObject("Content", p.panel->transform());
        p.view    = p.panel->AddComponent<PlainView>();
        p.panel->AddComponent<PlainPresenter>();
        return p;
    }
};

// ---- The panel framework ------------------------------------------------------------------------------

TEST_F(ScreensTest, ViewsAndPresentersFindEachOtherOnTheirOwnObject) {
    PlainView *       view = nullptr, *lonelyView = nullptr;
    PlainPresenter *  presenter = nullptr, *lonelyPresenter = nullptr;
    PlainViewGO*      viewGO      = nullptr;
    PlainPresenterGO* presenterGO = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* o  = s.CreateObject("Pair");
        presenter       = o->AddComponent<PlainPresenter>(); // the order on the object does not matter
        view            = o->AddComponent<PlainView>();
        lonelyView      = s.CreateObject("ViewOnly")->AddComponent<PlainView>();
        lonelyPresenter = s.CreateObject("PresenterOnly")->AddComponent<PlainPresenter>();
        SceneObject* w  = s.CreateObject("World");
        viewGO          = w->AddComponent<PlainViewGO>();
        presenterGO     = w->AddComponent<PlainPresenterGO>();
    });
    EXPECT_EQ(view->presenter.Get(), presenter);
    EXPECT_EQ(presenter->view.Get(), view);
    EXPECT_FALSE(lonelyView->presenter);
    EXPECT_FALSE(lonelyPresenter->view);
    EXPECT_EQ(viewGO->presenter.Get(), presenterGO);
    EXPECT_EQ(presenterGO->view.Get(), viewGO);
}

// Show and Hide judge the content by whether it is active in the hierarchy, and only ever touch
// the content's own flag.
TEST_F(ScreensTest, ShowAndHideSwitchOnlyTheContentJudgedInTheHierarchy) {
    enum class Op { Show, Hide };
    struct Case {
        const char* what;
        bool        holderOn, panelOn, contentOn;
        Op          op;
        bool        contentAfter;
    };
    const Case cases[] = {
        {"show hidden content", true, true, false, Op::Show, true},
        {"show shown content", true, true, true, Op::Show, true},
        {"hide shown content", true, true, true, Op::Hide, false},
        {"hide hidden content", true, true, false, Op::Hide, false},
        {"show under an inactive panel", true, false, false, Op::Show, true},
        {"show under an inactive ancestor", false, true, false, Op::Show, true},
        {"hide under an inactive panel", true, false, true, Op::Hide, true},
        {"hide under an inactive ancestor", false, true, true, Op::Hide, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p;
        LoadScene([&](Scene& s) { p = MakePanel(s); });
        p.holder->SetActive(c.holderOn);
        p.panel->SetActive(c.panelOn);
        p.content->SetActive(c.contentOn);
        if (c.op == Op::Show) p.view->Show();
        else p.view->Hide();
        EXPECT_EQ(p.content->activeSelf(), c.contentAfter);
        EXPECT_EQ(p.panel->activeSelf(), c.panelOn);
        EXPECT_EQ(p.holder->activeSelf(), c.holderOn);
        SceneManager::UnloadActive();
    }
}

TEST_F(ScreensTest, TheContentIsTakenOnceAndKeptWhenAChildIsInsertedBeforeIt) {
    Panel        p;
    SceneObject* other = nullptr;
    LoadScene([&](Scene& s) {
        p     = MakePanel(s);
        other = s.CreateObject("Other", p.panel->transform());
    });
    p.view->Hide();
    EXPECT_FALSE(p.content->activeSelf());

    // Move the content behind "Other": child 0 is now another object.
    p.content->transform()->SetParent(p.holder->transform());
    p.content->transform()->SetParent(p.panel->transform());
    ASSERT_EQ(p.panel->transform()->GetChild(0), other->transform());

    p.view->Show();
    EXPECT_TRUE(p.content->activeSelf());
    p.view->Hide();
    EXPECT_FALSE(p.content->activeSelf());
    EXPECT_TRUE(other->activeSelf());
}

TEST_F(ScreensTest, APanelWithoutContentReportsItAndDoesNotCrash) {
    LogCapture log;
    PlainView* view = nullptr;
    LoadScene([&](Scene& s) { view = s.CreateObject("Empty")->AddComponent<PlainView>(); });
    view->Show();
    view->Hide();
    EXPECT_TRUE(log.Contains("has no content child"));
    // A content added later is found then.
    SceneObject* content = scene().CreateObject("Late", view->transform());
    view->Hide();
    EXPECT_FALSE(content->activeSelf());
}

TEST_F(ScreensTest, DestroySelfRemovesThePanelWithEverythingUnderItAtTheEndOfTheFrame) {
    Panel p;
    LoadScene([&](Scene& s) { p = MakePanel(s); });
    Ref<SceneObject>    panel(p.panel), content(p.content);
    Ref<PresenterPanel> presenter(p.view->presenter);
    p.view->DestroySelf();
    EXPECT_TRUE(panel);
    Frame();
    EXPECT_FALSE(panel);
    EXPECT_FALSE(content);
    EXPECT_FALSE(presenter);
    EXPECT_NE(scene().Find("Holder"), nullptr);
}

// ---- The start screen ------------------------------------------------------------------------------------

class ScreensStartTest : public ScreensTest {
protected:
    void Load(bool contentActive = true) {
        LoadScene([this, contentActive](Scene& s) {
            model = AddModel(s);
            Instantiate(CanvasTemplate());
            if (!contentActive) s.Find("MainPanel")->transform()->GetChild(0)->gameObject()->SetActive(false);
        });
        panel = scene().Find("MainPanel", true);
        view  = panel->GetComponent<MainView>();
    }
    void TapStart() {
        std::optional<Vec2> at = UiSystem::ElementCenter("b_Start");
        ASSERT_TRUE(at.has_value());
        Input::FeedDown(*at);
        Frame();
        Input::FeedUp(*at);
        Frame();
    }
    Model*       model = nullptr;
    SceneObject* panel = nullptr;
    MainView*    view  = nullptr;
};

TEST_F(ScreensStartTest, TheStartPanelHasItsWidgetsAndShowsItsContentWhenItStarts) {
    Load(false);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(panel->GetComponent<MainPresenter>(), nullptr);
    EXPECT_EQ(view->presenter.Get(), panel->GetComponent<MainPresenter>());
    ASSERT_TRUE(view->b_Start);
    ASSERT_TRUE(view->t_level);
    ASSERT_TRUE(view->t_MedalCount);
    SceneObject* content = panel->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(view->b_Start->transform()->parent()->parent(), content->transform());
    EXPECT_EQ(view->b_Start->gameObject()->name(), "b_Start");
    const std::string medal = view->t_MedalCount->text();

    EXPECT_FALSE(content->activeSelf());
    Frame();
    EXPECT_TRUE(content->activeSelf());
    EXPECT_EQ(view->t_MedalCount->text(), medal); // scene content; no code writes it
    EXPECT_TRUE(UiSystem::ElementCenter("b_Start").has_value());
}

TEST_F(ScreensStartTest, TheLevelLabelFollowsTheModelFromTheFirstFrame) {
    SettingsStore::SetInt("Level", 1);
    Load();
    view->t_level->SetText("");
    Frame();
    EXPECT_EQ(view->t_level->text(), "1 LVL");

    // Sampled once a frame: a change shows by the end of the next frame.
    model->Level.SetValue(3);
    EXPECT_EQ(view->t_level->text(), "1 LVL");
    Frame();
    EXPECT_EQ(view->t_level->text(), "3 LVL");
    model->Level.SetValue(12);
    Frame();
    EXPECT_EQ(view->t_level->text(), "12 LVL");
}

// The start screen's stars are the save's: none lit before the level was ever won, then the best
// stars of a won play of this scene.
TEST_F(ScreensStartTest, TheStarsShowWhatTheSaveHoldsForTheScene) {
    for (int stored : {-1, 0, 2, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "stored " << stored);
        SettingsStore::DeleteAll();
        if (stored >= 0) SettingsStore::SetInt("BestStars0", stored);
        Load();
        Frame();
        ASSERT_EQ(view->i_stars.size(), 3u);
        const int lit = std::clamp(stored, 0, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(view->i_stars[static_cast<size_t>(i)]->color(), i < lit ? view->litStar : view->unlitStar)
                << "star " << i;
        EXPECT_NE(view->litStar, view->unlitStar);
    }
}

// The start button publishes startGame once, from the presenter with its caption; every receiver
// runs while the panel is still there; the panel is gone at the end of that frame.
TEST_F(ScreensStartTest, TheStartButtonPublishesStartGameThenThePanelGoes) {
    Load();
    Frame();
    Ref<SceneObject>   panelRef(panel);
    Ref<MainPresenter> presenter(panel->GetComponent<MainPresenter>());
    int                starts              = 0;
    bool               panelDuringDelivery = false;
    bool               fromPresenter       = false;
    std::string        data;
    Subscription       sub = Messages(MessageService::startGame).Subscribe([&](const MessageController& m) {
        ++starts;
        panelDuringDelivery = static_cast<bool>(panelRef);
        fromPresenter       = presenter && m.Sender().Get() == presenter.Get();
        data                = m.Data();
    });
    LogCapture         log;
    TapStart();
    sub.Dispose();

    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(panelDuringDelivery);
    EXPECT_TRUE(fromPresenter);
    EXPECT_EQ(data, "<color=#00c77b>Start game</color>");
    EXPECT_TRUE(log.Contains("<color=#00c77b>Start game</color>"));
    EXPECT_FALSE(panelRef) << "the start panel should be gone at the end of the frame";
    EXPECT_FALSE(presenter);
    EXPECT_EQ(scene().Find("MainPanel", true), nullptr);
    EXPECT_FALSE(UiSystem::ElementCenter("b_Start").has_value());
}

TEST_F(ScreensStartTest, ThePanelIsStillThereWhenTheClickIsDeliveredAndGoneAfterTheFrame) {
    Load();
    Frame();
    Ref<SceneObject> panelRef(panel);
    // Clicked from code in the middle of a frame's work: the panel goes at that frame's end.
    view->b_Start->Click();
    EXPECT_TRUE(panelRef);
    Frame();
    EXPECT_FALSE(panelRef);
}

// ---- The canvas controller -------------------------------------------------------------------------------

TEST_F(ScreensTest, CanvasRegistersWithTheModelAndFindsTheLowestDirectHud) {
    struct Case {
        const char*              what;
        std::vector<const char*> children; // "hud": a child with a ProgressView; "deep": one with it a level down
        int                      expected; // index of the child whose view is found; -1: none
    };
    const Case cases[] = {
        {"no HUD", {"plain", "plain"}, -1},
        {"first of two", {"plain", "hud", "hud"}, 1},
        {"first child", {"hud", "plain", "hud"}, 0},
        {"grandchildren are not searched", {"deep", "plain"}, -1},
        {"a direct one after a deep one", {"deep", "hud"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasController*          canvas = nullptr;
        std::vector<ProgressView*> views;
        Model*                     model = nullptr;
        LoadScene([&](Scene& s) {
            model             = AddModel(s);
            SceneObject* root = s.CreateObject("Canvas");
            root->AddComponent<Canvas>();
            canvas = root->AddComponent<CanvasController>();
            for (const char* kind : c.children) {
                SceneObject* child = s.CreateObject(kind, root->transform());
                s.CreateObject("Content", child->transform());
                if (std::string(kind) == "hud") views.push_back(child->AddComponent<ProgressView>());
                else if (std::string(kind) == "deep")
                    s.CreateObject("Inner", child->transform())->AddComponent<ProgressView>();
                if (std::string(kind) != "hud") views.push_back(nullptr);
            }
        });
        EXPECT_FALSE(model->Canvas());
        Frame();
        EXPECT_EQ(model->Canvas().Get(), canvas);
        EXPECT_EQ(canvas->progress.Get(), c.expected < 0 ? nullptr : views[static_cast<size_t>(c.expected)]);
        SceneManager::UnloadActive();
    }
}

// Extra panels slot in beside the start panel as direct children of the canvas: registered ones
// first (a name registered again is replaced), then the template's own, then the start panel on
// top. A HUD registered that way is the one the canvas finds.
TEST_F(ScreensTest, CanvasTemplateTakesRegisteredAndExtraPanelsBesideTheStartPanel) {
    ProgressView* hud   = nullptr;
    Model*        model = nullptr;
    AddPanelBuilder("Hud", [](SceneObject& canvas) { ui_build::MakePanel(canvas, "OldHud", false); });
    const Template canvasTemplate = CanvasTemplate({
        [](SceneObject& canvas) { ui_build::MakePanel(canvas, "WinPanel", false); },
    });
    // Registered after the template was made: still counts, and replaces the first "Hud".
    AddPanelBuilder("Hud", [&](SceneObject& canvas) {
        ui_build::PanelObjects p = ui_build::MakePanel(canvas, "HudPanel", false);
        hud                      = p.panel->AddComponent<ProgressView>();
    });
    LoadScene([&](Scene& s) {
        model = AddModel(s);
        Instantiate(canvasTemplate);
    });
    RemovePanelBuilder("Hud");
    Frame();

    SceneObject* canvas = scene().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    std::vector<std::string> children;
    for (Transform* c : canvas->transform()->children()) children.push_back(c->gameObject()->name());
    EXPECT_EQ(children, (std::vector<std::string>{"HudPanel", "WinPanel", "MainPanel", "PausePanel"}));
    auto* controller = canvas->GetComponent<CanvasController>();
    EXPECT_EQ(model->Canvas().Get(), controller);
    EXPECT_EQ(controller->progress.Get(), hud);
    // The HUD stays hidden until someone shows it; the start screen is up.
    EXPECT_FALSE(scene().Find("HudPanel")->transform()->GetChild(0)->gameObject()->activeSelf());
    EXPECT_TRUE(scene().Find("MainPanel")->transform()->GetChild(0)->gameObject()->activeSelf());

    // Once removed, later canvases are built without it.
    LoadScene([&](Scene& s) {
        AddModel(s);
        Instantiate(CanvasTemplate());
    });
    EXPECT_EQ(scene().Find("HudPanel", true), nullptr);
    EXPECT_NE(scene().Find("MainPanel", true), nullptr);
}

} // namespace
} // namespace rr::test
