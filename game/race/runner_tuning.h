#pragma once
// RunnerTuning: the tuning values of one runner as a level sets them: its run and charge speeds,
// how long a stun lasts and the squared charge distance that counts as a full charge. A
// PlayerModel starts with these defaults; a level file may change each of them per lane
// ("runner": {...}), and the level scene applies them to the runner templates (TunedRunner).
namespace rr {

struct RunnerTuning {
    float SpeedForRun      = 8.0f;   // units per second
    float SpeedForCharging = 2.0f;   // backward walking speed while charging
    float stunTime         = 2.3f;   // seconds
    float maxDistance      = 163.0f; // squared distance of a full charge
};

} // namespace rr
