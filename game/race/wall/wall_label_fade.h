#pragma once
// WallLabelFade: keeps a wall's HP label out of the way until it matters. Hidden under the start
// screen (the labels would crowd its title and badge), faded in at `startGame`, then shown for the
// walls near the camera and faded out with depth, so the far labels do not pile up at the horizon
// behind the HUD's top row. It drives the alpha of the CanvasGroup on its own object (the label's
// world-space canvas); without one it does nothing.
#include "engine/scene/component.h"
#include "engine/ui/canvas.h"

namespace rr {

class WallLabelFade : public Component {
public:
    static constexpr float kFullUpTo = 20.0f; // depth ahead of the camera, world units
    static constexpr float kGoneFrom = 30.0f;
    static constexpr float kRate     = 4.0f; // alpha per second when the race starts

    void Start() override;
    void Update() override;

private:
    void Apply();

    bool             m_started = false;
    float            m_intro   = 0.0f;
    Ref<CanvasGroup> m_group; // looked up again only while there is none
};

} // namespace rr
