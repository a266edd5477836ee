/*
 * Both functions copy into a new string and keep nothing between calls: Excerpt walks the kept
 * bytes one at a time, and ShortNumber prints through a small stack buffer.
 */
#include "engine/core/excerpt.h"

#include <cmath>
#include <cstdio>

namespace rr {

std::string Excerpt(std::string_view text, size_t maxChars) {
    std::string  out;
    // The limit counts input bytes, not characters written: 40 NUL bytes come out as 80
    // characters.
    const size_t shown = text.size() > maxChars ? maxChars : text.size();
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
                out += static_cast<char>(c);
            }
        }
    }
    if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string ShortNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", value);
    return buf;
}

} // namespace rr
