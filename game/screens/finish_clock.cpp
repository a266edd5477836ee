/*
 * Waits for the start message to show the clock, then writes the model's remaining time to the
 * label each frame until the stop message freezes it.
 */
#include "game/screens/finish_clock.h"

#include "game/core/message.h"
#include "game/core/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rr {

// 7.21 shows as 7.3, while the 1e-3 keeps float noise just above 72 from turning 7.2 into 7.3.
std::string FinishClock::Format(float seconds) {
    // Rounded up to the tenth, so the clock reads 0.0 only once the time is really used up.
    const float shown = std::max(0.0f, std::ceil(seconds * 10.0f - 1e-3f) / 10.0f);
    char        text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(shown));
    return text;
}

void FinishClock::Start() {
    if (SceneObject* c = clock.Get()) c->SetActive(false);
    Messages(MessageService::startToShot)
        .Subscribe([this] {
            // A start that comes after the stop keeps the clock hidden.
            _running = !_stopped;
            if (SceneObject* c = clock.Get()) c->SetActive(_running);
            Update();
        })
        .AddTo(this);
    Messages(MessageService::stopGame).Subscribe([this] { _stopped = true; }).AddTo(this);
}

void FinishClock::Update() {
    if (!_running || _stopped) return;
    const Model* model = Model::Instance();
    Text*        text  = label.Get();
    if (!model || !text) return;
    text->SetText(Format(model->FinishTime));
    text->SetColor(model->FinishTime <= hurry ? hurryColor : color);
}

} // namespace rr
