#pragma once
// The runners' animation controller: one state machine for every runner (the playback lives in
// each animator), its states posing the rig that runner_templates.cpp builds.
#include "engine/anim/state_machine.h"

#include <memory>

namespace rr {

// States Idle, Backward, Run, Kick, Drop, Stun, Aim, Shoot; parameters Run_b, Backward_b, Aim_b,
// BlendRun and the triggers Kick, Drop, Stun, Shoot.
std::shared_ptr<StateMachine> RunnerController();

} // namespace rr
