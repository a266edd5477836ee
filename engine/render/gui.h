#pragma once
// Immediate-mode labels for the GUI pass (OnGUI): debug read-outs, tuning overlays.
//
// GUI coordinates are those of immediate-mode GUIs (and of ImGui): pixels with the origin at the
// TOP-left of the screen, y growing downward. (The game's screen maths is bottom-left; only the
// GUI pass uses top-left.)
// Labels are collected headless too (GuiDrawList(), for tests) and drawn by the renderer over
// everything else at the end of the GUI pass, before ImGui's own windows.
#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

#include <string_view>

namespace rr {

struct GuiRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

struct GuiStyle {
    float     size = 20.0f; // font size in pixels
    bool      bold = false;
    Vec4      color{1.0f};
    TextAlign align = TextAlign::UpperLeft;
};

// A label in `rect`. Rich-text colour tags in the text ("<color=yellow>…</color>",
// "<color=#5FEB3B>…</color>") colour the enclosed text.
void GuiLabel(GuiRect rect, std::string_view text, const GuiStyle& style = {});
// An automatically laid-out label: labels of one GUI pass stack downward from the top-left
// corner, one line each (line height 1.25 × the font size).
void GuiLayoutLabel(std::string_view text, const GuiStyle& style = {});

// This frame's labels, in screen pixels with the origin at the BOTTOM-left like every UiDrawList
// (converted from the GUI rects). Cleared at the start of each GUI pass.
const UiDrawList& GuiDrawList();
// Clears the labels and the automatic layout (the ImGui layer calls it as the GUI pass begins;
// labels from an older frame are dropped on their own too).
void GuiBeginPass();

} // namespace rr
