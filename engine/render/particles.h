#pragma once
// ParticleEmitter: camera-facing billboards for dust, debris, water, flames and sparks.
// The simulation runs in Update (headless too, on the emitter's own random stream so effects never
// disturb the game's seeded Random); the renderer only draws the live particles.
//
// Emission: particles start at the emitter's world position (within `radius`), moving along the
// emitter's `direction` (local space, rotated by the object) inside a cone of `spread` degrees,
// at `speed` ± `speedJitter`. They fall with `gravity` (world units/s², downward), slow with
// `drag`, and live `lifetime` ± `lifetimeJitter` seconds while colour and size blend from start
// to end over their life.
// Looping emitters emit `rate` per second while playing. One-shot emitters (looping = false) emit
// `rate` per second for `duration` seconds and then stop; Burst(n) emits n at once either way.
// playOnAwake starts emitting when the emitter is first activated (its Start).
#include "engine/core/math.h"
#include "engine/scene/component.h"

#include <cstdint>
#include <vector>

namespace rr {

struct Particle {
    Vec3  position{0.0f};
    Vec3  velocity{0.0f};
    float age      = 0.0f;
    float lifetime = 1.0f;
    float size     = 0.2f; // current, world units
    Vec4  color{1.0f};     // current
    float rotation = 0.0f; // degrees, for the billboard
    float spin     = 0.0f; // degrees per second
    // Its place in [0, 1) among the emitter's particles, spread evenly in the order they were
    // emitted: the renderer thins a far effect to the particles below a share.
    float rank = 0.0f;
};

enum class ParticleBlend { Alpha, Additive };
enum class ParticleShape { Soft, Square, Spark }; // soft round puff, hard chip, stretched streak

class ParticleEmitter : public Component {
public:
    ParticleEmitter();
    ~ParticleEmitter() override;
    ParticleEmitter(const ParticleEmitter&)            = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // ---- Emission
    bool  looping      = true;
    bool  playOnAwake  = true;
    float duration     = 1.0f;  // one-shot emitters: seconds of emission at `rate`
    float rate         = 20.0f; // particles per second
    int   maxParticles = 300;
    float radius       = 0.0f;         // spawn sphere around the emitter
    Vec3  direction{0.0f, 1.0f, 0.0f}; // local space
    float spread         = 25.0f;      // cone half-angle, degrees
    float speed          = 3.0f;
    float speedJitter    = 1.0f;
    float gravity        = 0.0f; // world units / s², pulls toward -y
    float drag           = 0.0f; // share of velocity lost per second
    float lifetime       = 1.0f;
    float lifetimeJitter = 0.2f;
    float spinSpeed      = 0.0f; // ± degrees per second, random per particle
    // ---- Looks over life
    Vec4          startColor{1.0f};
    Vec4          endColor{1.0f, 1.0f, 1.0f, 0.0f};
    float         startSize = 0.25f;
    float         endSize   = 0.05f;
    ParticleBlend blend     = ParticleBlend::Alpha;
    ParticleShape shape     = ParticleShape::Soft;

    // ---- Control
    void Play();                   // starts (again) emitting; a one-shot restarts its duration
    void Stop(bool clear = false); // stops emitting; live particles finish unless `clear`
    void Burst(int count);         // emits `count` now (capped by maxParticles)
    void Clear();                  // removes every live particle
    bool isPlaying() const { return m_playing; }
    // Playing, or particles still alive.
    bool                         isAlive() const { return m_playing || !m_particles.empty(); }
    int                          particleCount() const { return static_cast<int>(m_particles.size()); }
    const std::vector<Particle>& particles() const { return m_particles; }
    void                         Seed(uint64_t seed) { m_rng = seed ? seed : 0x9E3779B97F4A7C15ull; }

    // Advances the simulation by dt seconds (Update does this with the frame's delta time).
    void Simulate(float dt);

    // ---- Ready-made looks (set every field above that matters for them)
    void ApplyDust();   // brownish puffs that rise a little and fade
    void ApplyDebris(); // chips thrown out that fall under gravity
    void ApplyFlame();  // additive orange-to-red flames rising
    void ApplySmoke();  // grey puffs rising slowly and growing
    void ApplySparks(); // additive yellow streaks, fast, short, with gravity

    void Start() override; // plays when playOnAwake (unless Play/Stop came first)
    void Update() override;

    static const std::vector<ParticleEmitter*>& All();

private:
    void  Emit(int count);
    float Rand01();
    float RandRange(float a, float b) { return a + (b - a) * Rand01(); }

    std::vector<Particle> m_particles;
    bool                  m_playing    = false;
    bool                  m_controlled = false; // Play or Stop was called
    float                 m_elapsed    = 0.0f;  // of the current play
    float                 m_carry      = 0.0f;  // fractional particles owed
    float                 m_rank       = 0.0f;  // the next particle's rank
    uint64_t              m_rng;
};

// A particle's colour as drawn through `fog` (0 clear .. 1 all fog, as the meshes get it at that
// depth): an alpha-blended particle mixes toward the fog colour like a mesh; an additive one is
// light, which the fog swallows, so it fades out. Fully fogged, either leaves the picture as it is.
Vec4 ParticleColorInFog(Vec4 color, ParticleBlend blend, float fog, Vec3 fogColor);

// Far away, an effect of many overlapping particles reads the same with fewer of them, each a
// little more opaque. The share of an emitter's particles drawn when they are `radiusPixels`
// across on the screen: all from kParticleFullRadius up, down to kParticleLeastShare for the
// smallest.
inline constexpr float kParticleFullRadius = 40.0f, kParticleLeastShare = 0.5f;
float                  ParticleDrawShare(float radiusPixels);
// Close up, a cloud whose particles stack many deep (steam, smoke, a fire's flames) reads the same
// with fewer of them, each more opaque: the share of them drawn when they cover `coveredPixels`
// (summed over the particles) inside `boundsPixels` of screen, so that they stack no more than
// kParticleStackDepth deep, and no less than kParticleLeastShare.
inline constexpr float kParticleStackDepth = 3.0f;
float                  ParticleStackShare(double coveredPixels, double boundsPixels);
// How far out a soft round particle of opacity `alpha` (falling off as (1 - d²/r²)² to its edge
// r) stays at `faded` or more, as a share of r: beyond, it changes no pixel.
float ParticleReach(float alpha, float faded);
// The opacity that makes `share` of a blended effect's particles cover a pixel as all of them,
// each `alpha`, would: n of them let through (1 - alpha)^n, share × n of these (1 - alpha)^n too.
float ThinnedParticleAlpha(float alpha, float share);

} // namespace rr
