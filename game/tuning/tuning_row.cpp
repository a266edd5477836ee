/*
 * Draws a scene widget as an ImGui row and feeds the tester's input back into it. On each GUI pass
 * OnGUI picks the widget, opens the shared window and calls the matching row function. That
 * function reads the widget's current state, draws it, writes back a change and returns the
 * rectangle kept for widgetRect.
 */
#include "game/tuning/tuning_row.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"

#include <imgui.h>

namespace rr {

namespace {
// The window starts at the bottom-left corner, clear of the HUD at the top and of the runners in
// the middle; it can be moved and folded.
constexpr float kMargin = 8.0f;

const char* LabelText(const Ref<Text>& label) { return label ? label->text().c_str() : ""; }

// Must directly follow the widget's own ImGui call. Corners (8, 100) and (108, 120) become
// position (8, 100), size 100 by 20.
GuiRect LastItem() {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    return GuiRect{min.x, min.y, max.x - min.x, max.y - min.y};
}

GuiRect SliderRow(Slider& slider, const std::string& caption, const Ref<Text>& label,
                  const std::function<std::string()>& note) {
    ImGui::TextUnformatted(caption.c_str());
    ImGui::SameLine(ImGui::GetFontSize() * 8.0f);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 10.0f);
    float v = slider.value();
    // No number on the slider itself: the label beside it is the one the game keeps.
    if (ImGui::SliderFloat("##slider", &v, slider.minValue(), slider.maxValue(), "")) slider.SetValue(v);
    // Taken before the label and note are drawn, as each of them becomes the last item in turn.
    const GuiRect at = LastItem();
    ImGui::SameLine();
    ImGui::TextUnformatted(LabelText(label));
    if (note) {
        const std::string text = note();
        if (!text.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", text.c_str());
        }
    }
    return at;
}

GuiRect ToggleRow(Toggle& toggle, const Ref<Text>& label) {
    bool on = toggle.isOn();
    // ImGui builds the ID only from "###" onwards, so a changing label text leaves the check box's
    // identity alone.
    if (ImGui::Checkbox((std::string(LabelText(label)) + "###toggle").c_str(), &on)) toggle.SetIsOn(on);
    return LastItem();
}

GuiRect ButtonRow(Button& button, const std::string& caption) {
    if (ImGui::Button(caption.c_str())) button.Click();
    return LastItem();
}
} // namespace

void TuningRow::OnGUI() {
    if (!ImGui::GetCurrentContext()) return; // no ImGui layer in this program
    auto* slider = GetComponent<Slider>();
    auto* toggle = slider ? nullptr : GetComponent<Toggle>();
    auto* button = slider || toggle ? nullptr : GetComponent<Button>();
    if (!slider && !toggle && !button) return;

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The pivot (0, 1) pins the window's bottom-left corner: on a display 720 high it sits at y =
    // 712.
    ImGui::SetNextWindowPos(ImVec2(kMargin, display.y - kMargin), ImGuiCond_FirstUseEver, ImVec2(0.0f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.8f);
    const bool open =
        ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    if (open) {
        const Selectable& widget = slider   ? static_cast<Selectable&>(*slider)
                                   : toggle ? static_cast<Selectable&>(*toggle)
                                            : static_cast<Selectable&>(*button);
        // Read once, so BeginDisabled and EndDisabled stay paired even if a listener changes the
        // widget's state during the row.
        const bool        takes  = widget.IsInteractable();
        // Rows reuse the same IDs, such as "##slider"; the component's address keeps them apart in
        // the shared window.
        ImGui::PushID(this);
        if (!takes) ImGui::BeginDisabled();
        _widgetRect = slider   ? SliderRow(*slider, caption, label, note)
                      : toggle ? ToggleRow(*toggle, label)
                               : ButtonRow(*button, caption);
        if (!takes) ImGui::EndDisabled();
        ImGui::PopID();
    }
    // ImGui requires End after every Begin, even when Begin returns false for a folded window.
    ImGui::End();
}

} // namespace rr
