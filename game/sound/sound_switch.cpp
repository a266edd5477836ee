/*
 * Puts the stored sound or vibration setting on a toggle at start, then passes each later change
 * to SoundMap and rewrites the label to match.
 */
#include "game/sound/sound_switch.h"

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"
#include "game/sound/sound_map.h"

namespace rr {

void SoundSwitch::Start() {
    Toggle* toggle = GetComponent<Toggle>();
    if (!toggle) {
        LogError("SoundSwitch: " + ToString() + " has no Toggle; it cannot be switched");
        return;
    }
    const bool on = what == What::Sound ? SoundMap::soundOn() : SoundMap::vibrationOn();
    // Set without notifying, so that showing the stored state does not reach listeners as a change
    // made by the player.
    toggle->SetIsOnWithoutNotify(on);
    Show(on);
    toggle->onValueChanged()
        .Subscribe([this](const bool& value) {
            if (what == What::Sound) SoundMap::SetSoundOn(value);
            else SoundMap::SetVibrationOn(value);
            Show(value);
        })
        .AddTo(this);
}

void SoundSwitch::Show(bool on) {
    if (Text* t = label.Get())
        t->SetText(std::string(what == What::Sound ? "SOUND" : "VIBRATION") + (on ? " ON" : " OFF"));
}

} // namespace rr
