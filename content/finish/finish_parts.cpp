/*
 * Each function here writes one particle look into an emitter that the caller has already added to
 * an object; none creates an object except the template at the end. The flame and smoke looks
 * scale their rate, speed, lifetime and radius linearly with a size, so one formula serves a large
 * fire and a small one. Water, Splash and the flame and smoke looks emit by rate. Steam, Sparks
 * and Chips have rate 0 and show nothing until the caller also calls Burst. Fields a function
 * leaves out keep whatever value the emitter already had.
 */
#include "content/finish/finish_parts.h"

#include "content/race/template_parts.h"
#include "game/core/timed_destroy.h"

#include <cmath>

namespace rr::finish_parts {

// Reach comes from speed times lifetime: 13.5 * 0.78 is about 10.5 units before drag, so changing
// either one moves the end of the jet. The small upward tilt in the direction offsets most of the
// drop from gravity over that time. About 150 * 0.78 = 117 particles are alive at once, well under
// the cap of 260.
void Water(ParticleEmitter& e) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Soft;
    e.looping = true, e.playOnAwake = true;
    e.direction = {0.0f, 0.07f, 1.0f};
    e.rate = 150, e.maxParticles = 260, e.speed = 13.5f, e.speedJitter = 0.6f, e.spread = 2.5f;
    e.gravity = 3.2f, e.drag = 0.05f, e.lifetime = 0.78f, e.lifetimeJitter = 0.06f, e.radius = 0.04f;
    e.spinSpeed  = 0.0f;
    e.startColor = {0.62f, 0.86f, 1.0f, 0.95f}, e.endColor = {0.9f, 0.97f, 1.0f, 0.15f};
    e.startSize = 0.22f, e.endSize = 0.62f;
}

// It does not play on awake, because JetSplash starts and stops it as the jet finds or loses a
// fire.
void Splash(ParticleEmitter& e) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Soft;
    e.looping = true, e.playOnAwake = false;
    e.direction = {0.0f, 1.0f, -0.6f};
    e.rate = 70, e.speed = 2.6f, e.speedJitter = 1.2f, e.spread = 55.0f;
    e.gravity = 6.0f, e.drag = 0.4f, e.lifetime = 0.55f, e.lifetimeJitter = 0.2f, e.radius = 0.2f;
    e.startColor = {0.85f, 0.95f, 1.0f, 0.9f}, e.endColor = {1.0f, 1.0f, 1.0f, 0.0f};
    e.startSize = 0.18f, e.endSize = 0.42f;
}

// Negative gravity makes the flames speed up as they rise. At size 1 the rate is 75 and the
// lifetime 0.9, so about 67 particles are alive.
void FlameBody(ParticleEmitter& e, float size) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Soft;
    e.direction = {0.0f, 1.0f, 0.0f};
    e.rate = 30.0f + 45.0f * size, e.speed = 1.2f + 1.3f * size, e.speedJitter = 0.5f, e.spread = 14.0f;
    e.gravity = -1.5f, e.drag = 0.9f, e.lifetime = 0.55f + 0.35f * size, e.lifetimeJitter = 0.2f;
    e.radius = 0.12f + 0.45f * size, e.spinSpeed = 90.0f;
    e.startColor = {1.0f, 0.55f, 0.08f, 0.95f}, e.endColor = {0.85f, 0.12f, 0.04f, 0.0f};
    e.startSize = 0.35f + 0.95f * size, e.endSize = 0.12f + 0.2f * size;
}

// Slower and shorter-lived than FlameBody at the same size (1.9 for 0.6 seconds against 2.5 for
// 0.9 at size 1), which keeps the bright core low inside the orange.
void FlameCore(ParticleEmitter& e, float size) {
    e.blend = ParticleBlend::Additive, e.shape = ParticleShape::Soft;
    e.direction = {0.0f, 1.0f, 0.0f};
    e.rate = 20.0f + 30.0f * size, e.speed = 0.9f + 1.0f * size, e.speedJitter = 0.3f, e.spread = 10.0f;
    e.gravity = -1.0f, e.drag = 1.0f, e.lifetime = 0.35f + 0.25f * size, e.lifetimeJitter = 0.1f;
    e.radius = 0.08f + 0.25f * size, e.spinSpeed = 60.0f;
    e.startColor = {1.0f, 0.92f, 0.45f, 0.9f}, e.endColor = {1.0f, 0.5f, 0.1f, 0.0f};
    e.startSize = 0.25f + 0.55f * size, e.endSize = 0.08f;
}

void Smoke(ParticleEmitter& e, float size) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Soft;
    e.direction = {0.0f, 1.0f, 0.0f};
    e.rate = 4.0f + 8.0f * size, e.speed = 0.8f + 0.6f * size, e.speedJitter = 0.3f, e.spread = 12.0f;
    e.gravity = -0.4f, e.drag = 0.3f, e.lifetime = 1.6f + 0.8f * size, e.lifetimeJitter = 0.4f;
    e.radius = 0.15f + 0.25f * size, e.spinSpeed = 30.0f;
    e.startColor = {0.22f, 0.21f, 0.22f, 0.5f}, e.endColor = {0.5f, 0.5f, 0.52f, 0.0f};
    e.startSize = 0.5f + 0.5f * size, e.endSize = 1.4f + 1.2f * size;
}

// High drag against a quick start makes the puffs shoot out, then hang and drift up.
void Steam(ParticleEmitter& e, float size) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Soft;
    e.looping = false, e.playOnAwake = false;
    e.direction = {0.0f, 1.0f, 0.0f};
    e.rate = 0, e.speed = 1.6f + 0.8f * size, e.speedJitter = 0.8f, e.spread = 50.0f;
    e.gravity = -0.6f, e.drag = 1.2f, e.lifetime = 0.9f + 0.6f * size, e.lifetimeJitter = 0.3f;
    e.radius = 0.3f + 0.3f * size, e.spinSpeed = 40.0f;
    e.startColor = {0.96f, 0.97f, 1.0f, 0.85f}, e.endColor = {0.8f, 0.82f, 0.86f, 0.0f};
    e.startSize = 0.5f + 0.5f * size, e.endSize = 1.2f + 1.4f * size;
}

void Sparks(ParticleEmitter& e) {
    e.blend = ParticleBlend::Additive, e.shape = ParticleShape::Spark;
    e.looping = false, e.playOnAwake = false;
    e.direction = {0.0f, 0.3f, -1.0f};
    e.rate = 0, e.speed = 6.0f, e.speedJitter = 2.5f, e.spread = 65.0f;
    e.gravity = 9.8f, e.drag = 0.5f, e.lifetime = 0.4f, e.lifetimeJitter = 0.15f, e.radius = 0.04f;
    e.startColor = {1.0f, 0.95f, 0.55f, 1.0f}, e.endColor = {1.0f, 0.45f, 0.1f, 0.0f};
    e.startSize = 0.14f, e.endSize = 0.04f;
}

// The end colour is the same colour with zero alpha, so chips fade out without changing hue.
void Chips(ParticleEmitter& e, Vec4 color) {
    e.blend = ParticleBlend::Alpha, e.shape = ParticleShape::Square;
    e.looping = false, e.playOnAwake = false;
    e.direction = {0.0f, 0.6f, -1.0f};
    e.rate = 0, e.speed = 3.5f, e.speedJitter = 1.5f, e.spread = 60.0f;
    e.gravity = 12.0f, e.drag = 0.2f, e.lifetime = 0.8f, e.lifetimeJitter = 0.2f, e.radius = 0.08f;
    e.spinSpeed  = 400.0f;
    e.startColor = color, e.endColor = Vec4(Vec3(color), 0.0f);
    e.startSize = 0.1f, e.endSize = 0.08f;
}

Template SteamBurstTemplate(float size) {
    return Template("SteamBurst", [size](SceneObject& root) {
        auto* steam = root.AddComponent<ParticleEmitter>();
        Steam(*steam, size);
        steam->Burst(static_cast<int>(10.0f + 14.0f * size));
        root.AddComponent<TimedDestroy>()->lifetime = 2.8f;
    });
}

} // namespace rr::finish_parts
