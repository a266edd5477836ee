#pragma once
// The three tuning sliders: each binds a slider on its own scene object to one tuning value.
//
//   SliderBack        the player runner's SpeedForCharging (its PlayerModel)
//   SliderRun         the player runner's SpeedForRun
//   SliderFinishTime  the model's FinishTime
//
// At activation the slider is put at the value's current value and the label shows it; from then
// on every change of the slider shows the new value on the label and writes it straight into the
// live value (nothing is saved: the next scene starts from its own values). The movement's own
// speed changes may overwrite a written speed later (a run's speed-up ends at the run speed the
// runner started the level with). The range is the slider's own.
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/widgets.h"
#include "game/race/player_model.h"

#include <string>

namespace rr {

class TuningSlider : public Component {
public:
    Ref<Text>   value;  // the label showing the value
    Ref<Slider> slider; // taken from the same scene object at activation

    void Start() override;

    // The shortest text that reads back as `v`, with a point as the decimal separator whatever
    // the locale ("8", "2.5", "12").
    static std::string NumberText(float v);

protected:
    // Finds what holds the tuned value; false (and a log line) when there is nothing to tune.
    virtual bool  Bind()         = 0;
    virtual float Read() const   = 0;
    virtual void  Write(float v) = 0;

private:
    void OnSliderChanged(float v);
};

// The runner speeds live on the PlayerModel of the model's PlayerGO.
class RunnerSlider : public TuningSlider {
public:
    Ref<PlayerModel> model; // found at activation

protected:
    bool Bind() override;
};

class SliderBack : public RunnerSlider {
protected:
    float Read() const override { return model->SpeedForCharging(); }
    void  Write(float v) override {
        if (PlayerModel* m = model.Get()) m->SetSpeedForCharging(v);
    }
};

class SliderRun : public RunnerSlider {
protected:
    float Read() const override { return model->SpeedForRun(); }
    void  Write(float v) override {
        if (PlayerModel* m = model.Get()) m->SetSpeedForRun(v);
    }
};

class SliderFinishTime : public TuningSlider {
protected:
    bool  Bind() override;
    float Read() const override;
    void  Write(float v) override;
};

} // namespace rr
