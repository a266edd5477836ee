#pragma once
// Building blocks of the race templates (runner, wall, track): scene nodes, coloured parts made
// of the built-in meshes, and a fixed jitter so a template builds the same way every time.
// Not a public header of content.
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <string>

namespace rr::parts {

constexpr float kPi = 3.14159265f;

// A child of `parent` at a local position, turn (Euler degrees) and scale.
SceneObject* Node(SceneObject& parent, std::string name, Vec3 localPos = Vec3(0.0f), Vec3 euler = Vec3(0.0f),
                  Vec3 scale = Vec3(1.0f));
// A visible part: the object's scale is its size (the built-in meshes fit the unit cube).
SceneObject* Part(SceneObject& parent, std::string name, MeshPtr mesh, Vec4 color, Vec3 localPos, Vec3 size,
                  Vec3 euler = Vec3(0.0f));
inline Vec4 Rgb(float r, float g, float b, float a = 1.0f) { return Vec4(r, g, b, a); }
// A small, fixed jitter in -1..1 from an index, so a template builds the same way every time and
// never draws from the game's seeded random generator.
float Jitter(int i, int salt);

} // namespace rr::parts
