#pragma once
// SoundSwitch: one of the start screen's two small switches (sound, vibration). It sits on an
// object with a Toggle, shows the stored state at start, and each click switches and remembers it
// (SoundMap::SetSoundOn / SetVibrationOn). Its label reads "SOUND ON" / "SOUND OFF" and
// "VIBRATION ON" / "VIBRATION OFF".
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"

namespace rr {

class SoundSwitch : public Component {
public:
    enum class What { Sound, Vibration };
    What      what = What::Sound;
    Ref<Text> label; // empty: no text to update

    void Start() override;

private:
    void Show(bool on);
};

} // namespace rr
