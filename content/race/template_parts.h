#pragma once
// Building blocks of the templates (runner, wall, track, finish sets): scene nodes, coloured parts
// made of the built-in meshes, a fixed jitter so a template builds the same way every time, and
// two small effect helpers. Not a public header of content.
#include "engine/anim/state_machine.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"

#include <functional>
#include <string>

namespace rr::parts {

constexpr float kPi = 3.14159265f;

// A child of `parent` at a local position, turn (Euler degrees) and scale.
SceneObject* Node(SceneObject& parent, std::string name, Vec3 localPos = Vec3(0.0f), Vec3 euler = Vec3(0.0f),
                  Vec3 scale = Vec3(1.0f));
// A visible part: the object's scale is its size (the built-in meshes fit the unit cube).
SceneObject* Part(SceneObject& parent, std::string name, MeshPtr mesh, Vec4 color, Vec3 localPos, Vec3 size,
                  Vec3 euler = Vec3(0.0f));
inline Vec4  Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }
// A small, fixed jitter in -1..1 from an index, so a template builds the same way every time and
// never draws from the game's seeded random generator.
float Jitter(int i, int salt);

// An effect object that plays once each time it is switched on, then switches itself off: an
// animator whose only clip fires `onStart` when it begins and deactivates the object at its end.
// (The animator starts over whenever its object is re-activated.)
void AddOneShotClip(SceneObject& obj, float length, std::function<void(Animator&)> onStart, Sampler sample = {});

} // namespace rr::parts
