#pragma once
// The game's own particle looks, set on the engine's emitter (engine/render/particles.h).
namespace rr {

class ParticleEmitter;

// A fast blue stream with gravity: the fire hose's jet.
void ApplyWater(ParticleEmitter& emitter);

} // namespace rr
