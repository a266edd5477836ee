/*
 * Runs particle emitters on the CPU. Each emitter adds itself to one process-wide list when built
 * and leaves it when destroyed, and holds its live particles in a vector. Simulate ages, moves and
 * recolours those particles first, then works out how many new ones the step owes and hands that
 * number to Emit. Play and Stop set the flags and counters that Simulate reads, while Burst goes
 * straight to Emit. The free functions near the end keep no state: they work out fog colour,
 * thinning shares and opacity from their arguments.
 */
#include "engine/render/particles.h"

#include "engine/core/time.h"
#include "engine/scene/scene_object.h"

#include <algorithm>
#include <cmath>

namespace rr {
namespace {
// A static inside a function is built on first use, so an emitter constructed during start-up of
// another source file still finds it ready. Nothing locks it: create and destroy emitters on one
// thread.
std::vector<ParticleEmitter*>& Emitters() {
    static std::vector<ParticleEmitter*> v;
    return v;
}
// The nth emitter gets the same seed in every run. The multiplier is odd, so seeds stay distinct
// and nonzero until the 64-bit counter wraps; a zero state would make Rand01 return 0 for ever.
uint64_t NextSeed() {
    static uint64_t n = 0;
    return 0x9E3779B97F4A7C15ull * ++n;
}
} // namespace

ParticleEmitter::ParticleEmitter() : m_rng(NextSeed()) { Emitters().push_back(this); }
ParticleEmitter::~ParticleEmitter() {
    auto& v = Emitters();
    // Shifts later entries down, so a loop over All() must not destroy emitters as it goes.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
const std::vector<ParticleEmitter*>& ParticleEmitter::All() { return Emitters(); }

float ParticleEmitter::Rand01() {
    // xorshift64*: a private stream, so effects never shift the game's seeded Random.
    m_rng ^= m_rng >> 12;
    m_rng ^= m_rng << 25;
    m_rng ^= m_rng >> 27;
    // Keeps the top 24 bits of the product, which a float holds exactly. The largest result is
    // 16777215 / 16777216, so 1 is never returned.
    return static_cast<float>((m_rng * 0x2545F4914F6CDD1Dull) >> 40) / static_cast<float>(1ull << 24);
}

// Live particles stay; only the emission clock and the owed fraction start again.
void ParticleEmitter::Play() {
    m_controlled = true;
    m_playing    = true;
    m_elapsed    = 0.0f;
    m_carry      = 0.0f;
}

void ParticleEmitter::Stop(bool clear) {
    m_controlled = true;
    m_playing    = false;
    if (clear) Clear();
}

void ParticleEmitter::Clear() { m_particles.clear(); }

// Works on a stopped emitter too: Simulate moves live particles before it looks at m_playing.
void ParticleEmitter::Burst(int count) { Emit(count); }

void ParticleEmitter::Start() {
    if (playOnAwake && !m_controlled) Play();
}

void ParticleEmitter::Update() { Simulate(Time::deltaTime()); }

void ParticleEmitter::Emit(int count) {
    // With 290 alive and a limit of 300, a request for 25 gives 10; the other 15 are dropped, not
    // owed.
    const int room = std::max(0, maxParticles - particleCount());
    count          = std::min(count, room);
    if (count <= 0) return;
    // Room for the whole budget once, so a running effect never reallocates mid-game.
    if (m_particles.capacity() < static_cast<size_t>(maxParticles))
        m_particles.reserve(static_cast<size_t>(maxParticles));
    const Transform* t      = transform();
    const Vec3       origin = t ? t->position() : Vec3(0.0f);
    Vec3             axis   = t ? t->TransformDirection(direction) : direction;
    axis                    = glm::length(axis) > 1e-6f ? glm::normalize(axis) : Vec3(0, 1, 0);
    // A basis around the emission axis.
    Vec3        side      = std::fabs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, Vec3(0, 1, 0)))
                                                     : glm::normalize(glm::cross(axis, Vec3(1, 0, 0)));
    // Already unit length, as axis and side are perpendicular unit vectors. The test above swaps
    // the helper axis when axis.y is near ±1, where a cross product with y would be too short to
    // normalise.
    Vec3        side2     = glm::cross(axis, side);
    // A spread of 0 gives 1, a straight jet; 60 gives 0.5; 180 gives -1, the full sphere.
    const float cosSpread = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
    for (int n = 0; n < count; ++n) {
        Particle p;
        // Direction: uniform over the spherical cap of the cone.
        float cz  = RandRange(cosSpread, 1.0f);
        // Rounding can put cz * cz just above 1, and the root of a negative would be NaN.
        float sz  = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
        float az  = RandRange(0.0f, 6.2831853f);
        Vec3  dir = axis * cz + (side * std::cos(az) + side2 * std::sin(az)) * sz;
        Vec3  off(0.0f);
        if (radius > 0.0f) {
            // Draws a point in a cube and pulls those outside the unit ball onto its surface, so
            // offsets gather toward the rim.
            Vec3 r(RandRange(-1, 1), RandRange(-1, 1), RandRange(-1, 1));
            if (glm::length(r) > 1.0f) r = glm::normalize(r);
            off = r * radius;
        }
        p.position = origin + off;
        p.velocity = dir * std::max(0.0f, RandRange(speed - speedJitter, speed + speedJitter));
        // The floor keeps Simulate's age / lifetime from dividing by zero when the jitter exceeds
        // the lifetime.
        p.lifetime = std::max(0.05f, RandRange(lifetime - lifetimeJitter, lifetime + lifetimeJitter));
        p.rotation = RandRange(0.0f, 360.0f);
        p.spin     = RandRange(-spinSpeed, spinSpeed);
        p.size     = startSize;
        p.color    = startColor;
        // The golden ratio's steps: any share of the ranks is spread evenly over the emission.
        p.rank = m_rank;
        m_rank += 0.618034f;
        // Ranks run 0, 0.618, 0.236, 0.854: drawing those below 0.5 keeps two of the first four.
        m_rank -= std::floor(m_rank);
        m_particles.push_back(p);
    }
}

void ParticleEmitter::Simulate(float dt) {
    if (dt < 0.0f) dt = 0.0f;
    // Age and move what lives.
    const float keep = std::max(0.0f, 1.0f - drag * dt);
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle takes the dead one's slot and has not been stepped yet, so i stays
            // put. Particle order is not kept.
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        p.velocity.y -= gravity * dt;
        // keep is floored at 0, so a long step with strong drag stops a particle instead of
        // reversing it.
        p.velocity *= keep;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        float k = p.age / p.lifetime;
        p.size  = startSize + (endSize - startSize) * k;
        p.color = startColor + (endColor - startColor) * k;
        ++i;
    }
    // Emit for the part of this step that is inside the emission window.
    if (!m_playing) return;
    float emitTime = dt;
    if (!looping) {
        // With duration 1, 0.95 elapsed and a dt of 0.1, only the last 0.05 seconds emit.
        emitTime = std::max(0.0f, std::min(dt, duration - m_elapsed));
    }
    m_elapsed += dt;
    m_carry += rate * emitTime;
    // At 20 per second and a dt of 0.016 each step owes 0.32: the fourth step reaches 1.28, emits
    // one and carries 0.28.
    int n = static_cast<int>(m_carry);
    m_carry -= static_cast<float>(n);
    Emit(n);
    if (!looping && m_elapsed >= duration) m_playing = false;
}

Vec4 ParticleColorInFog(Vec4 color, ParticleBlend blend, float fog, Vec3 fogColor) {
    fog = std::clamp(fog, 0.0f, 1.0f);
    if (blend == ParticleBlend::Additive) return Vec4(Vec3(color) * (1.0f - fog), color.a);
    return Vec4(glm::mix(Vec3(color), fogColor, fog), color.a);
}

float ParticleDrawShare(float radiusPixels) {
    // 30 pixels give 0.75; 10 would give 0.25 and is raised to the least share, 0.5.
    return std::clamp(radiusPixels / kParticleFullRadius, kParticleLeastShare, 1.0f);
}

float ParticleStackShare(double coveredPixels, double boundsPixels) {
    if (coveredPixels <= 0.0) return 1.0f;
    // 40000 covered pixels in bounds of 10000 lie 4 deep, so 3 × 10000 / 40000 draws 0.75 of them.
    const double share = static_cast<double>(kParticleStackDepth) * std::max(0.0, boundsPixels) / coveredPixels;
    return static_cast<float>(std::clamp(share, static_cast<double>(kParticleLeastShare), 1.0));
}

float ParticleReach(float alpha, float faded) {
    if (alpha <= faded) return 0.0f;
    // The kParticleVS puff's own sum, so that the stats count what it draws.
    return std::sqrt(std::max(1.0f - std::sqrt(faded / alpha), 0.0f));
}

float ThinnedParticleAlpha(float alpha, float share) {
    if (share >= 1.0f) return alpha;
    // Solves (1 - a)^share = 1 - alpha for a. With alpha 0.36 and share 0.5 it is 1 - 0.64² =
    // 0.59.
    return 1.0f - std::pow(std::clamp(1.0f - alpha, 0.0f, 1.0f), 1.0f / std::max(share, 1e-3f));
}

// ---- Ready-made looks -------------------------------------------------------------------------------
void ParticleEmitter::ApplyDust() {
    // The looks leave direction, duration and maxParticles alone, and this one also leaves looping
    // and playOnAwake, so values set earlier carry over.
    blend = ParticleBlend::Alpha, shape = ParticleShape::Soft;
    rate = 18, speed = 0.8f, speedJitter = 0.4f, spread = 70, gravity = -0.3f, drag = 1.5f;
    lifetime = 0.9f, lifetimeJitter = 0.3f, radius = 0.25f, spinSpeed = 40;
    startColor = {0.78f, 0.68f, 0.52f, 0.7f}, endColor = {0.85f, 0.78f, 0.66f, 0.0f};
    startSize = 0.35f, endSize = 0.9f;
}
void ParticleEmitter::ApplyDebris() {
    blend = ParticleBlend::Alpha, shape = ParticleShape::Square;
    // With rate 0 even Play emits nothing; chips come from Burst alone. The sparks work the same
    // way.
    rate = 0, speed = 5, speedJitter = 2.5f, spread = 60, gravity = 14, drag = 0.2f;
    lifetime = 1.1f, lifetimeJitter = 0.3f, radius = 0.3f, spinSpeed = 360;
    startColor = {0.6f, 0.55f, 0.5f, 1.0f}, endColor = {0.6f, 0.55f, 0.5f, 0.0f};
    startSize = 0.22f, endSize = 0.16f;
    looping = false, playOnAwake = false;
}
void ParticleEmitter::ApplyFlame() {
    blend = ParticleBlend::Additive, shape = ParticleShape::Soft;
    rate = 45, speed = 1.6f, speedJitter = 0.6f, spread = 15, gravity = -2.0f, drag = 0.8f;
    lifetime = 0.7f, lifetimeJitter = 0.25f, radius = 0.3f, spinSpeed = 90;
    startColor = {1.0f, 0.75f, 0.25f, 0.9f}, endColor = {0.9f, 0.15f, 0.05f, 0.0f};
    startSize = 0.75f, endSize = 0.2f;
}
void ParticleEmitter::ApplySmoke() {
    blend = ParticleBlend::Alpha, shape = ParticleShape::Soft;
    rate = 8, speed = 1.0f, speedJitter = 0.3f, spread = 12, gravity = -0.4f, drag = 0.3f;
    lifetime = 2.2f, lifetimeJitter = 0.5f, radius = 0.2f, spinSpeed = 30;
    startColor = {0.35f, 0.35f, 0.37f, 0.55f}, endColor = {0.6f, 0.6f, 0.62f, 0.0f};
    startSize = 0.5f, endSize = 1.8f;
}
void ParticleEmitter::ApplySparks() {
    blend = ParticleBlend::Additive, shape = ParticleShape::Spark;
    rate = 0, speed = 7, speedJitter = 3, spread = 70, gravity = 9.8f, drag = 0.5f;
    lifetime = 0.45f, lifetimeJitter = 0.15f, radius = 0.05f, spinSpeed = 0;
    startColor = {1.0f, 0.9f, 0.45f, 1.0f}, endColor = {1.0f, 0.45f, 0.1f, 0.0f};
    startSize = 0.12f, endSize = 0.04f;
    looping = false, playOnAwake = false;
}

} // namespace rr
