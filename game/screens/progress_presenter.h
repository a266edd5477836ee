#pragma once
// ProgressPresenter: the logic of the race HUD. When it starts it binds the coin and level labels
// to the model, watches both runners' z and the level's coins every frame, and listens to the
// hub: the tap hint (showTap, the first run), the finish-stage hint (viewToFire / viewToShot,
// startToShot), the HUD itself (startGame, stopGame), ratings (damage) and wall markers
// (addWall). It also runs the finish timer: from startToShot it counts the model's FinishTime
// down by 0.1 every 0.1 s and, once it is used up, ends the level as won (IsWin, then stopGame).
#include "engine/rx/subscription.h"
#include "game/screens/panel.h"

#include <memory>

namespace rr {

class ProgressView;

class ProgressPresenter : public PresenterPanel {
public:
    void Start() override;
    void OnDestroy() override;

private:
    ProgressView* View() const;

    // The first run: the tap hint goes for good.
    void ShowTextRun();
    // The finish stage has begun: its hint goes and the finish timer starts.
    void StartTime();
    // One tick of the finish timer.
    void CheckTime();
    // Arms the next 0.1 s of the timer; `current` is where its subscription is kept.
    void ArmTick(const std::shared_ptr<Subscription>& current);

    SubscriptionSet _disposables;     // the subscription to run only
    SubscriptionSet _disposablesTime; // the finish timer
    bool            _isStop = false;  // the level has stopped: the timer ticks without effect
};

} // namespace rr
