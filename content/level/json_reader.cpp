// The typed JSON reader of the level files: number formatting and the JSON parse.
#include "content/level/json_reader.h"

#include <cstdio>

namespace rr::level_detail {

std::string Fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }


std::string Describe(const json& v) {
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::string: return "the text " + v.dump();
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "the number " + v.dump();
    default: return "something else";
    }
}

bool ParseJson(std::string_view text, Reader& r, json& out) {
    try {
        out = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::exception& e) {
        std::string what = e.what();
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2); // drop "[json.exception...]"
        r.Error("", "not JSON: " + what);
        return false;
    }
}

} // namespace rr::level_detail
