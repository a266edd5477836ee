// Building blocks of the race templates.
#include "content/race/template_parts.h"

#include "engine/anim/animator.h"
#include "engine/render/mesh_renderer.h"

#include <cstdint>

namespace rr::parts {

// Builds template objects in layers: a plain child is created in the parent's scene under its
// transform, and a visible part is that child plus a mesh renderer. The one-shot clip instead adds
// an animator to an object that already exists.
SceneObject* Node(SceneObject& parent, std::string name, Vec3 localPos, Vec3 euler, Vec3 scale) {
    SceneObject* obj = parent.scene()->CreateObject(std::move(name), parent.transform());
    obj->transform()->SetLocalPosition(localPos);
    obj->transform()->SetLocalEulerAngles(euler);
    obj->transform()->SetLocalScale(scale);
    return obj;
}

SceneObject* Part(SceneObject& parent, std::string name, MeshPtr mesh, Vec4 color, Vec3 localPos, Vec3 size,
                  Vec3 euler) {
    SceneObject* obj = Node(parent, std::move(name), localPos, euler, size);
    auto*        mr  = obj->AddComponent<MeshRenderer>(std::move(mesh), color);
    // Alpha decides the flag: a pane at 0.38 is marked transparent, a default alpha of 1 is not.
    mr->transparent  = color.a < 0.999f;
    return obj;
}

float Jitter(int i, int salt) {
    // Unsigned arithmetic wraps on overflow, so negative or large inputs are well defined.
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The remainder 0..2000 maps to -1..1 in steps of 0.001; index 0 with salt 0 hashes to 0 and
    // gives -1.
    return static_cast<float>(h % 2001u) / 1000.0f - 1.0f;
}

void AddOneShotClip(SceneObject& obj, float length, std::function<void(Animator&)> onStart, Sampler sample) {
    auto sm = std::make_shared<StateMachine>();
    sm->AddState("Play", length, false, std::move(sample));
    sm->AddEvent("Play", 0.0f, ClipEventFn(std::move(onStart)));
    sm->AddEvent("Play", length, [](Animator& a) { a.gameObject()->SetActive(false); });
    obj.AddComponent<Animator>()->SetController(sm);
}

} // namespace rr::parts
