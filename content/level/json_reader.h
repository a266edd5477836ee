#pragma once
// The typed JSON reader behind the level and build files: it records a finding for every problem
// (file, field, reason) and keeps a field's fallback, so that reading goes on and every problem of
// a file is reported at once. Shared by the reader (level_reader.cpp) and the rules (level_rules.cpp);
// not a public header of content.
#include "content/level.h"
#include "engine/core/excerpt.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace rr::level_detail {

using json = nlohmann::json;

// A number as a level designer writes it: at most two decimals, no trailing zeros.
std::string Fmt(double v);
std::string Quote(const std::string& s);
// What a JSON value is, for "expected X, got Y".
std::string Describe(const json& v);

// Reads typed fields out of JSON objects, recording a finding for every problem. A bad field
// keeps its fallback so that reading goes on and every problem of a file is reported at once.
class Reader {
public:
    Reader(const std::string& file, LevelIssues& issues) : m_file(file), m_issues(issues) {}

    void Error(const std::string& field, const std::string& reason) {
        m_issues.push_back({LevelIssue::Kind::Error, m_file, field, reason});
        m_failed = true;
    }
    void Warn(const std::string& field, const std::string& reason) {
        m_issues.push_back({LevelIssue::Kind::Warning, m_file, field, reason});
    }
    bool failed() const { return m_failed; }

    static std::string Path(const std::string& base, const std::string& key) {
        return base.empty() ? key : base + "." + key;
    }
    static std::string Index(const std::string& base, size_t i) { return base + "[" + std::to_string(i) + "]"; }

    // The object at `key` of `obj` (nullptr when absent or not an object; the latter is an error).
    // With `required` a missing key is an error too.
    const json* Object(const json* obj, const std::string& base, const std::string& key, bool required,
                       std::initializer_list<const char*> known) {
        const json* v = Find(obj, base, key, required);
        if (!v) return nullptr;
        if (!v->is_object()) {
            Error(Path(base, key), "expected an object, got " + Describe(*v));
            return nullptr;
        }
        CheckKeys(*v, Path(base, key), known);
        return v;
    }

    // Warns about keys that mean nothing here (most likely a typo of a known one).
    void CheckKeys(const json& obj, const std::string& path, std::initializer_list<const char*> known) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
            if (ok) continue;
            std::string list;
            for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            Warn(Path(path, Excerpt(it.key())), "unknown field, ignored (known here: " + list + ")");
        }
    }

    // A number in [lo, hi] (open at a bound when `loOpen`/`hiOpen`). Absent: `out` keeps its value
    // (an error with `required`).
    bool Number(const json* obj, const std::string& base, const std::string& key, float& out, bool required = false,
                double lo = -1e6, double hi = 1e6, bool loOpen = false) {
        const json* v = Find(obj, base, key, required);
        if (!v) return false;
        const std::string field = Path(base, key);
        if (!v->is_number()) {
            Error(field, "expected a number, got " + Describe(*v));
            return false;
        }
        const double d = v->get<double>();
        if (!std::isfinite(d)) {
            Error(field, "expected a finite number, got " + ShortNumber(d));
            return false;
        }
        if ((loOpen ? d <= lo : d < lo) || d > hi) {
            Error(field, RangeText(lo, hi, loOpen) + ", got " + Fmt(d));
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    bool Int(const json* obj, const std::string& base, const std::string& key, int& out, int lo, int hi) {
        const json* v = Find(obj, base, key, false);
        if (!v) return false;
        const std::string field = Path(base, key);
        if (!v->is_number()) {
            Error(field, "expected a whole number, got " + Describe(*v));
            return false;
        }
        const double d = v->get<double>();
        if (!std::isfinite(d) || d != std::floor(d)) {
            Error(field, "expected a whole number, got " + ShortNumber(d));
            return false;
        }
        if (d < lo || d > hi) {
            Error(field, "must be from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " + Fmt(d));
            return false;
        }
        out = static_cast<int>(d);
        return true;
    }

    bool Bool(const json* obj, const std::string& base, const std::string& key, bool& out) {
        const json* v = Find(obj, base, key, false);
        if (!v) return false;
        if (!v->is_boolean()) {
            Error(Path(base, key), "expected true or false, got " + Describe(*v));
            return false;
        }
        out = v->get<bool>();
        return true;
    }

    bool String(const json* obj, const std::string& base, const std::string& key, std::string& out) {
        const json* v = Find(obj, base, key, false);
        if (!v) return false;
        if (!v->is_string()) {
            Error(Path(base, key), "expected a text, got " + Describe(*v));
            return false;
        }
        out = v->get<std::string>();
        return true;
    }

    // A list (nullptr when absent or not a list).
    const json* List(const json* obj, const std::string& base, const std::string& key, bool required) {
        const json* v = Find(obj, base, key, required);
        if (!v) return nullptr;
        if (!v->is_array()) {
            Error(Path(base, key), "expected a list, got " + Describe(*v));
            return nullptr;
        }
        return v;
    }

private:
    const json* Find(const json* obj, const std::string& base, const std::string& key, bool required) {
        if (obj) {
            auto it = obj->find(key);
            if (it != obj->end()) return &*it;
        }
        // A missing parent was reported already (or is optional and has no required fields).
        if (required && obj) Error(Path(base, key), "missing (this field is required)");
        return nullptr;
    }

    static std::string RangeText(double lo, double hi, bool loOpen) {
        if (hi >= 1e6) return loOpen ? "must be above " + Fmt(lo) : "must be " + Fmt(lo) + " or more";
        return "must be " + std::string(loOpen ? "above " : "from ") + Fmt(lo) + (loOpen ? " and at most " : " to ") +
               Fmt(hi);
    }

    const std::string& m_file;
    LevelIssues&       m_issues;
    bool               m_failed = false;
};

// Track positions are plain z values; keep them where the physics world is exact enough.
constexpr double kFar = 5000.0;
// Positions are kept as floats: near kFar two of them are only known to about 1e-3, so spacing
// rules (a wall 0.5 deep, a stop line 0.3 deep) allow that much, and exactly 0.3 always passes.
constexpr float kSpacingTolerance = 1e-3f;
// The most walls (and stop lines) a lane may have. The race's frame cost grows faster than the
// walls (bench_level BM_RaceFrameManyWalls, frame logic median / p90: 100 walls 0.16 / 0.32 ms,
// 300 walls 0.76 / 1.3 ms, 500 walls 2.9 / 4.5 ms, 1000 walls 6.8 / 11.5 ms): at 300 the game
// plays smoothly and loads in about 35 ms. docs/levels.md states the limit.
constexpr size_t kMaxWallsPerLane = 300;

// Parses JSON text; on failure records where and why ("not JSON: parse error at line 3, ...").
bool ParseJson(std::string_view text, Reader& r, json& out);

} // namespace rr::level_detail
