#pragma once
// URLs of the servers the engine and its tools talk to (the analytics collector, ClickHouse).
#include <optional>
#include <string>

namespace rr {

struct HttpUrl {
    std::string scheme; // "http" or "https"
    std::string host;   // without brackets for an IPv6 address
    int         port = 0;
    std::string path; // "" or "/..." without a trailing slash

    // scheme://host:port, what httplib wants; for log lines too (no path, no query: a path may
    // carry a token).
    std::string Origin() const;
    bool        IsLoopback() const;
};

// Parses scheme://host[:port][/path]. No user info, query or fragment. nullopt with `error` set.
std::optional<HttpUrl> ParseHttpUrl(const std::string& text, std::string& error);

// A collector URL the game may send to: https anywhere, plain http only to this machine
// (127.0.0.0/8, ::1, localhost), for tests and local use.
std::optional<HttpUrl> ParseCollectorUrl(const std::string& text, std::string& error);

} // namespace rr
