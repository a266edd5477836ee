#pragma once
// The five wall materials: their hit points and their names. The material alone fixes a wall's hit
// points, and those are exactly the five non-zero damage steps of a charge (race_rules.h), so one
// well-judged run breaks an untouched wall.
//
// A wall's behaviour is WallController, WallModel and WallView (game/race/); its look is built in
// content/race/wall_templates.cpp; the level checker's rules about walls are in
// content/level/level_rules.cpp, on the numbers of game/race/race_rules.h.
#include <cstdint>
#include <optional>
#include <string_view>

namespace rr {

enum class WallType : int32_t {
    Glass = 0,
    Wood  = 1,
    Block = 2,
    Brick = 3,
    Rock  = 4,
};

// Every material, weakest first (the order of the enum and of the tables indexed by it).
inline constexpr int      kMaterialCount             = 5;
inline constexpr WallType kMaterials[kMaterialCount] = {WallType::Glass, WallType::Wood, WallType::Block,
                                                        WallType::Brick, WallType::Rock};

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

// "Glass", "Wood", "Block", "Brick" or "Rock": the name level files use and the wall templates are
// named after ("WallGlass"). "?" for a value that is not a material.
constexpr const char* MaterialName(WallType type) {
    switch (type) {
    case WallType::Glass: return "Glass";
    case WallType::Wood: return "Wood";
    case WallType::Block: return "Block";
    case WallType::Brick: return "Brick";
    case WallType::Rock: return "Rock";
    }
    return "?";
}

// The material of a name (exact spelling), or nullopt.
constexpr std::optional<WallType> MaterialFromName(std::string_view name) {
    for (WallType t : kMaterials)
        if (name == MaterialName(t)) return t;
    return std::nullopt;
}

} // namespace rr
