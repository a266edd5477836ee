#pragma once
// The names the result leaderboard gives the player's rivals: 46 distinct names of capital
// letters, 16 of three letters, 18 of four, 9 of five and 3 of six. Both result screens draw
// from the same table.
#include <array>
#include <string_view>

namespace rr {

using RivalNameTable = std::array<std::string_view, 46>;
const RivalNameTable& RivalNames();

} // namespace rr
