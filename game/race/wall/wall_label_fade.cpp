#include "game/race/wall/wall_label_fade.h"

#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/rect_transform.h"
#include "game/core/message.h"
#include "game/race/wall/wall_label_window.h"

#include <algorithm>
#include <cmath>

namespace rr {

void WallLabelFade::Start() {
    Messages(MessageService::startGame)
        .Subscribe([this] {
            m_started = true;
            WakeUp();
        })
        .AddTo(this);
    WallLabelWindow::Of(*gameObject()->scene()).Add(*this);
    Apply();
    // Until the race starts the alpha is 0 wherever the label stands.
    if (!m_started && m_group) Sleep();
}

void WallLabelFade::Update() {
    if (m_started) m_intro = std::min(1.0f, m_intro + kRate * Time::deltaTime());
    Apply();
    if (!m_inWindow && Settled()) Sleep();
}

void WallLabelFade::OnWindow(bool in) {
    m_inWindow = in;
    if (!Settled()) return;
    if (in) {
        WakeUp();
    } else if (!isSleeping() && isActiveAndEnabled()) {
        // Its last alpha, as this frame's Update would set it: 0, out here.
        Apply();
        Sleep();
    }
}

// 1 while the label's top edge stays below the HUD's band, falling to 0 as it reaches into it.
float WallLabelFade::OutOfTheHud(const Camera& cam) const {
    if (hudTop <= 0.0f) return 1.0f;
    const float screenH = static_cast<float>(Screen::height());
    const float screenW = static_cast<float>(Screen::width());
    if (screenH <= 0.0f || screenW <= 0.0f) return 1.0f;
    // The label's half height in pixels, by the world-space canvas's own distance scale.
    const RectTransform* rect   = GetComponent<RectTransform>();
    const float          halfH  = rect ? rect->sizeDelta().y * 0.5f : 0.0f;
    const float          tanFov = std::tan(cam.fieldOfView * 0.5f * 3.14159265f / 180.0f);
    const Vec3           at     = cam.WorldToScreenPoint(transform()->position()); // z: the depth from the camera
    if (at.z <= 0.0f) return 1.0f;
    const float ppu = transform()->lossyScale().x * screenH / (2.0f * at.z * tanFov);
    const float top = at.y + halfH * ppu;
    // The HUD's band in pixels: canvas units scale with the screen's width.
    const float scale = Canvas::ScaleFactorFor(Vec2(screenW, screenH), Canvas::kReferenceResolution, 0.0f);
    const float edge  = screenH - hudTop * scale;
    const float band  = 30.0f * scale;
    return std::clamp((edge - top) / band, 0.0f, 1.0f);
}

void WallLabelFade::Apply() {
    CanvasGroup* group = m_group.Get();
    if (!group) {
        group   = GetComponent<CanvasGroup>();
        m_group = group;
    }
    if (!group) return;
    float seen = 1.0f;
    if (const Camera* cam = Camera::main()) {
        const float depth = transform()->position().z - cam->transform()->position().z;
        const float far   = std::clamp((kGoneFrom - depth) / (kGoneFrom - kFullUpTo), 0.0f, 1.0f);
        const float near  = std::clamp((depth - kNearGone) / (kNearFull - kNearGone), 0.0f, 1.0f);
        seen              = far * near;
        if (seen > 0.0f) seen *= OutOfTheHud(*cam);
    }
    m_alpha      = m_intro * seen;
    group->alpha = m_alpha;
}

} // namespace rr
