#pragma once
// Level files for the level tests: a small valid level as JSON to change case by case, and a
// reader that keeps the findings.
#include "content/level.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace rr::test {

using nlohmann::json;

// Three walls in each lane, laid out by the rules: no findings at all with the built-in defaults.
inline json ValidLevel() {
    return json::parse(R"({
      "track":  { "pointStart": 0, "pointEnd": 60 },
      "player": { "walls": [ { "z": 4,  "wallType": "Glass" },
                             { "z": 23, "wallType": "Wood" },
                             { "z": 42, "wallType": "Block" } ],
                  "stopLines": [ 19, 38 ],
                  "finishLine": 54 },
      "enemy":  { "spawn": 3.1,
                  "walls": [ { "z": 4,  "wallType": "Glass" },
                             { "z": 23, "wallType": "Wood" },
                             { "z": 42, "wallType": "Block" } ],
                  "stopLines": [ 22.4, 41.4 ] }
    })");
}

struct Parsed {
    std::optional<LevelSpec> level;
    LevelIssues              issues;

    std::vector<std::string> Texts(LevelIssue::Kind kind) const {
        std::vector<std::string> out;
        for (const LevelIssue& i : issues)
            if (i.kind == kind) out.push_back(i.Text());
        return out;
    }
    std::vector<std::string> errors() const { return Texts(LevelIssue::Kind::Error); }
    std::vector<std::string> warnings() const { return Texts(LevelIssue::Kind::Warning); }
};

inline Parsed ParseText(const std::string& text, const LevelDefaults& defaults = {},
                        const std::string& file = "lv.json") {
    Parsed p;
    p.level = ParseLevel(text, file, defaults, p.issues);
    return p;
}
inline Parsed Parse(const json& level, const LevelDefaults& defaults = {}) { return ParseText(level.dump(), defaults); }

} // namespace rr::test
