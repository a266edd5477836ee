/*
 * Polls the focus each frame and switches between running and paused; Pause and Resume change time
 * scale, input freeze and panel together.
 */
#include "game/screens/pause_view.h"

#include "engine/core/time.h"
#include "engine/input/input.h"

namespace rr {

void PauseView::Update() {
    if (!m_paused) {
        if (Input::focusLost() || !Input::focused()) Pause();
        return;
    }
    if (!Input::focused()) return; // nothing can tap an app in the background
    if (Input::rawPressed()) m_pressed = true;
    if (m_pressed && Input::rawReleased()) Resume();
}

void PauseView::OnDestroy() {
    if (m_paused) Resume();
}

void PauseView::Pause() {
    m_paused    = true;
    m_pressed   = false;
    // Saved before the zero is written, and Update pauses only while unpaused, so a scale of 0.5
    // returns as 0.5.
    m_timeScale = Time::timeScale();
    Time::SetTimeScale(0.0f);
    Input::SetFrozen(true);
    Show();
}

void PauseView::Resume() {
    m_paused  = false;
    m_pressed = false;
    Time::SetTimeScale(m_timeScale);
    Input::SetFrozen(false);
    Hide();
}

} // namespace rr
