// The typed JSON reader of the level files: number formatting and the JSON parse.
#include "content/level/json_reader.h"

#include "engine/core/excerpt.h"

#include <cmath>
#include <cstdio>

namespace rr::level_detail {

// Prints with two decimals and then strips what adds nothing: 6.50 becomes "6.5", and 6.00 becomes
// "6." and then "6".
std::string Fmt(double v) {
    // Out of the range of any field: short, not all 309 digits of 1e308.
    if (!std::isfinite(v) || std::fabs(v) >= 1e7) return ShortNumber(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    // "%.2f" writes a decimal point, and it stops this loop: 100.00 shrinks to "100." and keeps
    // the zeros of its whole part.
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value rounds to a signed zero: -0.001 prints as "-0.00" and is stripped to
    // "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string Quote(const std::string& s) { return "\"" + Excerpt(s) + "\""; }

std::string Describe(const json& v) {
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::string: return "the text " + Quote(v.get_ref<const std::string&>());
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "the number " + ShortNumber(v.get<double>());
    default: return "something else";
    }
}

bool ParseJson(std::string_view text, Reader& r, json& out) {
    try {
        out = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::exception& e) {
        std::string what = e.what();
        // Skips the two characters of "] " as well. A message without that prefix is kept whole.
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2); // drop "[json.exception...]"
        r.Error("", "not JSON: " + Excerpt(what, 200));
        // `out` is not assigned when the parse throws, so callers must stop on false.
        return false;
    }
}

} // namespace rr::level_detail
