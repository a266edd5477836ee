#pragma once
// PlayerShooting: the runner's part in the shooting stage, added to it one second after the finish
// line. It shows the gun and takes the aim pose; after a fresh press, each held frame turns the
// runner by the drag (100 degrees per screen width, from its yaw at the press) and every 0.5 s of
// held time, added up across presses, fires a bullet along the aim. `stopGame` ends it for good.
#include "engine/camera/camera.h"
#include "engine/scene/component.h"
#include "game/finish/aim.h"

#include <limits>

namespace rr {

class PlayerModel;

class PlayerShooting : public Component {
private:
    bool             _canUse = false; // set by the first press after the component exists
    Ref<PlayerModel> model;           // the runner's PlayerModel
public:
    float cooldown = 0.5f; // least held time between two shots
private:
    float       _tmpTime = 0.0f;                                       // held time since the last shot
    Vec3        _mouseTap{0.0f};                                       // viewport point at the last press
    float       _lastAgnleY = std::numeric_limits<float>::quiet_NaN(); // runner yaw at the last press
    Ref<Camera> _camera;
    Ray         _ray; // the current aim
public:
    float right = 0.15f; // how far the aim leans to the runner's right
private:
    bool _isStopped = false;

public:
    void Start() override;
    void Update() override;

    bool       canUse() const { return _canUse; }
    bool       isStopped() const { return _isStopped; }
    float      tmpTime() const { return _tmpTime; }
    const Ray& ray() const { return _ray; }

private:
    void Move();
    void Shoot();
    void CheckTargets();
};

} // namespace rr
