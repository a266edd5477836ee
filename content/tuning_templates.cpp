// The tuning overlays and the marketing hand.
#include "content/tuning_templates.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"
#include "game/core/model.h"
#include "game/race/player_model.h"
#include "game/screens/marketing_hand.h"
#include "game/tuning/check.h"
#include "game/tuning/show_fps.h"
#include "game/tuning/stop_game.h"
#include "game/tuning/stop_game_button.h"
#include "game/tuning/toogle_enemy.h"
#include "game/tuning/tuning_row.h"
#include "game/tuning/tuning_slider.h"

#include <algorithm>
#include <cstdio>

namespace rr {

const std::vector<std::string>& TuningOverlayNames() {
    static const std::vector<std::string> names = {"ShowFPS",     "SliderBack", "SliderRun", "SliderFinishTime",
                                                   "ToogleEnemy", "StopGame",   "Check"};
    return names;
}

bool IsTuningOverlayName(std::string_view name) {
    const auto& names = TuningOverlayNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

namespace {

SceneObject* Child(SceneObject& parent, const std::string& name) {
    return parent.scene()->CreateObject(name, parent.transform());
}

// The value label of a row; it is drawn by the row, not by a canvas.
Ref<Text> Label(SceneObject& row, std::string text) {
    auto* label = Child(row, "Value")->AddComponent<Text>();
    label->SetText(std::move(text));
    return Ref<Text>(label);
}

// The runner's speed as it is now: a run's speed-up and a stumble change it on their own, so the
// tester sees what the runner really runs at next to what the slider last wrote.
std::function<std::string()> LiveSpeed(float (PlayerModel::*speed)() const) {
    return [speed]() -> std::string {
        Model*       m      = Model::Instance();
        SceneObject* runner = m ? m->PlayerGO.Value().Get() : nullptr;
        PlayerModel* pm     = runner ? runner->GetComponent<PlayerModel>() : nullptr;
        if (!pm) return {};
        char buf[32];
        std::snprintf(buf, sizeof buf, "(now %.1f)", static_cast<double>((pm->*speed)()));
        return buf;
    };
}

template <class S>
void SliderOverlay(SceneObject& obj, const char* caption, float min, float max,
                   std::function<std::string()> note = {}) {
    auto* slider = obj.AddComponent<Slider>();
    slider->SetMinValue(min);
    slider->SetMaxValue(max);
    auto* tuning  = obj.AddComponent<S>();
    tuning->value = Label(obj, "");
    auto* row     = obj.AddComponent<TuningRow>();
    row->caption  = caption;
    row->label    = tuning->value;
    row->note     = std::move(note);
}

void Overlay(SceneObject& root, const std::string& name, bool stopBehindButton) {
    SceneObject& obj = *Child(root, name);
    if (name == "ShowFPS") obj.AddComponent<ShowFPS>();
    else if (name == "SliderBack")
        SliderOverlay<SliderBack>(obj, "Charging speed", TuningRanges::chargeMin, TuningRanges::chargeMax,
                                  LiveSpeed(&PlayerModel::SpeedForCharging));
    else if (name == "SliderRun")
        SliderOverlay<SliderRun>(obj, "Run speed", TuningRanges::runMin, TuningRanges::runMax,
                                 LiveSpeed(&PlayerModel::SpeedForRun));
    else if (name == "SliderFinishTime")
        SliderOverlay<SliderFinishTime>(obj, "Finish time", TuningRanges::finishMin, TuningRanges::finishMax);
    else if (name == "ToogleEnemy") {
        obj.AddComponent<Toggle>()->SetIsOnWithoutNotify(true); // the opponent starts switched on
        auto* toggle                         = obj.AddComponent<ToogleEnemy>();
        toggle->text                         = Label(obj, "Враг On");
        obj.AddComponent<TuningRow>()->label = toggle->text;
    } else if (name == "StopGame") {
        obj.AddComponent<StopGame>();
        if (!stopBehindButton) return;
        obj.SetActive(false);
        SceneObject& button = *Child(root, "StopGameButton");
        button.AddComponent<Button>();
        button.AddComponent<StopGameButton>()->stopGame = Ref<SceneObject>(&obj);
        button.AddComponent<TuningRow>()->caption       = "Stop game (won)";
    } else if (name == "Check") obj.AddComponent<Check>();
}

} // namespace

void BuildTuning(Scene& scene, const std::vector<std::string>& placed, bool panel) {
    if (placed.empty() && !panel) return;
    SceneObject& root = *scene.CreateObject("Tuning");
    for (const std::string& name : TuningOverlayNames()) {
        const bool listed = std::find(placed.begin(), placed.end(), name) != placed.end();
        if (listed) Overlay(root, name, false);
        else if (panel) Overlay(root, name, true);
    }
}

Template MarketingHandTemplate() {
    return Template("MarketingHand", [](SceneObject& root) {
        auto* canvas         = root.AddComponent<Canvas>();
        canvas->sortingOrder = 1000; // over every panel and result screen
        // The same scale as the game's canvas: a finger's size at any screen shape.
        canvas->screenMatchMode = ScreenMatchMode::Expand;
        SceneObject* hand       = root.scene()->CreateObject("Hand", root.transform());
        auto*        rt         = hand->AddComponent<RectTransform>();
        // The pivot at the tip of the index finger, so the finger points where the touch is.
        rt->SetPivot(Vec2(52.0f / 128.0f, 1.0f - 22.0f / 160.0f));
        auto* image = hand->AddComponent<Image>();
        image->SetSprite(Sprites::kHand);
        image->SetNativeSize();
        image->SetRaycastTarget(false);
        rt->SetLocalScale(Vec3(1.5f, 1.5f, 1.0f)); // a hand about a finger's size on a phone
        hand->AddComponent<MarketingHand>();
    });
}

} // namespace rr
