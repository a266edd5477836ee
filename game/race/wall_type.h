#pragma once
// The five wall materials. The material alone fixes a wall's hit points, and those are exactly the
// five non-zero damage steps of a charge, so one well-judged run breaks an untouched wall.
#include <cstdint>

namespace rr {

enum class WallType : int32_t {
    Glass = 0,
    Wood  = 1,
    Block = 2,
    Brick = 3,
    Rock  = 4,
};

// Hit points of a fresh wall of this material.
constexpr int HitPointsOf(WallType type) {
    switch (type) {
    case WallType::Glass: return 1;
    case WallType::Wood: return 2;
    case WallType::Block: return 4;
    case WallType::Brick: return 6;
    case WallType::Rock: return 8;
    }
    return 1; // not a material; treat it as the weakest so a bad value never makes a wall unbreakable
}

} // namespace rr
