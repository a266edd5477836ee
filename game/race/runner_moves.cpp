/*
 * Finds walls ahead, computes single movement steps and runs the timed changes of a runner's speed
 * and position. The step functions hold no state and return a new position for the caller to
 * apply. The routines write to the shared PlayerModel or Transform, and check their reference
 * again after a wait before touching it, because the runner can be destroyed meanwhile.
 */
#include "game/race/runner_moves.h"

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/race/wall/wall_controller.h"

#include <cmath>
#include <limits>

namespace rr::runner {

using race::RunnerAnim;

float CastForWalls(const Transform& runner, float reach, int layerMask, Ray& ray,
                   std::vector<Ref<WallController>>& walls) {
    ray.origin    = runner.position() + kUp;
    ray.direction = runner.TransformDirection(runner.forward());

    // Reused between frames and runners (main thread only), so a cast costs no allocation.
    static std::vector<RaycastHit> hits;
    Physics::RaycastAll(ray.origin, ray.direction, hits, reach, static_cast<uint32_t>(layerMask));

    walls.clear();
    float distance = race::kNothingAhead;
    // Each hit overwrites the distance, even one without a WallController, so the result relies on
    // the query order ending with the nearest.
    for (const RaycastHit& hit : hits) {
        if (SceneObject* obj = hit.gameObject())
            if (auto* wall = obj->GetComponent<WallController>()) walls.emplace_back(wall);
        distance = hit.distance;
    }
    return distance;
}

Vec3 WalkBack(Vec3 position, float step, float speed, float dt) {
    return MoveTowards(position, position - kForward * step, speed * dt);
}

Vec3 RunForward(Vec3 position, float speed, float dt) { return MoveTowards(position, position + kForward, speed * dt); }

int ChargePercent(float squaredDistance, float maxDistance) {
    const float share = squaredDistance / maxDistance * 100.0f;
    // NaN (0 / 0) fails both range tests below and would reach the cast, which is undefined for
    // it. An ordinary 50 over 200 gives 25.
    if (std::isnan(share)) return 0;
    if (share >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (share <= -2147483520.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(share);
}

Routine SpeedUp(Ref<PlayerModel> model, float startValue, bool raisePlayback) {
    if (!model) co_return;
    model->SetSpeedForRun(startValue);
    while (model->SpeedForRun() < model->MaxSpeedForRun()) {
        co_await WaitForSeconds{0.01f};
        if (!model) co_return;
        model->SetSpeedForRun(model->SpeedForRun() + 0.1f);
        if (model->animator) model->animator->SetFloat(RunnerAnim::BlendRun, model->SpeedForRun());
    }
    // The 0.1 steps can overshoot: 4.95 becomes 5.05 under a ceiling of 5, so the exact value is
    // set here. A start at or above the ceiling skips the loop and lands here at once.
    model->SetSpeedForRun(model->MaxSpeedForRun());
    if (raisePlayback && model->animator && model->animator->speed < 1.0f) model->animator->speed = 1.0f;
}

Routine ChargeSpeedUp(Ref<PlayerModel> model) {
    if (!model) co_return;
    // The target is whatever speed the model holds now, so a ramp started halfway through another
    // would settle at that partial speed.
    const float target = model->SpeedForCharging();
    model->SetSpeedForCharging(0.5f);
    while (model->SpeedForCharging() < target) {
        co_await WaitForSeconds{0.01f};
        if (!model) co_return;
        model->SetSpeedForCharging(model->SpeedForCharging() + 0.1f);
        if (model->animator) model->animator->SetFloat(RunnerAnim::BlendRun, model->SpeedForCharging());
    }
    model->SetSpeedForCharging(target);
}

Routine WaitAfterDrop(Ref<PlayerModel> model) {
    co_await WaitForSeconds{0.5f};
    if (!model) co_return;
    model->SetSpeedForRun(1.0f);
    // The speed is still 1 when this wait ends; raising it again is left to whatever runs next.
    co_await WaitForSeconds{0.8f};
}

Routine MoveToBack(Ref<Transform> runner) {
    if (!runner) co_return;
    // Fixed once, so the pull-back does not recede as the runner moves.
    const Vec3 target = runner->position() - kForward * 2.0f;
    for (;;) {
        co_await NextPhysicsTick{};
        if (!runner) co_return;
        runner->SetPosition(MoveTowards(runner->position(), target, 2.0f * Time::fixedDeltaTime()));
        if (runner->position().z < target.z) co_return;
    }
}

// Taken by value, so the chain's own frame keeps both routines alive while it waits.
Routine Chain(Routine first, Routine second) {
    co_await std::move(first);
    co_await std::move(second);
}

} // namespace rr::runner
