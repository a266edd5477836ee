// Level files and the build list: reading with findings that name file, field and reason, and the
// layout rules of the lanes.
//
// Contents
//   1. Findings and small helpers
//   2. The JSON reader (typed fields, paths, unknown keys)
//   3. Defaults and levels
//   4. Order checks (errors)
//   5. Layout rules (warnings)
//   6. Files and the build
#include "content/level.h"

#include "content/race_templates.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rr {

using json = nlohmann::json;

// ---- 1. Findings and small helpers ------------------------------------------------------------------
std::string LevelIssue::Text() const {
    // Joins the non-empty parts with ": ", for example "a.json: player.walls[0].z: reason". The
    // field is empty for findings about the whole file, such as text that is not JSON, and then it
    // is left out together with its separator.
    std::string out = file + ": ";
    if (!field.empty()) out += field + ": ";
    return out + reason;
}

// Warnings do not count here: a level that only has warnings still loads, and its findings stay in
// the same list.
bool HasErrors(const LevelIssues& issues) {
    return std::any_of(issues.begin(), issues.end(), [](const LevelIssue& i) { return i.kind == LevelIssue::Kind::Error; });
}

// These names are also the spelling that level files must use, because MaterialFromName compares
// against them. Changing one changes which files load. The "?" is reached only by a value outside
// the five materials.
const char* MaterialName(WallType type) {
    switch (type) {
    case WallType::Glass: return "Glass";
    case WallType::Wood: return "Wood";
    case WallType::Block: return "Block";
    case WallType::Brick: return "Brick";
    case WallType::Rock: return "Rock";
    }
    return "?";
}

namespace {

// A number as a level designer writes it: at most two decimals, no trailing zeros.
std::string Fmt(double v) {
    // The format prints two decimals, so there is a point that stops the zero stripping from
    // eating into whole digits: 100 goes "100.00", "100.", "100", and 2.5 goes "2.50", "2.5". Two
    // different values closer than a hundredth can therefore look the same in a finding.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.001 prints as "-0.00" and is stripped down to "-0"; the
    // sign would only confuse the reader.
    if (s == "-0") s = "0";
    return s;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// What a JSON value is, for "expected X, got Y".
std::string Describe(const json& v) {
    // Text and numbers are shown through dump(), so the reader sees them as JSON writes them, with
    // quotes and escapes. Lists and objects are only named, since their content could be long.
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

// The match is exact, capitals included: "Glass" is found, "glass" gives nullopt, which ReadWalls
// turns into an error listing the accepted names.
std::optional<WallType> MaterialFromName(const std::string& s) {
    for (WallType t : {WallType::Glass, WallType::Wood, WallType::Block, WallType::Brick, WallType::Rock})
        if (s == MaterialName(t)) return t;
    return std::nullopt;
}

} // namespace

// ---- 2. The JSON reader -------------------------------------------------------------------------------
namespace {

// Reads typed fields out of JSON objects, recording a finding for every problem. A bad field
// keeps its fallback so that reading goes on and every problem of a file is reported at once.
class Reader {
public:
    // Both arguments are kept as references, so the file name and the list must outlive the
    // Reader. Findings are appended to whatever the list already holds, but m_failed starts false:
    // errors of earlier files in a shared list do not fail this one.
    Reader(const std::string& file, LevelIssues& issues) : m_file(file), m_issues(issues) {}

    // The only place that sets m_failed, and nothing clears it again. Callers go on reading after
    // an error and ask failed() at the end of a stage; Warn leaves the flag alone.
    void Error(const std::string& field, const std::string& reason) {
        m_issues.push_back({LevelIssue::Kind::Error, m_file, field, reason});
        m_failed = true;
    }
    void Warn(const std::string& field, const std::string& reason) {
        m_issues.push_back({LevelIssue::Kind::Warning, m_file, field, reason});
    }
    bool failed() const { return m_failed; }

    // An empty base stands for the top of the document, so "track" stays "track", while base
    // "track" with key "pointEnd" gives "track.pointEnd".
    static std::string Path(const std::string& base, const std::string& key) {
        return base.empty() ? key : base + "." + key;
    }
    static std::string Index(const std::string& base, size_t i) { return base + "[" + std::to_string(i) + "]"; }

    // The object at `key` of `obj` (nullptr when absent or not an object; the latter is an error).
    // With `required` a missing key is an error too.
    const json* Object(const json* obj, const std::string& base, const std::string& key, bool required,
                       std::initializer_list<const char*> known) {
        // The returned pointer points into the parsed document and is valid only while that
        // document lives unchanged. A nullptr may be passed on as `obj` to the other readers,
        // which then leave their outputs as they are; that is why callers do not test it after
        // each call.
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
        // Only the keys directly in this object are compared; nested objects are checked when they
        // are read themselves. An unknown key is a warning, so the file still loads with that
        // field ignored.
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
            if (ok) continue;
            std::string list;
            for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            Warn(Path(path, it.key()), "unknown field, ignored (known here: " + list + ")");
        }
    }

    // A number in [lo, hi] (open at a bound when `loOpen`/`hiOpen`). Absent: `out` keeps its value
    // (an error with `required`).
    bool Number(const json* obj, const std::string& base, const std::string& key, float& out, bool required = false,
                double lo = -1e6, double hi = 1e6, bool loOpen = false) {
        // Returns true only when `out` was written. On an absent or bad field `out` keeps what the
        // caller put there, so callers store the default in it first.
        const json* v = Find(obj, base, key, required);
        if (!v) return false;
        const std::string field = Path(base, key);
        if (!v->is_number()) {
            Error(field, "expected a number, got " + Describe(*v));
            return false;
        }
        const double d = v->get<double>();
        // This has to come before the range test: NaN compares false with both bounds and would
        // pass as a value in range.
        if (!std::isfinite(d)) {
            Error(field, "expected a finite number, got " + v->dump());
            return false;
        }
        // The test is made on the double, before it is narrowed to float. With lo 0, hi 100 and
        // `loOpen`, 0 is refused while 0.01 and 100 are accepted; without `loOpen` 0 is accepted
        // too. The upper bound is included in both cases.
        if ((loOpen ? d <= lo : d < lo) || d > hi) {
            Error(field, RangeText(lo, hi, loOpen) + ", got " + Fmt(d));
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    // Reads a whole number through double, so 5 and 5.0 are both taken as 5, while 5.5 is an
    // error. Both bounds are included, and there is no `required` option: an absent field just
    // keeps its fallback.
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
            Error(field, "expected a whole number, got " + v->dump());
            return false;
        }
        // The range must be settled before the cast below, because converting a double that does
        // not fit an int is undefined behaviour.
        if (d < lo || d > hi) {
            Error(field, "must be from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " + Fmt(d));
            return false;
        }
        out = static_cast<int>(d);
        return true;
    }

    // Only JSON true and false are accepted; 0, 1 or the text "true" are errors and leave `out`
    // unchanged.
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

    // An empty text counts as a value and replaces the fallback.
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
        // Checks only that the value is a list. The entries may be of any type, so each caller
        // tests them one by one and reports them with Index.
        const json* v = Find(obj, base, key, required);
        if (!v) return nullptr;
        if (!v->is_array()) {
            Error(Path(base, key), "expected a list, got " + Describe(*v));
            return nullptr;
        }
        return v;
    }

private:
    // The base of all typed reads. A null `obj` quietly gives nullptr, so one missing parent
    // yields one finding and not one for each of its fields. A key present with the value null is
    // found, and the caller then reports the wrong type.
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
        // An upper bound of 1e6 is the default of Number and means no bound worth naming, so only
        // the lower one is printed. Otherwise 0 to 60 gives "must be from 0 to 60", and 0 to 100
        // with an open lower bound gives "must be above 0 and at most 100".
        if (hi >= 1e6) return loOpen ? "must be above " + Fmt(lo) : "must be " + Fmt(lo) + " or more";
        return "must be " + std::string(loOpen ? "above " : "from ") + Fmt(lo) + (loOpen ? " and at most " : " to ") +
               Fmt(hi);
    }

    const std::string& m_file;
    LevelIssues&       m_issues;
    // Counts errors reported through this Reader only, not the ones already in m_issues.
    bool               m_failed = false;
};

// Track positions are plain z values; keep them where the physics world is exact enough.
constexpr double kFar = 5000.0;

// Parses JSON text; on failure records where and why ("not JSON: parse error at line 3, ...").
bool ParseJson(std::string_view text, Reader& r, json& out) {
    // The catch takes the library's base exception, so it covers bad syntax as well as numbers too
    // large to represent. The finding has an empty field, since the trouble belongs to the whole
    // text.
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

} // namespace

// ---- 3. Defaults and levels ---------------------------------------------------------------------------
namespace {

// `t` must already hold the fallback values. Each of the four fields is replaced on its own, so a
// file may give just one of them; with no "runner" object `o` is null and nothing changes.
// maxDistance must be above 0, while stunTime may be 0.
void ReadRunner(Reader& r, const json* lane, const std::string& base, RunnerTuning& t) {
    const json* o = r.Object(lane, base, "runner", false, {"SpeedForRun", "SpeedForCharging", "stunTime", "maxDistance"});
    const std::string p = Reader::Path(base, "runner");
    r.Number(o, p, "SpeedForRun", t.SpeedForRun, false, 0.0, 100.0, true);
    r.Number(o, p, "SpeedForCharging", t.SpeedForCharging, false, 0.0, 100.0, true);
    r.Number(o, p, "stunTime", t.stunTime, false, 0.0, 60.0);
    r.Number(o, p, "maxDistance", t.maxDistance, false, 0.0, 10000.0, true);
}

// The per-lane wall defaults: "wall": {"canShowInProgress", "maxGetCoin"}.
void ReadWallDefaults(Reader& r, const json* lane, const std::string& base, LaneDefaults& d) {
    // Used at two levels: for the build's defaults and again for a lane in a level file. The
    // result is the starting value of each wall of that lane, which the wall's own fields can
    // still override.
    const json* o = r.Object(lane, base, "wall", false, {"canShowInProgress", "maxGetCoin"});
    const std::string p = Reader::Path(base, "wall");
    r.Bool(o, p, "canShowInProgress", d.canShowInProgress);
    r.Int(o, p, "maxGetCoin", d.maxGetCoin, 0, 1000);
}

void ReadSky(Reader& r, const json* camera, const std::string& base, Vec4& sky) {
    const json* list = r.List(camera, base, "sky", false);
    if (!list) return;
    const std::string p = Reader::Path(base, "sky");
    if (list->size() != 3) {
        r.Error(p, "expected a list of three numbers from 0 to 1 (red, green, blue), got " + std::to_string(list->size()) +
                       " entries");
        return;
    }
    // Works on a copy so that the colour changes as a whole or not at all: a bad third entry must
    // not leave the first two already replaced. The fourth component is not read and stays as the
    // fallback has it.
    Vec4 c = sky;
    for (size_t i = 0; i < 3; ++i) {
        const json& v = (*list)[i];
        if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0) {
            r.Error(Reader::Index(p, i), "expected a number from 0 to 1, got " + Describe(v));
            return;
        }
        c[static_cast<int>(i)] = static_cast<float>(v.get<double>());
    }
    sky = c;
}

// These lists are shared by levels and defaults, so a key added here becomes known in both; the
// matching read must then be added both in ReadModel or ReadCamera and in ParseDefaultsObject, or
// it is silently ignored.
const std::initializer_list<const char*> kModelKeys  = {"isWithEnemy", "deleteAllSaves", "FinishTime", "xBonus"};
const std::initializer_list<const char*> kCameraKeys = {"speed", "sky"};

// The four outputs come in holding the defaults, and only the fields given under "model" replace
// them. FinishTime must be above 0 and at most 600; xBonus may be 0.
void ReadModel(Reader& r, const json* root, bool& isWithEnemy, bool& deleteAllSaves, float& finishTime, int& xBonus) {
    const json* m = r.Object(root, "", "model", false, kModelKeys);
    r.Bool(m, "model", "isWithEnemy", isWithEnemy);
    r.Bool(m, "model", "deleteAllSaves", deleteAllSaves);
    r.Number(m, "model", "FinishTime", finishTime, false, 0.0, 600.0, true);
    r.Int(m, "model", "xBonus", xBonus, 0, 1000);
}

void ReadCamera(Reader& r, const json* root, float& speed, Vec4& sky) {
    const json* c = r.Object(root, "", "camera", false, kCameraKeys);
    r.Number(c, "camera", "speed", speed, false, 0.0, 100.0, true);
    ReadSky(r, c, "camera", sky);
}

// Fills `out` field by field over its built-in values. The result reflects the whole Reader, so an
// error recorded before the call also makes it false; ParseBuild ignores it and asks failed()
// itself. The ranges repeat those of the level readers and must be kept equal to them.
bool ParseDefaultsObject(Reader& r, const json& d, LevelDefaults& out) {
    r.CheckKeys(d, "defaults", {"model", "player", "enemy", "camera"});
    const json* root = &d;
    // The same field names as in a level, under "defaults".
    const json* m = r.Object(root, "defaults", "model", false, kModelKeys);
    r.Bool(m, "defaults.model", "isWithEnemy", out.isWithEnemy);
    r.Bool(m, "defaults.model", "deleteAllSaves", out.deleteAllSaves);
    r.Number(m, "defaults.model", "FinishTime", out.FinishTime, false, 0.0, 600.0, true);
    r.Int(m, "defaults.model", "xBonus", out.xBonus, 0, 1000);
    // Both lanes run through the same reads, with the pair carrying the key and the address of the
    // values to fill. Only the opponent knows "_delay"; under "player" it gives the unknown field
    // warning.
    for (auto [key, lane] : {std::pair{"player", &out.player}, std::pair{"enemy", &out.enemy}}) {
        const bool  enemy = std::string(key) == "enemy";
        const json* l     = enemy ? r.Object(root, "defaults", key, false, {"x", "spawn", "_delay", "runner", "wall"})
                                  : r.Object(root, "defaults", key, false, {"x", "spawn", "runner", "wall"});
        const std::string p = std::string("defaults.") + key;
        r.Number(l, p, "x", lane->x, false, -kFar, kFar);
        r.Number(l, p, "spawn", lane->spawn, false, -kFar, kFar);
        if (enemy) r.Number(l, p, "_delay", lane->delay, false, 0.0, 600.0);
        ReadRunner(r, l, p, lane->runner);
        ReadWallDefaults(r, l, p, *lane);
    }
    const json* c = r.Object(root, "defaults", "camera", false, kCameraKeys);
    r.Number(c, "defaults.camera", "speed", out.cameraSpeed, false, 0.0, 100.0, true);
    ReadSky(r, c, "defaults.camera", out.sky);
    return !r.failed();
}

// Appends one WallSpec for each object in the list, in file order. Sorting is not done here: a
// wrong order is left for CheckOrder to report.
void ReadWalls(Reader& r, const json* lane, const std::string& base, bool required, const LaneDefaults& wallDefaults,
               std::vector<WallSpec>& walls) {
    const json* list = r.List(lane, base, "walls", required);
    if (!list) return;
    const std::string p = Reader::Path(base, "walls");
    for (size_t i = 0; i < list->size(); ++i) {
        const json&       v  = (*list)[i];
        const std::string wp = Reader::Index(p, i);
        if (!v.is_object()) {
            r.Error(wp, "expected an object with z and wallType, got " + Describe(v));
            // Skipping an entry makes the positions in `walls` differ from those in the file. That
            // does no harm because the error keeps ParseLevel from reaching the checks that build
            // names such as walls[2] from the vector.
            continue;
        }
        r.CheckKeys(v, wp, {"z", "wallType", "canShowInProgress", "maxGetCoin", "group"});
        WallSpec w;
        // The nearest setting wins: the wall's own field, then the lane's "wall" object, then the
        // build's defaults. With maxGetCoin 5 in the defaults and 8 in the lane, a wall without
        // the field gets 8.
        w.canShowInProgress = wallDefaults.canShowInProgress;
        w.maxGetCoin        = wallDefaults.maxGetCoin;
        r.Number(&v, wp, "z", w.z, true, -kFar, kFar);
        std::string material;
        // Read by hand, because the three ways it can be wrong (absent, not a text, an unknown
        // name) each get their own message, two of them listing the materials.
        auto        it = v.find("wallType");
        if (it == v.end()) {
            r.Error(Reader::Path(wp, "wallType"), "missing (this field is required)");
        } else if (!it->is_string()) {
            r.Error(Reader::Path(wp, "wallType"),
                    "expected the name of a material (Glass, Wood, Block, Brick or Rock), got " + Describe(*it));
        } else if (auto type = MaterialFromName(it->get<std::string>())) {
            w.wallType = *type;
        } else {
            r.Error(Reader::Path(wp, "wallType"),
                    "unknown material " + Quote(it->get<std::string>()) + " (expected Glass, Wood, Block, Brick or Rock)");
        }
        r.Bool(&v, wp, "canShowInProgress", w.canShowInProgress);
        r.Int(&v, wp, "maxGetCoin", w.maxGetCoin, 0, 1000);
        r.Bool(&v, wp, "group", w.group);
        // A wall with a bad z or material is added as well, with its fallback values; the recorded
        // error makes sure that the level is not returned.
        walls.push_back(w);
    }
}

// The list is optional and its entries are plain numbers. A bad entry is reported and skipped, so
// the rest are still checked in the same pass. Order and spacing are judged later, in CheckOrder.
void ReadStopLines(Reader& r, const json* lane, const std::string& base, std::vector<float>& lines) {
    const json* list = r.List(lane, base, "stopLines", false);
    if (!list) return;
    const std::string p = Reader::Path(base, "stopLines");
    for (size_t i = 0; i < list->size(); ++i) {
        const json& v = (*list)[i];
        if (!v.is_number()) {
            r.Error(Reader::Index(p, i), "expected the z of a stop line (a number), got " + Describe(v));
            continue;
        }
        const double z = v.get<double>();
        if (!std::isfinite(z) || std::fabs(z) > kFar) {
            r.Error(Reader::Index(p, i), "must be from -" + Fmt(kFar) + " to " + Fmt(kFar) + ", got " + v.dump());
            continue;
        }
        lines.push_back(static_cast<float>(z));
    }
}

// One lane. The player's walls and finish line are required; the opponent's finish line falls
// back on the player's (`finishFallback`).
void ReadLane(Reader& r, const json* root, const char* key, bool enemy, const LaneDefaults& d, LaneSpec& lane,
              const float* finishFallback) {
    // An initializer_list does not own its elements. Both lists are named locals so that their
    // arrays live until the function ends, whichever one is picked for the call below.
    const std::initializer_list<const char*> playerKeys = {"x", "spawn", "runner", "wall", "walls", "stopLines", "finishLine"};
    const std::initializer_list<const char*> enemyKeys  = {"x",    "spawn",     "_delay",    "runner",
                                                           "wall", "walls",     "stopLines", "finishLine"};
    const json* l = r.Object(root, "", key, !enemy, enemy ? enemyKeys : playerKeys);
    // The defaults are copied before anything is read, so a lane without an object in the file,
    // which only the opponent may lack, still has usable values.
    lane.x        = d.x;
    lane.spawn    = d.spawn;
    lane.delay    = d.delay;
    lane.runner   = d.runner;
    r.Number(l, key, "x", lane.x, false, -kFar, kFar);
    r.Number(l, key, "spawn", lane.spawn, false, -kFar, kFar);
    if (enemy) r.Number(l, key, "_delay", lane.delay, false, 0.0, 600.0);
    ReadRunner(r, l, key, lane.runner);
    // A copy, so that the lane's "wall" settings reach the walls of this lane without changing the
    // defaults that later levels use.
    LaneDefaults wallDefaults = d;
    ReadWallDefaults(r, l, key, wallDefaults);
    if (l || !enemy) ReadWalls(r, l, key, !enemy, wallDefaults, lane.walls);
    ReadStopLines(r, l, key, lane.stopLines);
    // Set before the read so that the opponent's own finishLine, when given, replaces it. The
    // player passes nullptr here and has the field required instead.
    if (finishFallback) lane.finishLine = *finishFallback;
    r.Number(l, key, "finishLine", lane.finishLine, !enemy, -kFar, kFar);
}

} // namespace

// ---- 4. Order checks (errors) ---------------------------------------------------------------------------
namespace {

// Walls, stop lines and the finish line must come in order along the lane, each volume clear of
// the one before, all ahead of the runner's start.
void CheckOrder(Reader& r, const char* key, const LaneSpec& lane, bool required) {
    // A volume reaches from its z, the near face, forward by its depth, and touching is allowed.
    // If a wall were 2 deep, one at z 10 would fill 10 to 12: a next wall at 9 is out of order, 10
    // or 11 is inside it, and 12 is accepted.
    const std::string  base = key;
    constexpr float    wd   = RaceGeometry::wallDepth;
    constexpr float    ld   = RaceGeometry::lineDepth;
    constexpr float    rr   = RaceGeometry::runnerReach;
    const float        body = lane.spawn + rr; // the runner's body reaches this far at its start
    // Only the player's lane must have walls. An opponent without any passes here and gets a
    // warning from CheckLane.
    if (required && lane.walls.empty()) r.Error(base + ".walls", "a level needs at least one wall in the player's lane");
    for (size_t i = 0; i < lane.walls.size(); ++i) {
        const std::string f = base + ".walls[" + std::to_string(i) + "].z";
        const float       z = lane.walls[i].z;
        // Only the first wall is measured against the runner's body. The later ones must lie past
        // the wall before them, so they are ahead of the runner whenever the whole list passes.
        if (i == 0) {
            if (z <= body)
                r.Error(f, "z " + Fmt(z) + " is not ahead of the runner: it starts at z " + Fmt(lane.spawn) +
                               " and its body reaches " + Fmt(rr) + " ahead (to z " + Fmt(body) + ")");
            continue;
        }
        const float prev = lane.walls[i - 1].z;
        if (z < prev)
            r.Error(f, "walls out of order: z " + Fmt(z) + " comes before walls[" + std::to_string(i - 1) + "] at z " +
                           Fmt(prev) + " (list the walls from the start toward the finish)");
        else if (z < prev + wd)
            r.Error(f, "walls out of order: z " + Fmt(z) + " is inside walls[" + std::to_string(i - 1) + "] (z " + Fmt(prev) +
                           " to " + Fmt(prev + wd) + "; a wall is " + Fmt(wd) + " deep)");
    }
    // Each line is measured against the runner's body, and from the second on also against the end
    // of the line before. Walls are not considered: a line that overlaps a wall is a matter for
    // the layout warnings.
    for (size_t i = 0; i < lane.stopLines.size(); ++i) {
        const std::string f = base + ".stopLines[" + std::to_string(i) + "]";
        const float       z = lane.stopLines[i];
        if (z <= body)
            r.Error(f, "z " + Fmt(z) + " is not ahead of the runner's start (z " + Fmt(lane.spawn) + ", its body reaching to z " +
                           Fmt(body) + ")");
        if (i > 0 && z < lane.stopLines[i - 1] + ld)
            r.Error(f, "stop lines out of order: z " + Fmt(z) + " is not past stopLines[" + std::to_string(i - 1) + "] (z " +
                           Fmt(lane.stopLines[i - 1]) + ", " + Fmt(ld) + " deep)");
    }
    // The finish line is compared with the last wall and the last stop line only, which is enough
    // because both lists are in ascending order once they pass the checks above.
    const std::string f = base + ".finishLine";
    if (!lane.walls.empty() && lane.finishLine < lane.walls.back().z + wd)
        r.Error(f, "z " + Fmt(lane.finishLine) + " is not past the last wall, walls[" + std::to_string(lane.walls.size() - 1) +
                       "] (z " + Fmt(lane.walls.back().z) + ", far face at z " + Fmt(lane.walls.back().z + wd) + ")");
    if (!lane.stopLines.empty() && lane.finishLine < lane.stopLines.back() + ld)
        r.Error(f, "z " + Fmt(lane.finishLine) + " is not past the last stop line, stopLines[" +
                       std::to_string(lane.stopLines.size() - 1) + "] at z " + Fmt(lane.stopLines.back()));
    // Needed on its own for a lane with neither walls nor stop lines, where the two tests above
    // are skipped.
    if (lane.finishLine <= body)
        r.Error(f, "z " + Fmt(lane.finishLine) + " is not ahead of the runner's start (z " + Fmt(lane.spawn) + ")");
}

} // namespace

// ---- 5. Layout rules (warnings) ----------------------------------------------------------------------------
float LayoutRules::EnemyStopLimit() { return enemyReach - std::sqrt(enemyLongestDraw); }

float LayoutRules::ChargeBack(float maxDistance, int percent) {
    // Turns a charge percentage into a distance backed up. The charge grows with the square of the
    // distance, so maxDistance is a squared length: with maxDistance 100, a full charge takes 10
    // units and 26 percent takes the root of 26, about 5.1.
    return std::sqrt(static_cast<float>(percent) / 100.0f * maxDistance);
}

namespace {
// First percentage of each damage step of the player's charge (Glass, Wood, Block, Brick, Rock),
// and of the step past it (100: the charge cap).
constexpr int kStepStart[] = {2, 10, 26, 51, 91, 100};
// The opponent's largest squared stop distance for each material.
constexpr float kEnemyLongestDraw[] = {10.0f, 99.0f, 149.0f, 209.0f, 219.0f};
} // namespace

float LayoutRules::MatchLow(WallType type, float maxDistance) {
    // The material's numeric value is the index into kStepStart, so the order of the WallType
    // values and of that table must stay the same. For Block and maxDistance 100 this is entry 26,
    // about 5.1 units.
    return ChargeBack(maxDistance, kStepStart[static_cast<int>(type)]);
}
float LayoutRules::MatchHigh(WallType type, float maxDistance) {
    // The upper end is where the next material's step begins: for Block and maxDistance 100 that
    // is 51 percent, about 7.14 units. Rock reads the sixth entry, 100, so the table must keep one
    // entry more than there are materials.
    return ChargeBack(maxDistance, kStepStart[static_cast<int>(type) + 1]);
}

namespace {

// A run of neighbouring walls that act together, as indices into the lane's walls with both ends
// included. A single wall has first equal to last.
struct Group {
    size_t first = 0, last = 0;
};

// WallName and LineName give the full field of a finding, such as "player.walls[2]"; Short is for
// naming another wall of the same lane inside the text.
std::string WallName(const char* lane, size_t i) { return std::string(lane) + ".walls[" + std::to_string(i) + "]"; }
std::string LineName(const char* lane, size_t i) { return std::string(lane) + ".stopLines[" + std::to_string(i) + "]"; }
std::string Short(size_t i) { return "walls[" + std::to_string(i) + "]"; }

// Checks one lane. `enemy`: the opponent's rules (16-unit look-ahead, its drawn stop distances,
// no stop line after its last wall).
void CheckLane(Reader& r, const char* key, const LaneSpec& lane, bool enemy) {
    // Works in three steps: split the walls into groups, assign the stop lines to the gaps between
    // groups, then measure each group from where the runner stands to face it. It relies on the
    // ascending order that CheckOrder enforces, and it records warnings only.
    constexpr float rr    = RaceGeometry::runnerReach;
    constexpr float wd    = RaceGeometry::wallDepth;
    constexpr float ld    = RaceGeometry::lineDepth;
    const float     reach = enemy ? LayoutRules::enemyReach : LayoutRules::playerReach;
    const auto&     walls = lane.walls;
    const char*     who   = enemy ? "the opponent" : "the runner";

    // The return is needed for either lane, since the steps below read walls[0] and the first
    // group without asking.
    if (walls.empty()) {
        if (enemy)
            r.Warn(std::string(key) + ".walls", "no walls: the opponent never moves (it charges and runs only while a wall "
                                                "is in sight) and never reaches its finish line");
        return;
    }

    // Groups, as the level marks them, and whether the marks agree with the look-ahead.
    std::vector<Group> groups;
    // Each wall ends up in exactly one group, and the groups keep the order of the walls. A wall
    // either extends the last group or starts a new one.
    for (size_t i = 0; i < walls.size(); ++i) {
        const WallSpec& w = walls[i];
        if (i == 0) {
            if (w.group) r.Warn(WallName(key, i), "marked \"group\", but there is no wall before it to group with");
            groups.push_back({0, 0});
            continue;
        }
        // The runner meets a wall when its body touches the near face, runnerReach before it. If
        // that were 1 and the look-ahead 16, a group starting at z 20 would be met at z 19, and a
        // marked wall could stand as far as z 35.
        const float meetPrev = walls[i - 1].z - rr; // where the runner meets the wall before
        const float meetFirst = walls[groups.back().first].z - rr; // where the group is decided
        if (w.group && w.z - meetFirst > reach) {
            // The mark does nothing: the wall is faced on its own, like any other.
            r.Warn(WallName(key, i), "marked \"group\", but out of reach: its near face is " + Fmt(w.z - meetFirst) +
                                         " units past where " + who + " meets " + Short(groups.back().first) +
                                         " (look-ahead " + Fmt(reach) + "), so the walls do not act together");
            // The following marked walls are now measured from this one, because it is the first
            // of the new group.
            groups.push_back({i, i});
        } else if (w.group) {
            groups.back().last = i;
        } else {
            // For an unmarked wall the measure is the wall directly before it, not the first of
            // the group. It stays a group of its own even when this warns, so the steps below
            // still expect a stop line before it.
            if (w.z - meetPrev <= reach)
                r.Warn(WallName(key, i), "grouped by accident: its near face is " + Fmt(w.z - meetPrev) + " units past where " +
                                             who + " meets " + Short(i - 1) + " (look-ahead " + Fmt(reach) +
                                             "), so both are rated and both take every hit; mark it \"group\": true if "
                                             "that is meant, or move it past z " + Fmt(meetPrev + reach));
            groups.push_back({i, i});
        }
    }

    // Stop lines: one in each gap between groups, none before the first wall or inside a group.
    // gapLine[g]: the stop line the runner stands at before group g (none for g = 0: the start).
    std::vector<int> gapLine(groups.size(), -1);
    for (size_t s = 0; s < lane.stopLines.size(); ++s) {
        const float z = lane.stopLines[s];
        // Such a line is left out of gapLine, so the first group is still measured from the spawn.
        if (z < walls[0].z) {
            r.Warn(LineName(key, s), "lies before the first wall (z " + Fmt(walls[0].z) + "): the first run of " + who +
                                         " stops there, short of the wall");
            continue;
        }
        bool placed = false;
        // Looks for the one place where the line belongs: inside a group's span or in the gap
        // behind it. `placed` ends the search as soon as either is found.
        for (size_t g = 0; g < groups.size() && !placed; ++g) {
            const float groupStart = walls[groups[g].first].z;
            const float groupFar   = walls[groups[g].last].z + wd;
            if (z >= groupStart && z < groupFar) {
                // Inside the span of a group: on a wall's volume or between walls that act together.
                size_t on = groups[g].first;
                // Leaves `on` at the last wall whose near face is at or before the line. If the
                // line is also past that wall's far face, there must be another wall in the group
                // behind it, so on + 1 below is a valid index.
                for (size_t i = groups[g].first; i <= groups[g].last; ++i)
                    if (z >= walls[i].z) on = i;
                if (z < walls[on].z + wd)
                    r.Warn(LineName(key, s), "overlaps " + Short(on) + " (z " + Fmt(walls[on].z) + " to " + Fmt(walls[on].z + wd) +
                                                 "): " + who + " meets the wall and the line at once");
                else
                    r.Warn(LineName(key, s), "lies between " + Short(on) + " and " + Short(on + 1) +
                                                 ", which act together: " + who + " stops between them");
                placed = true;
            } else if (z >= groupFar && (g + 1 == groups.size() || z < walls[groups[g + 1].first].z)) {
                placed = true;
                // Behind the last group there is no gap to fill and no gapLine entry g + 1, so the
                // loop must be left before that entry is touched. For the player a line here is
                // accepted without a warning.
                if (g + 1 == groups.size()) {
                    if (enemy)
                        r.Warn(LineName(key, s), "lies after the opponent's last wall: it stops there and never starts "
                                                 "again (it moves only while a wall is in sight), so it never reaches "
                                                 "its finish line");
                    break;
                }
                const size_t next = groups[g + 1].first;
                if (z + ld > walls[next].z)
                    r.Warn(LineName(key, s), "overlaps " + Short(next) + " (z " + Fmt(walls[next].z) + "): the line is " + Fmt(ld) +
                                                 " deep and must end before the wall");
                if (gapLine[g + 1] >= 0) {
                    r.Warn(LineName(key, s), "a second stop line before " + Short(next) + ": " + who + " stops at stopLines[" +
                                                 std::to_string(gapLine[g + 1]) + "] and, after its next charge, again here, "
                                                 "short of the wall");
                }
                // With two lines in one gap the later one wins. As lines are in ascending order,
                // that is the one nearest the wall, where the runner finally stands to face it.
                gapLine[g + 1] = static_cast<int>(s);
            }
        }
    }

    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& grp = groups[g];
        // Without a line there is no standing point to measure from, and the index -1 must not
        // reach lane.stopLines. The first group is exempt because the runner faces it from its
        // spawn.
        if (g > 0 && gapLine[g] < 0) {
            r.Warn(WallName(key, grp.first), "no stop line before it (after " + Short(groups[g - 1].last) + "): " + who +
                                                 " runs on into it with the charge of the wall before");
            continue;
        }
        // Where the runner stands to face this group.
        const float stopPoint = g == 0 ? lane.spawn : lane.stopLines[static_cast<size_t>(gapLine[g])] - rr;
        // At a line the runner's position is runnerReach short of it, with its body touching the
        // line. If that reach were 1, a line at z 30 would mean standing at z 29, which is 11
        // units from a wall at z 40.
        const float dist      = walls[grp.first].z - stopPoint;
        const std::string from = g == 0 ? "its start" : "stopLines[" + std::to_string(gapLine[g]) + "]";
        // The charge has to suit the wall with the most hit points in the group; among equals the
        // first one is kept.
        WallType strongest = walls[grp.first].wallType;
        for (size_t i = grp.first; i <= grp.last; ++i)
            if (HitPointsOf(walls[i].wallType) > HitPointsOf(strongest)) strongest = walls[i].wallType;
        const std::string material = MaterialName(strongest);
        // The far face of the wall behind the runner, which limits how far it can back up. The
        // first group has none, and the value far below the track keeps it from ever counting as
        // close.
        const float       prevFar  = g > 0 ? walls[groups[g - 1].last].z + wd : -1e9f;

        if (!enemy) {
            const float maxD = lane.runner.maxDistance;
            // The range of distances the player may back up for a charge that fits the strongest
            // wall. Backing up adds to the standing distance, so the checks below add `low` or
            // `high` to it.
            const float low  = LayoutRules::MatchLow(strongest, maxD);
            const float high = LayoutRules::MatchHigh(strongest, maxD);
            const std::string match = "a charge that matches " + material + " (" + Fmt(low) + " to " + Fmt(high) + " units back)";
            // The weakest fitting charge is the critical one here, as it ends nearest to the wall.
            // Standing 3 units away with `low` at 5.1, the release happens at 8.1 units, which
            // must be more than releaseDistance.
            if (dist + low <= LayoutRules::releaseDistance)
                r.Warn(WallName(key, grp.first), "stop point too close: the runner stands " + Fmt(dist) + " units before it (at " +
                                                     from + "), so " + match + " can end within " +
                                                     Fmt(LayoutRules::releaseDistance) +
                                                     " units of the wall, where a release starts no run");
            // Measured to the last wall of the group, because the whole group has to stay in sight
            // at the strongest fitting charge. From 12 units away with `high` at 7.14, the
            // look-ahead has to cover 19.14.
            const float farDist = walls[grp.last].z - stopPoint;
            if (farDist + high > reach)
                r.Warn(WallName(key, grp.last), "stop point too far: the runner stands " + Fmt(farDist) + " units before it (at " +
                                                    from + "), so " + match + " loses sight of it (look-ahead " + Fmt(reach) +
                                                    ") and the run is rated against a weaker wall");
            // The body also reaches runnerReach behind the runner's position. With a standing
            // point of 29, `high` at 7.14 and a reach of 1, its back comes to z 20.86, so a
            // previous wall ending at z 21 would be touched.
            if (g > 0 && stopPoint - high - rr < prevFar)
                r.Warn(LineName(key, static_cast<size_t>(gapLine[g])),
                       "too close to " + Short(groups[g - 1].last) + ": " + match + " from here backs the runner into it (far face at z " +
                           Fmt(prevFar) + "), and touching a wall deals the charge to the walls ahead");
        } else {
            const float limit = LayoutRules::EnemyStopLimit();
            // The opponent is measured to the first wall of the group, and with its longest draw
            // for any wall, not just the one it faces. The limit is its look-ahead less that
            // distance.
            if (dist > limit)
                r.Warn(WallName(key, grp.first), "stop point too far for the opponent: it stands " + Fmt(dist) +
                                                     " units before it (at " + from + "), more than " + Fmt(limit) +
                                                     "; its longest charge (" + Fmt(std::sqrt(LayoutRules::enemyLongestDraw)) +
                                                     " units back) loses sight of the wall (look-ahead " + Fmt(reach) +
                                                     ") and it stands there charging for good");
            // The table holds squared distances, so the largest is picked first and the root taken
            // once. A group of Glass (10) and Wood (99) gives 99, about 9.95 units back.
            float longest = 0.0f;
            for (size_t i = grp.first; i <= grp.last; ++i)
                longest = std::max(longest, kEnemyLongestDraw[static_cast<int>(walls[i].wallType)]);
            const float back = std::sqrt(longest);
            if (g > 0 && stopPoint - back - rr < prevFar)
                r.Warn(LineName(key, static_cast<size_t>(gapLine[g])),
                       "too close to " + Short(groups[g - 1].last) + ": the opponent's longest charge for " + material + " (" +
                           Fmt(back) + " units back) backs it into that wall (far face at z " + Fmt(prevFar) +
                           "), and touching a wall deals the charge to the walls ahead");
        }
    }
}

} // namespace

// Adds warnings only and never refuses a level. It expects lanes that passed CheckOrder. The
// opponent's lane and the distance between lanes are looked at only when the level has an
// opponent.
void CheckLayout(const LevelSpec& level, LevelIssues& issues) {
    Reader r(level.file, issues);
    CheckLane(r, "player", level.player, false);
    if (level.isWithEnemy) {
        CheckLane(r, "enemy", level.enemy, true);
        // Compares the centres of the lanes; a distance of exactly one lane width is accepted.
        if (std::fabs(level.player.x - level.enemy.x) < RaceGeometry::laneWidth)
            r.Warn("enemy.x", "the lanes overlap: x " + Fmt(level.enemy.x) + " is less than " + Fmt(RaceGeometry::laneWidth) +
                                  " (the lane width) from the player's x " + Fmt(level.player.x) +
                                  ", so each runner sees the other's walls");
    }
    // This can also appear when the file does not set the field, as its default is 6 past
    // pointEnd: with pointEnd 100 it is 106, and a finish line at 110 brings the warning.
    if (level.pointForFinisher < level.player.finishLine)
        r.Warn("track.pointForFinisher", "z " + Fmt(level.pointForFinisher) + " is before the player's finish line (z " +
                                             Fmt(level.player.finishLine) + "): the finish stage stands on the track");
}

// Runs in stages: parse the text, read all fields, check the order, then add layout warnings.
// Errors are collected within a stage and end the work after it, so nullopt means at least one
// error was added to `issues`, while a returned level may still come with warnings.
std::optional<LevelSpec> ParseLevel(std::string_view text, const std::string& file, const LevelDefaults& d,
                                    LevelIssues& issues) {
    Reader r(file, issues);
    json   doc;
    if (!ParseJson(text, r, doc)) return std::nullopt;
    if (!doc.is_object()) {
        r.Error("", "expected a JSON object with the level's fields, got " + Describe(doc));
        return std::nullopt;
    }
    const json* root = &doc;
    r.CheckKeys(doc, "", {"name", "model", "track", "player", "enemy", "camera"});

    LevelSpec lv;
    lv.file = file;
    // The fallback name is the file name without folder and extension: "levels/one.json" gives
    // "one".
    lv.name = std::filesystem::path(file).stem().string();
    r.String(root, "", "name", lv.name);

    lv.isWithEnemy    = d.isWithEnemy;
    lv.deleteAllSaves = d.deleteAllSaves;
    lv.FinishTime     = d.FinishTime;
    lv.xBonus         = d.xBonus;
    ReadModel(r, root, lv.isWithEnemy, lv.deleteAllSaves, lv.FinishTime, lv.xBonus);

    // The track has no defaults in the build file, so its start and end must be in each level. If
    // the whole object is absent, that is reported once and the reads below stay silent.
    const json* t = r.Object(root, "", "track", true, {"pointStart", "pointEnd", "pointForFinisher"});
    const bool  haveStart = r.Number(t, "track", "pointStart", lv.pointStart, true, -kFar, kFar);
    const bool  haveEnd   = r.Number(t, "track", "pointEnd", lv.pointEnd, true, -kFar, kFar);
    // Must follow the read of pointEnd and precede the read of pointForFinisher, which replaces it
    // when the file gives one.
    lv.pointForFinisher   = lv.pointEnd + 6.0f;
    r.Number(t, "track", "pointForFinisher", lv.pointForFinisher, false, -kFar, kFar);
    // Compared only when both values really came from the file; otherwise a fallback would cause a
    // second, misleading finding.
    if (haveStart && haveEnd && lv.pointEnd <= lv.pointStart)
        r.Error("track.pointEnd", "z " + Fmt(lv.pointEnd) + " is not past track.pointStart (z " + Fmt(lv.pointStart) + ")");

    ReadLane(r, root, "player", false, d.player, lv.player, nullptr);
    // Must come after the player's lane, because it takes the player's finish line as fallback.
    ReadLane(r, root, "enemy", true, d.enemy, lv.enemy, &lv.player.finishLine);

    lv.cameraSpeed = d.cameraSpeed;
    lv.sky         = d.sky;
    ReadCamera(r, root, lv.cameraSpeed, lv.sky);

    // The order checks need complete lists whose positions match the file, so they are skipped
    // when any field was bad.
    if (r.failed()) return std::nullopt;
    CheckOrder(r, "player", lv.player, true);
    // This runs even when isWithEnemy is false, so an opponent's lane in the wrong order refuses
    // the level although no opponent takes part.
    CheckOrder(r, "enemy", lv.enemy, false);
    if (r.failed()) return std::nullopt;
    CheckLayout(lv, issues);
    return lv;
}

// ---- 6. Files and the build -------------------------------------------------------------------------------
namespace {

// `path` is what gets opened and `label` is what findings call it. `out` is written only on
// success.
bool ReadText(const std::string& path, const std::string& label, std::string& out, LevelIssues& issues) {
    std::error_code ec;
    // Tested first because on some systems opening a folder as a stream succeeds and only reading
    // from it fails. The error_code form keeps the file system calls from throwing.
    if (std::filesystem::is_directory(path, ec)) {
        issues.push_back({LevelIssue::Kind::Error, label, "", "is a folder, not a file"});
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        issues.push_back({LevelIssue::Kind::Error, label, "",
                          std::filesystem::exists(path, ec) ? "cannot be read" : "no such file"});
        return false;
    }
    std::ostringstream ss;
    // An empty file sets the fail bit on `ss`, not on `in`, so it is returned as empty text and
    // then reported by ParseJson as not JSON.
    ss << in.rdbuf();
    if (in.bad()) {
        issues.push_back({LevelIssue::Kind::Error, label, "", "cannot be read"});
        return false;
    }
    out = ss.str();
    return true;
}

} // namespace

std::optional<LevelSpec> LoadLevelFile(const std::string& path, const LevelDefaults& defaults, LevelIssues& issues,
                                       const std::string& label) {
    // Without a label the path itself names the file in the findings, and also provides the
    // level's fallback name in ParseLevel.
    const std::string name = label.empty() ? path : label;
    std::string       text;
    if (!ReadText(path, name, text, issues)) return std::nullopt;
    return ParseLevel(text, name, defaults, issues);
}

std::optional<BuildSpec> ParseBuild(std::string_view text, const std::string& file, LevelIssues& issues) {
    Reader r(file, issues);
    json   doc;
    if (!ParseJson(text, r, doc)) return std::nullopt;
    if (!doc.is_object()) {
        r.Error("", "expected a JSON object with \"defaults\" and \"scenes\", got " + Describe(doc));
        return std::nullopt;
    }
    r.CheckKeys(doc, "", {"defaults", "scenes"});
    BuildSpec b;
    // "defaults" may be absent, in which case the values built into LevelDefaults apply; "scenes"
    // is required and must not be empty.
    if (auto it = doc.find("defaults"); it != doc.end()) {
        if (!it->is_object()) r.Error("defaults", "expected an object, got " + Describe(*it));
        else ParseDefaultsObject(r, *it, b.defaults);
    }
    const json* scenes = r.List(&doc, "", "scenes", true);
    if (scenes) {
        if (scenes->empty()) r.Error("scenes", "the build needs at least one scene");
        for (size_t i = 0; i < scenes->size(); ++i) {
            const json& v = (*scenes)[i];
            // The type test has to stand first, as get<std::string>() throws on any other type.
            // Only the form of the path is checked here; whether the file exists shows when it is
            // loaded.
            if (!v.is_string() || v.get<std::string>().empty())
                r.Error(Reader::Index("scenes", i), "expected the path of a level file, got " + Describe(v));
            else b.scenes.push_back(v.get<std::string>());
        }
    }
    if (r.failed()) return std::nullopt;
    return b;
}

std::optional<BuildSpec> LoadBuildFile(const std::string& path, LevelIssues& issues, const std::string& label) {
    const std::string name = label.empty() ? path : label;
    std::string       text;
    if (!ReadText(path, name, text, issues)) return std::nullopt;
    auto b = ParseBuild(text, name, issues);
    // Scene paths are relative to this folder. ParseBuild does not set it, since it only sees
    // text. For a bare "build.json" it is empty, and scenes are then looked up from the working
    // directory.
    if (b) b->folder = std::filesystem::path(path).parent_path().string();
    return b;
}

std::string ContentDir() {
    // An environment variable that is set but empty counts as not set. The name in quotes is the
    // variable; the one returned below is a macro given at build time.
    if (const char* env = std::getenv("RAMRUN_CONTENT_DIR"); env && *env) return env;
    return RAMRUN_CONTENT_DIR;
}

std::string BuildFilePath() { return (std::filesystem::path(ContentDir()) / "build.json").string(); }

// Returns all levels, in the order of "scenes", or none. A bad level does not stop the loop, so
// one call reports the findings of every listed file.
std::optional<std::vector<LevelSpec>> LoadBuildLevels(const std::string& buildPath, LevelIssues& issues) {
    const std::string label = std::filesystem::path(buildPath).filename().string();
    auto              build = LoadBuildFile(buildPath, issues, label);
    if (!build) return std::nullopt;
    std::vector<LevelSpec> levels;
    bool                   ok = true;
    for (const std::string& scene : build->scenes) {
        // If a scene is written as an absolute path, the path join drops the folder and uses the
        // scene as it stands.
        const std::string path = (std::filesystem::path(build->folder) / scene).string();
        // The scene text serves as label, so findings name the file just as the build file writes
        // it.
        auto              lv   = LoadLevelFile(path, build->defaults, issues, scene);
        if (lv) levels.push_back(std::move(*lv));
        else ok = false;
    }
    if (!ok) return std::nullopt;
    return levels;
}

std::optional<LevelDefaults> LoadDefaults(const std::string& buildPath, LevelIssues& issues) {
    std::error_code ec;
    // No build file is not an error: the built-in defaults are returned without a finding.
    if (!std::filesystem::exists(buildPath, ec)) return LevelDefaults{};
    auto build = LoadBuildFile(buildPath, issues, std::filesystem::path(buildPath).filename().string());
    // A build file that exists must be valid as a whole, so an error in "scenes" also ends here
    // although only the defaults are wanted. The listed level files are not opened.
    if (!build) return std::nullopt;
    return build->defaults;
}

} // namespace rr
