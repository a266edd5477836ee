/*
 * Splits a URL into scheme, host, port and path, and refuses what does not fit with a message for
 * the caller. ParseCollectorUrl runs ParseHttpUrl first and passes its refusal on, then uses
 * IsLoopback to decide whether plain http is acceptable.
 */
#include "engine/platform/http_url.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>

namespace rr {

std::string HttpUrl::Origin() const {
    const bool v6 = host.find(':') != std::string::npos;
    return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool HttpUrl::IsLoopback() const {
    if (host == "localhost" || host == "::1") return true;
    // No name is looked up: apart from the two spellings above, only a dotted IPv4 address whose
    // first byte is 127 counts.
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

std::optional<HttpUrl> ParseHttpUrl(const std::string& text, std::string& error) {
    HttpUrl    url;
    const auto sep = text.find("://");
    // The comma expression sets the message and then yields nullopt; the refusals below do the
    // same.
    if (sep == std::string::npos) return error = "not a URL (expected http://HOST:PORT or https://HOST)", std::nullopt;
    url.scheme = text.substr(0, sep);
    for (char& c : url.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (url.scheme != "http" && url.scheme != "https")
        return error = "scheme must be http or https, not " + url.scheme, std::nullopt;
    std::string rest      = text.substr(sep + 3);
    const auto  pathStart = rest.find('/');
    std::string authority = rest.substr(0, pathStart);
    url.path              = pathStart == std::string::npos ? "" : rest.substr(pathStart);
    // Only the path is searched. A ? straight after the host stays in the authority and fails the
    // host or port check below.
    if (url.path.find_first_of("?#") != std::string::npos)
        return error = "a query or fragment is not allowed", std::nullopt;
    while (!url.path.empty() && url.path.back() == '/') url.path.pop_back();
    if (authority.find('@') != std::string::npos)
        return error = "user names and passwords do not belong in the URL", std::nullopt;

    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return error = "unclosed [ in the host", std::nullopt;
        url.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return error = "unexpected text after the host", std::nullopt;
            portText = authority.substr(close + 2);
        }
    } else {
        // Without brackets the host ends at the first colon, so a bare ::1 leaves an empty host
        // and is refused.
        const auto colon = authority.find(':');
        url.host         = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (url.host.empty()) return error = "no host", std::nullopt;
    for (char c : url.host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':'))
            return error = "the host has a character that is not allowed", std::nullopt;
    url.port = url.scheme == "https" ? 443 : 80;
    if (!portText.empty()) {
        int        port = 0;
        const auto end  = portText.data() + portText.size();
        auto [p, ec]    = std::from_chars(portText.data(), end, port);
        // The whole text must be a number: 80x stops before the end, and 70000 parses but is out
        // of range.
        if (ec != std::errc() || p != end || port < 1 || port > 65535)
            return error = "the port must be 1 to 65535, not " + portText, std::nullopt;
        url.port = port;
    }
    return url;
}

std::optional<HttpUrl> ParseCollectorUrl(const std::string& text, std::string& error) {
    auto url = ParseHttpUrl(text, error);
    if (url && url->scheme == "http" && !url->IsLoopback())
        return error = "a remote collector must use https (plain http only to 127.0.0.1, ::1 or localhost)",
               std::nullopt;
    return url;
}

} // namespace rr
