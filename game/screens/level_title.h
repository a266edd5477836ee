#pragma once
// LevelTitle: the level's title card. It comes up when the camera has reached the runner and the
// tap hint shows (`showTap`, at once when a level starts without the opening flight) with the
// level's number and name, holds a moment and fades out; the first run (`run`) hurries it away.
// So it stands neither over the walls the flight shows nor over them while the player races. It drives the alpha of the
// CanvasGroup on `card` and keeps the card switched off while it is not shown (under the start screen and once it has
// faded). The level scene's builder puts it on the canvas with the level file's name.
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

#include <string>

namespace rr {

class LevelTitle : public Component {
public:
    static constexpr float kFadeIn  = 0.25f; // seconds from showTap to fully shown
    static constexpr float kHold    = 1.8f;  // then shown in full this long
    static constexpr float kFadeOut = 0.45f; // and gone this long after (sooner once the race runs)

    Ref<SceneObject> card;      // the band with the two lines; carries a CanvasGroup
    Ref<Text>        t_level;   // "LEVEL 5": the model's level number at showTap
    Ref<Text>        t_name;    // the level's name
    std::string      levelName; // from the level file

    // The name's font size: `largest` for a short name, smaller for a long one so that it keeps to
    // one line across the card.
    static float NameFontSize(const std::string& name, float largest);

    void Start() override;
    void Update() override;

    float alpha() const { return m_alpha; } // what the card shows now, 0 to 1

private:
    enum class Phase { Waiting, In, Out, Gone };
    void Apply();

    Phase m_phase = Phase::Waiting;
    float m_time  = 0.0f; // since showTap
    float m_alpha = 0.0f;
};

} // namespace rr
