#include "game/race/wall/wall_label_fade.h"

#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/core/message.h"

#include <algorithm>

namespace rr {

void WallLabelFade::Start() {
    Messages(MessageService::startGame).Subscribe([this] { m_started = true; }).AddTo(this);
    Apply();
}

void WallLabelFade::Update() {
    if (m_started) m_intro = std::min(1.0f, m_intro + kRate * Time::deltaTime());
    Apply();
}

void WallLabelFade::Apply() {
    CanvasGroup* group = m_group.Get();
    if (!group) {
        group   = GetComponent<CanvasGroup>();
        m_group = group;
    }
    if (!group) return;
    float near = 1.0f;
    if (const Camera* cam = Camera::main()) {
        const float depth = transform()->position().z - cam->transform()->position().z;
        near              = std::clamp((kGoneFrom - depth) / (kGoneFrom - kFullUpTo), 0.0f, 1.0f);
    }
    group->alpha = m_intro * near;
}

} // namespace rr
