#pragma once
// ChargeGauge: the bar over the player's runner that fills as it walks back to charge. It shows
// how far the charge has gone, evenly in distance, and says clearly when it is at its longest
// ("MAX", a swell and a glow: from there the runner only walks on the spot); it has no marks, so
// it never tells the charge a wall needs. It fades in when a charge begins, keeps the last fill a
// moment after the release, then fades out.
//
// It sits on the runner's world-space canvas above its head (the runner template adds it) and
// reads the runner's PlayerModel and WallMove once a frame after every Update: in the same frame
// as the charge-full sound, since both go by ReadCharge.
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace rr {

class PlayerModel;

class ChargeGauge : public Component {
public:
    Ref<CanvasGroup> group; // the gauge's alpha
    Ref<Image>       fill;  // filled horizontally to the charge
    Ref<Image>       glow;  // behind the bar, lit at the longest charge
    Ref<Transform>   bar;   // what the full swell scales
    Ref<Text>        label; // "MAX", popped in at the longest charge

    static constexpr float kFadeIn  = 0.12f; // seconds
    static constexpr float kLinger  = 0.3f;  // the last fill stays this long after the release
    static constexpr float kFadeOut = 0.35f;
    static constexpr float kSwell   = 0.35f; // when the charge gets full
    // The fill's colour, warming evenly as the charge grows (no steps), white-gold when full.
    static Vec4 FillColor(float fill, bool full);

    void Start() override;

    // What it shows now, for tests.
    float shownFill() const { return _fill; }
    bool  showsFull() const { return _full; }
    float alpha() const { return _alpha; }
    bool  charging() const { return _charging; }

private:
    Routine Watch();
    void    Refresh(float dt);
    void    Draw();

    Ref<PlayerModel> _model;
    bool             _charging = false;
    bool             _full     = false;
    float            _fill     = 0.0f;
    float            _alpha    = 0.0f;
    float            _released = 0.0f;  // seconds since the charge ended
    float            _swell    = -1.0f; // seconds into the full swell; below 0: none
    float            _clock    = 0.0f;  // drives the glow's shimmer
};

} // namespace rr
