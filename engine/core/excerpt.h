#pragma once
// Pieces of outside input quoted in messages: short and printable whatever the input holds, so a
// 100 MB token or a NUL byte cannot swamp or cut short the line that reports it.
#include <cstddef>
#include <string>
#include <string_view>

namespace rr {

// The text as it may stand in a message: control bytes written as \n, \t, \0 or \xHH, and
// anything past `maxChars` cut off with "... (N bytes)" telling the whole length.
std::string Excerpt(std::string_view text, size_t maxChars = 40);

// A number for messages: at most about a dozen characters (1e+308, not all its 309 digits).
std::string ShortNumber(double value);

} // namespace rr
