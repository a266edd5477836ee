#pragma once
// TuningRow: draws the widget of its scene object (a Slider, a Toggle or a Button) as one row of
// the "Tuning" window of the Dear ImGui layer, and hands what the tester does to that widget as a
// tap on it would (SetValue, SetIsOn, Click), so the widget's own listeners run as for any input.
//
//   slider   caption, the slider, then the text of `label` (and `note`)
//   toggle   a check box with the text of `label`
//   button   a button reading `caption`
//
// Rows of several objects share the one window, in scene order. A widget that is not
// interactable is drawn greyed out and takes nothing.
#include "engine/render/gui.h"
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"

#include <functional>
#include <string>

namespace rr {

class TuningRow : public Component {
public:
    static constexpr const char* kWindow = "Tuning";

    std::string                  caption;
    Ref<Text>                    label;
    std::function<std::string()> note; // optional, drawn greyed after a slider's label (a live value)

    void OnGUI() override;

    // Where the widget was drawn in the last GUI pass, in ImGui's display coordinates (origin
    // top-left); empty before. For tests and tools that point at it.
    GuiRect widgetRect() const { return _widgetRect; }

private:
    GuiRect _widgetRect;
};

} // namespace rr
