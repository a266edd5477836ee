/*
 * Drives the title card as a one-way state machine. Message handlers and the per-frame Update move
 * the phase from Waiting through In and Out to Gone, and Apply copies phase and alpha to the
 * scene. Nothing leaves Gone, so later showTap messages have no effect.
 */
#include "game/screens/level_title.h"

#include "engine/core/time.h"
#include "game/core/message.h"
#include "game/core/model.h"

#include <algorithm>

namespace rr {

float LevelTitle::NameFontSize(const std::string& name, float largest) {
    size_t letters = 0; // UTF-8: count the characters, not the bytes
    for (unsigned char c : name) letters += (c & 0xC0) != 0x80 ? 1 : 0;
    constexpr size_t kFitsInFull = 14; // characters that fit across the card at the largest size
    if (letters <= kFitsInFull) return largest;
    // 20 letters give 14/20, so 0.7 of the largest size; from 26 letters on the 0.55 floor takes
    // over.
    return std::max(largest * 0.55f, largest * static_cast<float>(kFitsInFull) / static_cast<float>(letters));
}

void LevelTitle::Start() {
    if (Text* name = t_name.Get()) {
        name->SetText(levelName);
        // The label's current size is the upper limit, so it must be read before it is
        // overwritten.
        name->SetFontSize(NameFontSize(levelName, name->fontSize()));
    }
    Messages(MessageService::showTap)
        .Subscribe([this] {
            if (m_phase != Phase::Waiting) return;
            if (Text* level = t_level.Get(); level && Model::Instance())
                level->SetText("LEVEL " + std::to_string(Model::Instance()->Level.Value()));
            m_phase = Phase::In;
            m_time  = 0.0f;
        })
        .AddTo(this);
    Messages(MessageService::run)
        .Subscribe([this] {
            // m_alpha stays as it is: a run at half fade-in fades out from 0.5 without a jump.
            if (m_phase == Phase::In) m_phase = Phase::Out;
        })
        .AddTo(this);
    // Still Waiting here, so this switches the card off until showTap.
    Apply();
}

void LevelTitle::Update() {
    const float dt = Time::deltaTime();
    switch (m_phase) {
    case Phase::Waiting:
    case Phase::Gone: return;
    case Phase::In:
        m_time += dt;
        m_alpha = std::min(1.0f, m_time / kFadeIn);
        if (m_time >= kFadeIn + kHold) m_phase = Phase::Out;
        break;
    case Phase::Out:
        m_alpha = std::max(0.0f, m_alpha - dt / kFadeOut);
        if (m_alpha <= 0.0f) m_phase = Phase::Gone;
        break;
    }
    Apply();
}

void LevelTitle::Apply() {
    SceneObject* c = card.Get();
    if (!c) return;
    const bool shown = (m_phase == Phase::In || m_phase == Phase::Out) && m_alpha > 0.0f;
    if (c->activeSelf() != shown) c->SetActive(shown);
    if (auto* group = c->GetComponent<CanvasGroup>()) group->alpha = m_alpha;
}

} // namespace rr
