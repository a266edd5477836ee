#pragma once
// PauseView: the pause screen. When the app loses its focus or goes to the background
// (Input::focusLost, or focus still away) it stops the game where it stands: game time stands
// still (time scale 0) and the game's pointer reads are frozen (Input::SetFrozen), and it shows
// "PAUSED" with "TAP TO RESUME". A tap (a press and its release, with the focus back) resumes:
// the time scale the game had comes back, the pointer is handed back, and the tap itself never
// reaches the game (no run, no click). A scene unloaded while paused gives the time and the
// pointer back as well.
//
// The canvas template puts it on its own panel over every other (content/pause_template.cpp).
#include "game/screens/panel.h"

namespace rr {

class PauseView : public ViewPanel {
public:
    void Update() override;
    void OnDestroy() override;

    bool paused() const { return m_paused; }

private:
    void Pause();
    void Resume();

    bool  m_paused    = false;
    bool  m_pressed   = false; // the resume tap has gone down
    float m_timeScale = 1.0f;  // the game's time scale before the pause
};

} // namespace rr
