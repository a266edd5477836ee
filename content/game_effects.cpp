/*
 * Overwrites the passed emitter's look and motion settings in place, turning it into a water jet.
 */
#include "content/game_effects.h"

#include "engine/render/particles.h"

namespace rr {

void ApplyWater(ParticleEmitter& e) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Soft;
    e.direction = {0, 0, 1};
    // Speed and lifetime set the reach together: ignoring drag and jitter, 12 * 0.9 gives about
    // 10.8 units.
    e.rate = 90, e.speed = 12, e.speedJitter = 1, e.spread = 4, e.gravity = 9.8f, e.drag = 0.1f;
    e.lifetime = 0.9f, e.lifetimeJitter = 0.1f, e.radius = 0.05f, e.spinSpeed = 0;
    // Alpha ends at zero, so drops fade out instead of popping.
    e.startColor = {0.55f, 0.8f, 1.0f, 0.85f}, e.endColor = {0.8f, 0.93f, 1.0f, 0.0f};
    e.startSize = 0.18f, e.endSize = 0.5f;
}

} // namespace rr
