#include "game/tuning/show_fps.h"

#include "engine/core/time.h"

#include <cmath>

namespace rr {

void ShowFPS::Start() {
    style      = GuiStyle{};
    style.size = 50.0f;
    style.bold = true;
}

void ShowFPS::OnGUI() {
    const float dt = Time::deltaTime();
    if (dt <= 0.0f) return; // a paused or first frame has no rate to show
    fps = 1.0f / dt;
    GuiLayoutLabel(Caption(fps), style);
}

std::string ShowFPS::Caption(float framesPerSecond) {
    // An exact 60 Hz frame is 0.016666668 s as a float, whose reciprocal is 59.999996: a
    // millionth more keeps it at 60 without lifting any real rate past a whole number.
    const double whole = std::floor(static_cast<double>(framesPerSecond) * (1.0 + 1e-6));
    if (!std::isfinite(whole)) return "FPS: 0";
    return "FPS: " + std::to_string(static_cast<long long>(whole));
}

} // namespace rr
