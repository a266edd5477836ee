#pragma once
// Pieces both finish sets are made of: the particle looks of water, flame, smoke, steam and sparks,
// set field by field so the sets do not depend on any ready-made look. Not a public header.
#include "engine/render/particles.h"
#include "engine/scene/scene.h"

namespace rr::finish_parts {

// The hose's jet: a fast stream along the emitter's forward axis that reaches about 10 units.
void Water(ParticleEmitter& e);
// Droplets and spray thrown back where the jet strikes.
void Splash(ParticleEmitter& e);
// Flames of one size (1 large, about 0.35 small): an orange body and a yellow core.
void FlameBody(ParticleEmitter& e, float size);
void FlameCore(ParticleEmitter& e, float size);
// Dark smoke over a fire of that size.
void Smoke(ParticleEmitter& e, float size);
// White steam: a burst of puffs that swell and rise (a fire changing stage or going out).
void Steam(ParticleEmitter& e, float size);
// Hot sparks of a strike, and the light chips it knocks off.
void Sparks(ParticleEmitter& e);
void Chips(ParticleEmitter& e, Vec4 color);

// A one-shot burst of steam of `size` where it is made, gone when its puffs have faded.
Template SteamBurstTemplate(float size);

} // namespace rr::finish_parts
