/*
 * Turns the hub's startGame and stopGame messages into analytics progression events. A start
 * stamps timeBefor and a stop stamps timeAfter; FinishGame reports their difference, so both must
 * be set before it runs.
 */
#include "game/analytics/ga.h"

#include "engine/core/time.h"
#include "engine/platform/analytics.h"
#include "game/core/message.h"
#include "game/core/model.h"

#include <cmath>

namespace rr {

void GA::Start() {
    Analytics::Initialize();
    Messages(MessageService::startGame, MessageService::stopGame)
        .Subscribe([this](const MessageController& m) { StateGame(m.ID()); })
        .AddTo(this);
}

void GA::StateGame(int id) {
    if (id == MessageService::startGame) {
        EventGame_OnStartedGame();
        return;
    }
    // Only stopGame gets here, because Start subscribes to just these two identifiers.
    timeAfter = Time::time();
    FinishGame();
}

void GA::EventGame_OnStartedGame() {
    timeBefor = Time::time();
    Analytics::AddProgressionEvent(ProgressionStatus::Start, ProgressionName());
}

void GA::EventGame_OnStoppedGame() {
    timeAfter = Time::time();
    FinishGame();
}

void GA::FinishGame() {
    const Model* model = Model::Instance();
    // Without a model the level counts as failed, under the name Level0.
    const bool   won   = model && model->IsWin();
    Analytics::AddProgressionEvent(won ? ProgressionStatus::Complete : ProgressionStatus::Fail, ProgressionName(),
                                   RoundedDuration(timeAfter, timeBefor));
}

int GA::RoundedDuration(float after, float before) {
    const double d       = static_cast<double>(after - before);
    const double nearest = std::round(d); // halves away from zero...
    // std::round alone would turn 2.5 into 3; halving first gives round(1.25) = 1, doubled to 2,
    // while 3.5 gives round(1.75) = 2, doubled to 4.
    if (std::fabs(d - std::trunc(d)) == 0.5) return static_cast<int>(2.0 * std::round(d / 2.0)); // ...but to even here
    return static_cast<int>(nearest);
}

std::string GA::ProgressionName() const {
    const Model* model = Model::Instance();
    return "Level" + std::to_string(model ? model->Level.Value() : 0);
}

} // namespace rr
