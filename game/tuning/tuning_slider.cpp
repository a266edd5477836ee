/*
 * Ties a slider to one live value. Start calls the subclass's Bind, then Read for the starting
 * position; later slider changes go through OnSliderChanged to the label and Write. The subclasses
 * here reach their values through the model.
 */
#include "game/tuning/tuning_slider.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "game/core/model.h"

#include <charconv>

namespace rr {

void TuningSlider::Start() {
    slider = GetComponent<Slider>();
    if (!slider) {
        LogError(ToString() + ": no slider on its object; nothing to tune with");
        return;
    }
    // Bind must succeed before Read, which uses what it found without a check of its own.
    if (!Bind()) return;
    // Placed before the listener is attached, so placing it writes nothing back.
    const float current = Read();
    slider->SetValue(current);
    // Written by hand, since OnSliderChanged is not subscribed yet.
    if (Text* label = value.Get()) label->SetText(NumberText(current));
    slider->onValueChanged().Subscribe([this](float v) { OnSliderChanged(v); }).AddTo(this);
}

void TuningSlider::OnSliderChanged(float v) {
    if (Text* label = value.Get()) label->SetText(NumberText(v));
    Write(v);
}

std::string TuningSlider::NumberText(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars adds no terminating zero, so the string is cut at `end`: 2.5 gives the three
    // characters "2.5".
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

bool RunnerSlider::Bind() {
    Model*       m      = Model::Instance();
    SceneObject* runner = m ? m->PlayerGO.Value().Get() : nullptr;
    model               = runner ? runner->GetComponent<PlayerModel>() : nullptr;
    if (!model) LogError(ToString() + ": found no player runner with a PlayerModel; the slider tunes nothing");
    return static_cast<bool>(model);
}

bool SliderFinishTime::Bind() {
    if (!Model::Instance()) LogError(ToString() + ": found no model; the slider tunes nothing");
    return Model::Instance() != nullptr;
}

// The model goes with its scene, and so does this component: while it lives, the model does.
float SliderFinishTime::Read() const { return Model::Instance()->FinishTime; }
void  SliderFinishTime::Write(float v) {
     if (Model* m = Model::Instance()) m->FinishTime = v;
}

} // namespace rr
