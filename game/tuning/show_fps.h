#pragma once
// ShowFPS: the frame rate of the last frame, "FPS: " and its whole part, in big bold type at the
// top-left corner of the screen.
#include "engine/render/gui.h"
#include "engine/scene/component.h"

#include <string>

namespace rr {

class ShowFPS : public Component {
public:
    static inline float fps = 0.0f; // frames per second of the last frame drawn by any ShowFPS
    GuiStyle            style;      // built at activation: 50 pixels, bold

    void Start() override;
    void OnGUI() override;

    // "FPS: " and the whole part of `framesPerSecond` (cut off, not rounded).
    static std::string Caption(float framesPerSecond);
};

} // namespace rr
