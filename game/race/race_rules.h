#pragma once
// The race's rules in numbers, each written once: how far the runners see, when a release starts a
// run, the layers walls and their pieces sit on, the damage steps of a charge, the opponent's stop
// distances and the runners' animation parameters. The runners (WallMove, EnemyWallMove), the
// templates (content/race/), the level checker (content/level/level_rules.cpp) and the benchmarks'
// bot all read them from here, so a rule changed here is changed for all of them.
//
// The materials and their hit points are in wall_type.h.
#include "game/race/wall/wall_type.h"

#include <cstdint>
#include <string_view>

namespace rr::race {

// ---- Sight and reach --------------------------------------------------------------------------------------
inline constexpr float kPlayerReach   = 18.0f; // how far ahead the player's runner sees walls
inline constexpr float kEnemyReach    = 16.0f; // how far ahead the opponent sees walls
inline constexpr float kReleaseMargin = 2.5f;  // a release this near the wall (or nearer) starts no run
inline constexpr float kKickRange     = 2.0f;  // the kick (or the stumble) comes within this of the wall
inline constexpr float kNothingAhead  = 10.0f; // the distance to the wall ahead when none is in sight

// ---- Layers and masks -------------------------------------------------------------------------------------
// A layer is the index an object sits on (SceneObject::SetLayer, 0..31); a mask is a set of layers,
// one bit per layer, as ray casts take it. kWallMask happens to equal kWallPieceLayer (8): they are
// different kinds of number and never stand for each other.
inline constexpr int      kWallLayer      = 3;                // the walls' volumes
inline constexpr int      kWallPieceLayer = 8;                // the pieces a wall breaks into (ignore each other)
inline constexpr uint32_t kWallMask       = 1u << kWallLayer; // ray casts that see the walls and nothing else

// ---- The damage steps of a charge -------------------------------------------------------------------------
// The charge percentage (runner::ChargePercent) at which each material's damage step starts,
// indexed by WallType: a charge of at least from[t] percent (and below the next step) deals
// HitPointsOf(t). Below the first step a charge deals nothing.
inline constexpr int kPlayerDamageFrom[kMaterialCount] = {2, 10, 26, 51, 91};
inline constexpr int kEnemyDamageFrom[kMaterialCount]  = {2, 10, 27, 50, 83}; // the opponent's own table
// The player's charge stops growing once its squared distance passes maxDistance: 100 percent.
inline constexpr int kChargeCap = 100;

constexpr int DamageFor(int percent, const int (&from)[kMaterialCount]) {
    for (int t = kMaterialCount - 1; t >= 0; --t)
        if (percent >= from[t]) return HitPointsOf(kMaterials[t]);
    return 0;
}

// ---- The opponent's stop distances ------------------------------------------------------------------------
// The squared stop distance the opponent charges to against a wall of each material:
// base + Random::Range(lo, hi) (hi exclusive), or base without a draw when lo == hi.
struct StopDraw {
    float           base;
    int             lo, hi;
    constexpr bool  draws() const { return lo != hi; }
    constexpr float shortest() const { return base + static_cast<float>(lo); }
    constexpr float longest() const { return draws() ? base + static_cast<float>(hi - 1) : base; }
};
inline constexpr StopDraw kEnemyStopDraw[kMaterialCount] = {
    {10.0f, 0, 0},     // Glass: judged exactly
    {50.0f, -17, 50},  // Wood 33..99
    {100.0f, -48, 50}, // Block 52..149
    {160.0f, -95, 50}, // Brick 65..209
    {220.0f, -100, 0}, // Rock 120..219
};
constexpr const StopDraw& StopDrawFor(WallType type) {
    const int i = static_cast<int>(type);
    return kEnemyStopDraw[i >= 0 && i < kMaterialCount ? i : 0]; // not a material: the weakest wall's
}
// The longest squared stop distance the opponent ever draws (Rock's 219).
constexpr float EnemyLongestDraw() {
    float longest = 0.0f;
    for (const StopDraw& d : kEnemyStopDraw) longest = d.longest() > longest ? d.longest() : longest;
    return longest;
}

// ---- The runners' animation parameters --------------------------------------------------------------------
// Set by the runners' moves and controllers, read by the runner animation controller
// (content/race/runner_animation.cpp).
struct RunnerAnim {
    static constexpr std::string_view Run_b      = "Run_b";      // sprinting
    static constexpr std::string_view Backward_b = "Backward_b"; // walking back (charging)
    static constexpr std::string_view Aim_b      = "Aim_b";      // aiming in the shooting finish
    static constexpr std::string_view BlendRun   = "BlendRun";   // the speed the ramps have reached
    static constexpr std::string_view Kick       = "Kick";       // triggers: the moments
    static constexpr std::string_view Drop       = "Drop";       // the stumble of a too strong run
    static constexpr std::string_view Stun       = "Stun";       // bounced off a standing wall
    static constexpr std::string_view Shoot      = "Shoot";
};

} // namespace rr::race
