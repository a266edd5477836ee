#pragma once
// What the interface toolkit hands the renderer each frame: quads and text in screen pixels
// (origin bottom-left), in drawing order. The toolkit fills it headless too; the renderer only
// draws it.
#include "engine/core/math.h"

#include <string>
#include <vector>

namespace rr {

enum class FillMethod { None, Horizontal, Vertical, Radial360 };
enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct UiDrawCmd {
    enum class Kind { Sprite, Text };
    Kind  kind = Kind::Sprite;
    Vec2  min{0.0f}, max{0.0f}; // screen rect in pixels
    float rotation = 0.0f;      // degrees, counter-clockwise, around `pivot`
    Vec2  pivot{0.5f};          // 0–1 in the rect
    Vec4  color{1.0f};
    // Sprite: a generated sprite by name ("" or "white" is a plain quad; see the renderer's atlas).
    std::string sprite;
    FillMethod  fill       = FillMethod::None;
    float       fillAmount = 1.0f;  // 0–1
    bool        fillOrigin = false; // false: from left/bottom/top (radial); true: the other side
    // Text: laid out inside the rect.
    std::string text;
    float       fontSize = 36.0f; // pixels
    bool        bold     = true;
    TextAlign   align    = TextAlign::MiddleCenter;
    // Clipping (a scroll view's viewport): when set, only the part inside [clipMin, clipMax]
    // (screen pixels) is drawn.
    bool clip = false;
    Vec2 clipMin{0.0f}, clipMax{0.0f};
    // Drawn by a world-space canvas (a label over a wall): it moves and grows with the camera.
    bool world = false;
};

struct UiDrawList {
    std::vector<UiDrawCmd> cmds;
    void                   Clear() { cmds.clear(); }
};

} // namespace rr
