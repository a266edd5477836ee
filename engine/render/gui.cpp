#include "engine/render/gui.h"

#include "engine/core/time.h"
#include "engine/input/input.h"

#include <string>

namespace rr {
namespace {
struct GuiState {
    UiDrawList list;
    float      layoutY = 0.0f; // next automatic label's top, GUI coordinates
    uint64_t   frame   = ~0ull;
};
GuiState& State() {
    static GuiState s;
    return s;
}
// Labels from an earlier frame go even when no ImGui layer begins the passes (tests, tools).
GuiState& Fresh() {
    GuiState& s = State();
    if (s.frame != Time::frameCount()) {
        s.list.Clear();
        s.layoutY = 0.0f;
        s.frame   = Time::frameCount();
    }
    return s;
}
constexpr float kLayoutMargin = 4.0f;
} // namespace

void GuiBeginPass() {
    GuiState& s = State();
    s.list.Clear();
    s.layoutY = 0.0f;
    s.frame   = Time::frameCount();
}

const UiDrawList& GuiDrawList() { return Fresh().list; }

void GuiLabel(GuiRect rect, std::string_view text, const GuiStyle& style) {
    GuiState& s = Fresh();
    UiDrawCmd c;
    c.kind = UiDrawCmd::Kind::Text;
    // GUI rects are top-left based; the draw list is bottom-left based.
    const float H = static_cast<float>(Screen::height());
    c.min         = Vec2(rect.x, H - (rect.y + rect.height));
    c.max         = Vec2(rect.x + rect.width, H - rect.y);
    c.color       = style.color;
    c.text        = std::string(text);
    c.fontSize    = style.size;
    c.bold        = style.bold;
    c.align       = style.align;
    s.list.cmds.push_back(std::move(c));
}

void GuiLayoutLabel(std::string_view text, const GuiStyle& style) {
    GuiState&   s      = Fresh();
    const float height = style.size * 1.25f;
    GuiRect     r{kLayoutMargin, s.layoutY + kLayoutMargin, static_cast<float>(Screen::width()) - 2 * kLayoutMargin,
              height};
    s.layoutY += height;
    GuiLabel(r, text, style);
}

} // namespace rr
