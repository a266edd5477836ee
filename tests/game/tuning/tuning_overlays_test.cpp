// The tuning overlays in a level scene: the frame rate, the three sliders, the opponent switch,
// and ending the level as won, placed by the level file or by the --tuning panel.
#include "tests/support/level_harness.h"

#include "content/tuning_templates.h"
#include "engine/platform/analytics.h"
#include "engine/render/gui.h"
#include "engine/render/imgui_layer.h"
#include "engine/ui/widgets.h"
#include "game/race/player_controller.h"
#include "game/tuning/show_fps.h"
#include "game/tuning/stop_game_button.h"
#include "game/tuning/toogle_enemy.h"
#include "game/tuning/tuning_row.h"
#include "game/tuning/tuning_slider.h"

#include <imgui.h>

namespace rr::test {
namespace {

// Loads a level with chosen overlays, works their widgets or feeds them input, and checks the
// three places where an effect can show: the runner or level model, the row's label, and the
// messages and log lines heard. Tests go through LoadWith first, then reach the overlays by object
// name, since On and Overlay search the scene that was loaded last. Effects that take time are
// waited for by stepping frames, while a widget's own write is checked with no frame in between.
// The ImGui layer goes in after the scene fixture is set up and comes out after the scene is torn
// down, so a scene with tuning rows does not outlive it.
class TuningTest : public LevelSceneTest {
protected:
    void SetUp() override {
        LevelSceneTest::SetUp();
        ImGuiLayer::Install();
    }
    void TearDown() override {
        LevelSceneTest::TearDown();
        ImGuiLayer::Uninstall();
    }
    // The test level with these overlays placed by its file, or with the whole panel.
    void LoadWith(std::vector<std::string> overlays, bool panel = false, json level = ValidLevel()) {
        LevelSpec lv   = Spec(level);
        lv.tuning      = std::move(overlays);
        lv.tuningPanel = panel;
        Load(lv);
    }
    // Switched-off objects are found too: the panel's StopGame is looked up this way while it is
    // inactive.
    SceneObject*          Overlay(const char* name) { return scene().Find(name, true); }
    // Null both when the object is missing and when it lacks the component, so a test that
    // dereferences the result relies on the overlay having been placed by LoadWith.
    template <class T> T* On(const char* name) {
        SceneObject* o = Overlay(name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    std::string LabelOf(const char* name) {
        auto* row = On<TuningRow>(name);
        return row && row->label ? row->label->text() : "<no label>";
    }
    SceneObject* enemy() { return model()->EnemyGO.Value().Get(); }
    // The panel object itself may be active all along; what counts is whether its first child is
    // active in the hierarchy. A missing or childless panel counts as not shown.
    bool         Shown(const char* panel) {
                SceneObject* p = scene().Find(panel, true);
                return p && p->transform()->childCount() > 0 && p->transform()->GetChild(0)->gameObject()->activeInHierarchy();
    }
    void Start() {
        Send(MessageService::startGame);
        Frame();
    }
    static void Send(int id) { Publish(MessageController::Create(nullptr, id)); }
    // Matches the exact text as well as the id, so it tells this overlay's stop from one sent for
    // another reason, which HeardAny cannot. It searches everything heard so far, including during
    // loading.
    bool        HeardStop(const std::string& data) const {
               for (const auto& h : heard)
            if (h.id == MessageService::stopGame && h.data == data) return true;
        return false;
    }
};

// ---- The frame rate --------------------------------------------------------------------------------

TEST(ShowFPSCaption, TheWholePartOfTheRateCutOff) {
    struct Case {
        float       dt;
        const char* text;
    };
    // Caption takes a rate, so each frame time is inverted first: 0.021 s gives 47.62 and shows
    // 47, where rounding would show 48. The 1/60 case makes sure the float round trip does not
    // drop to 59.
    for (const Case c : {Case{static_cast<float>(1.0 / 60.0), "FPS: 60"}, Case{0.021f, "FPS: 47"},
                         Case{1.0f / 30.0f, "FPS: 30"}, Case{0.0199f, "FPS: 50"}, Case{0.5f, "FPS: 2"}})
        EXPECT_EQ(ShowFPS::Caption(1.0f / c.dt), c.text) << c.dt;
}

TEST_F(TuningTest, ShowFPSDrawsTheLastFramesRateInBigBoldType) {
    LoadWith({"ShowFPS"});
    Frame();
    ASSERT_FALSE(GuiDrawList().cmds.empty());
    EXPECT_EQ(GuiDrawList().cmds.back().text, "FPS: 60");
    FrameLoop::Frame(0.021);
    // Taken only after the second frame, because each frame draws its own label and the one read
    // above belongs to the frame before.
    const UiDrawCmd& label = GuiDrawList().cmds.back();
    EXPECT_EQ(label.text, "FPS: 47");
    EXPECT_NEAR(ShowFPS::fps, 47.619f, 1e-3f);
    EXPECT_EQ(label.fontSize, 50.0f);
    EXPECT_TRUE(label.bold);
}

// ---- The sliders -----------------------------------------------------------------------------------

TEST_F(TuningTest, EachSliderStartsAtItsValueAndWritesEveryChangeStraightIn) {
    json level                = ValidLevel();
    // The two speeds differ from each other and from the finish time, so a slider bound to the
    // wrong field fails on its start value.
    level["player"]["runner"] = {{"SpeedForRun", 8}, {"SpeedForCharging", 2.5}};
    level["model"]            = {{"FinishTime", 7.5}};
    LoadWith({"SliderBack", "SliderRun", "SliderFinishTime"}, false, level);
    struct Case {
        const char*            overlay;
        float                  start, moved;
        const char*            startText;
        const char*            movedText;
        // A function rather than a stored number, so the model is read again after the slider has
        // moved.
        std::function<float()> live;
    };
    PlayerModel* runner  = runnerModel();
    // The texts also pin the number format: 12.0 shows without a decimal point, and 0.1, which a
    // float cannot hold exactly, still shows as 0.1.
    const Case   cases[] = {
          {"SliderRun", 8.0f, 12.0f, "8", "12", [&] { return runner->SpeedForRun(); }},
          {"SliderBack", 2.5f, 4.25f, "2.5", "4.25", [&] { return runner->SpeedForCharging(); }},
          {"SliderFinishTime", 7.5f, 0.1f, "7.5", "0.1", [&] { return model()->FinishTime; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlay);
        auto* slider = On<Slider>(c.overlay);
        ASSERT_NE(slider, nullptr);
        EXPECT_FLOAT_EQ(slider->value(), c.start);
        EXPECT_EQ(LabelOf(c.overlay), c.startText);
        slider->SetValue(c.moved);
        EXPECT_FLOAT_EQ(c.live(), c.moved); // at once, not at the next frame
        EXPECT_EQ(LabelOf(c.overlay), c.movedText);
    }
}

TEST_F(TuningTest, PlacingTheSliderWritesNothingBackEvenWhenItsRangeClampsIt) {
    json level                = ValidLevel();
    level["player"]["runner"] = {{"SpeedForRun", 40}}; // beyond the run slider's range
    LoadWith({"SliderRun"}, false, level);
    auto* slider = On<Slider>("SliderRun");
    EXPECT_FLOAT_EQ(slider->value(), TuningRanges::runMax);
    // If placing the slider fired its change handler, the clamped value would land here and merely
    // showing the overlay would slow the runner. The label follows the model's 40 too, not the
    // slider's position.
    EXPECT_FLOAT_EQ(runnerModel()->SpeedForRun(), 40.0f);
    EXPECT_EQ(LabelOf("SliderRun"), "40");
}

TEST_F(TuningTest, TheRunSliderChangesHowFastTheRunnerRuns) {
    LoadWith({"SliderRun"});
    Start();
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::showTap); }, 20.0));
    Frame();
    Input::FeedDown({540.0f, 900.0f});
    Input::FeedUp({540.0f, 900.0f}); // the tap that starts the race
    Frame();
    // The exact charge for the first wall (glass) and release: the run ramps up to 8, no stumble.
    const float stop = runnerModel()->defPos.z;
    // The middle of the glass wall's matching range, as far as possible from both edges, so a
    // frame's worth of overshoot while charging still counts as a match.
    const float back = (LayoutRules::MatchLow(WallType::Glass, runnerModel()->maxDistance) +
                        LayoutRules::MatchHigh(WallType::Glass, runnerModel()->maxDistance)) *
                       0.5f;
    Input::FeedDown({540.0f, 900.0f});
    // Charging moves the runner backwards from its stop: with a stop at 10 and a distance of 3,
    // the finger stays down until z is 7 or less.
    ASSERT_TRUE(RunWhile([&] { return z() > stop - back; }, 20.0));
    Input::FeedUp({540.0f, 900.0f});
    // Moved during the speed-up, the value is overwritten by the ramp's end (the run speed).
    Frame();
    On<Slider>("SliderRun")->SetValue(18.0f);
    // The slider has just made the value 18, so this wait ends only when the ramp itself writes
    // exactly 8 over it.
    ASSERT_TRUE(RunWhile([&] { return runnerModel()->SpeedForRun() != 8.0f; }, 3.0));
    // Moved after it, it holds: the runner runs at 20.
    On<Slider>("SliderRun")->SetValue(20.0f);
    const float from = z();
    RunUntil(Time::timeAsDouble() + 0.1);
    // At 20 the runner covers 2 units in 0.1 s, and 1.85 to 2.15 passes; the old speed of 8 would
    // give only 0.8.
    EXPECT_NEAR((z() - from) / 0.1f, 20.0f, 1.5f);
    EXPECT_FLOAT_EQ(runnerModel()->SpeedForRun(), 20.0f);
    EXPECT_EQ(Ratings(), std::vector<std::string>{"GREAT"});
}

// The row draws the slider in the ImGui window; dragging it there moves the widget, which writes.
TEST_F(TuningTest, DraggingTheSliderInTheTuningWindowWritesTheValue) {
    LoadWith({"SliderRun"});
    Frames(3); // the window has its size and place
    auto*         row = On<TuningRow>("SliderRun");
    const GuiRect at  = row->widgetRect();
    ASSERT_GT(at.width, 20.0f);
    ImGuiIO& io    = ImGui::GetIO();
    // Sets ImGui's input state directly and then steps one frame, as ImGui acts on the mouse only
    // when a frame runs.
    auto     mouse = [&](float x, bool down) {
        io.MousePos     = ImVec2(x, at.y + at.height * 0.5f);
        io.MouseDown[0] = down;
        Frame();
    };
    // The pointer first rests on the slider with the button up, so the next call is seen as a new
    // press on it and starts the drag.
    mouse(at.x + 2.0f, false);
    mouse(at.x + 2.0f, true);
    EXPECT_NEAR(runnerModel()->SpeedForRun(), TuningRanges::runMin, 0.5f);
    mouse(at.x + at.width - 1.0f, true);
    // Released at the same spot, so letting go does not change the value checked below.
    mouse(at.x + at.width - 1.0f, false);
    EXPECT_NEAR(runnerModel()->SpeedForRun(), TuningRanges::runMax, 0.5f);
    EXPECT_EQ(LabelOf("SliderRun"), TuningSlider::NumberText(runnerModel()->SpeedForRun()));
    io.MousePos = ImVec2(-1.0f, -1.0f);
}

// ---- The opponent switch ---------------------------------------------------------------------------

TEST_F(TuningTest, EveryToggleFlipsTheOpponentWhateverTheToggleSays) {
    LoadWith({"ToogleEnemy"});
    auto* toggle = On<Toggle>("ToogleEnemy");
    ASSERT_NE(enemy(), nullptr);
    EXPECT_EQ(LabelOf("ToogleEnemy"), "Враг On");
    toggle->SetIsOn(false);
    EXPECT_FALSE(enemy()->activeSelf());
    EXPECT_EQ(LabelOf("ToogleEnemy"), "Враг Off");
    toggle->SetIsOn(true);
    EXPECT_TRUE(enemy()->activeSelf());
    EXPECT_EQ(LabelOf("ToogleEnemy"), "Враг On");

    // An opponent switched off elsewhere is switched on by the next change, whichever way it goes.
    enemy()->SetActive(false);
    // The toggle goes off while the opponent comes on: the handler inverts the opponent's own
    // active state and does not copy the toggle's, so the two can run opposite. The label sides
    // with the opponent.
    toggle->SetIsOn(false);
    EXPECT_TRUE(enemy()->activeSelf());
    EXPECT_EQ(LabelOf("ToogleEnemy"), "Враг On");
}

TEST_F(TuningTest, WithoutAnOpponentTheSwitchDoesNothing) {
    json level     = ValidLevel();
    level["model"] = {{"isWithEnemy", false}};
    level.erase("enemy");
    LoadWith({"ToogleEnemy"}, false, level);
    On<Toggle>("ToogleEnemy")->SetIsOn(false);
    On<Toggle>("ToogleEnemy")->SetIsOn(true);
    EXPECT_EQ(LabelOf("ToogleEnemy"), "Враг On");
    // The log line shows that the handler ran and found nobody to switch, rather than not being
    // called at all.
    EXPECT_TRUE(log.Contains("no opponent to switch"));
}

// ---- Ending the level --------------------------------------------------------------------------------

TEST_F(TuningTest, AStopGamePlacedByTheFileEndsTheLevelAtItsStart) {
    LoadWith({"StopGame"});
    // No start message and no frame come before this check: an active StopGame has already ended
    // the level by the time loading returns.
    EXPECT_TRUE(model()->IsWin());
    EXPECT_TRUE(HeardStop("<color=#efa94a>Stop game</color>"));
    EXPECT_TRUE(log.Contains("<color=#efa94a>Stop game</color>\nStopGame (StopGame)"));
    EXPECT_TRUE(RunWhile([&] { return !Shown("WinPanel"); }, 3.0));
}

TEST_F(TuningTest, TheStopButtonEndsTheLevelAsWonMidRace) {
    std::vector<AnalyticsEvent> sent;
    Analytics::Listen([&](const AnalyticsEvent& e) { sent.push_back(e); });
    // Declared after the event list, so it is destroyed first and the listener is gone before the
    // list it writes to. It also runs when a failed ASSERT leaves the test early.
    struct Unlisten {
        ~Unlisten() { Analytics::Listen({}); }
    } unlisten;
    LoadWith({}, true);
    // The panel's StopGame waits switched off, otherwise the level would end on loading as in the
    // test above.
    EXPECT_FALSE(Overlay("StopGame")->activeSelf());
    Start();
    ASSERT_TRUE(RunWhile([&] { return !HeardAny(MessageService::showTap); }, 20.0));
    Frame();
    Input::FeedDown({540.0f, 900.0f});
    Input::FeedUp({540.0f, 900.0f});
    Frame();
    ASSERT_NE(runner()->GetComponent<WallMove>(), nullptr);
    Input::FeedDown({540.0f, 900.0f}); // charging when the tester ends the level
    Frames(20);
    EXPECT_FALSE(HeardAny(MessageService::stopGame));

    // The guard keeps front() off an empty list; a missing start event is then reported by the
    // size check below.
    const double startedAt = sent.empty() ? -1.0 : sent.front().gameTime;
    On<Button>("StopGameButton")->Click();
    Frame();
    EXPECT_TRUE(model()->IsWin());
    // The level's start and then its completion, "Level1", with the time played in whole seconds.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].status, static_cast<int>(ProgressionStatus::Start));
    EXPECT_EQ(sent[0].progression, "Level1");
    EXPECT_EQ(sent[1].status, static_cast<int>(ProgressionStatus::Complete));
    EXPECT_EQ(sent[1].progression, "Level1");
    ASSERT_TRUE(sent[1].score.has_value());
    // Half a second is the most that rounding to the nearest second can add or remove: 7.4 s sent
    // as 7 is 0.4 off. Cutting 7.8 down to 7 would fail.
    EXPECT_NEAR(static_cast<double>(*sent[1].score), sent[1].gameTime - startedAt, 0.5 + 1e-6);
    EXPECT_TRUE(HeardStop("<color=#efa94a>Stop game</color>"));
    Frame();
    EXPECT_EQ(runner()->GetComponent<WallMove>(), nullptr); // the runner's race is over
    EXPECT_FALSE(On<Button>("StopGameButton")->interactable());
    Input::FeedUp({540.0f, 900.0f});

    // The win screen comes up (2 s later), the lose screen does not.
    EXPECT_FALSE(Shown("WinPanel"));
    EXPECT_TRUE(RunWhile([&] { return !Shown("WinPanel"); }, 3.0));
    // Checked only once the win panel is up, when a result screen has had its time to appear.
    EXPECT_FALSE(Shown("LosePanel"));
}

TEST_F(TuningTest, ALevelAlreadyLostCannotBeEndedAsWon) {
    LoadWith({}, true);
    Start();
    // The loss is staged by hand, with the result set before the stop message goes out, so whoever
    // hears the message finds the level already lost.
    model()->SetIsWin(false);
    Publish(MessageController::Create(nullptr, MessageService::stopGame, "<color=red>Enemy first!</color>"));
    Frame();
    auto* button = On<Button>("StopGameButton");
    EXPECT_FALSE(button->interactable());
    button->Click(); // greyed out: nothing happens
    Frame();
    EXPECT_FALSE(model()->IsWin());
    EXPECT_FALSE(Overlay("StopGame")->activeSelf());
}

TEST_F(TuningTest, ThePanelCarriesEveryOverlayOnceWithTheFilesOwnKept) {
    LoadWith({"SliderRun", "Check"}, true);
    for (const std::string& name : TuningOverlayNames()) {
        // Counts the children by name, because a lookup would return one match and hide a
        // duplicate.
        int n = 0;
        for (Transform* child : scene().Find("Tuning")->transform()->children())
            n += child->gameObject()->name() == name ? 1 : 0;
        EXPECT_EQ(n, 1) << name;
    }
    EXPECT_NE(Overlay("StopGameButton"), nullptr);
    EXPECT_FALSE(HeardStop("<color=#efa94a>Stop game</color>"));
}

} // namespace
} // namespace rr::test
