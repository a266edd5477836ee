#pragma once
// WallLabelFade: keeps a wall's HP label out of the way until it matters. Hidden under the start
// screen (the labels would crowd its title and badge), faded in at `startGame`, then shown for the
// walls near the camera and faded out with depth, so the far labels do not pile up at the horizon.
// A label is also faded out where it would reach into the HUD's top band (the top row and the
// progress bar, `hudTop` canvas units down from the top of the screen): the HUD is see-through
// there, and a label under it would read through the bar. And one the camera comes very close to
// (the opening flight passes the walls) fades before it fills the screen.
//
// It drives the alpha of the CanvasGroup on its own object (the label's world-space canvas, whose
// RectTransform gives the label's size); without one it does nothing.
//
// A label costs a frame nothing while its alpha cannot change: it sleeps (Component::Sleep) until
// the race starts, and once faded in, while it is out of its scene's WallLabelWindow (the stretch
// ahead of the camera where it can show), which wakes it as the camera comes near.
#include "engine/scene/component.h"
#include "engine/ui/canvas.h"

namespace rr {

class WallLabelFade : public Component {
public:
    static constexpr float kFullUpTo = 20.0f; // depth ahead of the camera, world units
    static constexpr float kGoneFrom = 30.0f;
    static constexpr float kNearGone = 3.0f; // nearer than this the label is gone
    static constexpr float kNearFull = 5.5f;
    static constexpr float kRate     = 4.0f; // alpha per second when the race starts

    float hudTop = 0.0f; // canvas units from the top of the screen that the HUD covers; 0: none

    void Start() override;
    void Update() override;

    float alpha() const { return m_alpha; } // the label's alpha as last set

    // From the label's window: it is in reach of the camera now, or out of it (then it shows
    // nothing until it is back in).
    void OnWindow(bool in);

private:
    void  Apply();
    float OutOfTheHud(const Camera& cam) const;
    // Faded in, and with a group whose alpha it sets: out of the window it may sleep.
    bool Settled() const { return m_intro >= 1.0f && m_group; }

    bool             m_started  = false;
    bool             m_inWindow = true;
    float            m_intro    = 0.0f;
    float            m_alpha    = 0.0f;
    Ref<CanvasGroup> m_group; // looked up again only while there is none
};

} // namespace rr
