#pragma once
// MoveToUI: a coin paid by a broken wall. It appears on screen where the wall stood, eases toward
// the race HUD's coin counter and, once within 50 pixels of it, adds one coin to the level
// (Model::CountMoney) and plays its arrival animation. It is the only way the level's coins are
// counted during the race. The coin lives on the screen-space canvas, so its position is in
// screen pixels (z is the depth the wall was seen at, which eases away with the flight).
//
// The wall makes the coin as a copy of its coin template under the canvas and sets `from`
// (CoinFlight) right after; the coin places itself when it starts.
#include "engine/anim/animator.h"
#include "engine/camera/camera.h"
#include "engine/scene/transform.h"
#include "game/race/wall/coin_flight.h"

namespace rr {

class MoveToUI : public CoinFlight {
public:
    float         speed = 6.0f; // easing rate per second
    Ref<Animator> animator;     // the arrival animation; the coin's own unless set; disabled until arrival

    void Start() override;
    void Update() override;

    // The camera that sees `from`; the main camera unless set (before the coin starts).
    void SetCamera(Ref<Camera> cam) { _cam = cam; }
    // Where the coin is flying: the HUD's coin label (empty when the level has none).
    Transform* Target() const { return target.Get(); }

private:
    // Counts the coin and starts its arrival; the coin stops where it is.
    void Arrive();

    Ref<Camera>    _cam;
    Ref<Transform> target;
    bool           _isDisable = false; // arrived: no longer moves
};

} // namespace rr
