#pragma once
// FireController: the fire-hose stage that follows the finish line for a Fireman runner.
//
// It waits for `viewToFire`, then for the player's first held frame: the jet goes on and
// `startToShot` is published (the HUD starts the finish timer). From then on, while the pointer is
// held, dragging sideways turns the hose (100 degrees per screen width, from where the press
// began), every fire the jet has touched burns down, and when every fire is out the jet goes off,
// the model's IsWin is set and `stopGame` is published. Any `stopGame` ends the hose for good.
#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "game/core/fire_offer.h"
#include "game/finish/aim.h"
#include "game/finish/player_side.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace rr {

class Fire;

class FireController : public Component, public IFireOffer {
public:
    static constexpr float kRayLength = 10.0f; // how far the jet reaches

    PlayerSide             playerSide = PlayerSide::Player; // whose hose this is
    std::vector<Ref<Fire>> fires;                           // the editor list, then every direct child with a Fire
private:
    Ref<Camera> _camera;
    int         _countDie = 0; // fires found out in this frame
public:
    Ref<Transform>   rukav;  // the hose; turned about the vertical axis by the drag
    Ref<Transform>   valve;  // the hose's valve; nothing moves it
    Ref<SceneObject> effect; // the jet; the aiming ray runs along its forward axis
private:
    bool       _canUse = false;
    Ray        _ray;
    RaycastHit _hit;

public:
    uint32_t  layerMaskFire = 0; // layers the jet can hit: the fires' colliders
    Ref<Fire> lastFire;          // the fire hit by the last aiming ray
private:
    Vec3  _mouseTap{0.0f};                                       // viewport point at the press
    float _lastAgnleY = std::numeric_limits<float>::quiet_NaN(); // hose yaw at the press

public:
    void Start() override;
    void Update() override;

    // IFireOffer
    bool IsPlayerSide() const override { return playerSide != PlayerSide::Enemy; }

    bool       canUse() const { return _canUse; }
    const Ray& ray() const { return _ray; }

private:
    Routine WaitForUse();
    void    CheckFire();
};

} // namespace rr
