// Level files and the build list: reading with findings that name file, field and reason.
// The checks a parsed level must pass are in level_rules.cpp.
//
// Contents
//   1. Findings
//   2. Defaults and levels
//   3. Files and the build
#include "content/level.h"

#include "content/level/json_reader.h"
#include "content/level/level_rules.h"
#include "content/tuning_templates.h"
#include "engine/core/input_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rr {

using namespace level_detail;

// ---- 1. Findings --------------------------------------------------------------------
std::string LevelIssue::Text() const {
    // An empty field drops its separator too, so a finding about the whole file reads "FILE:
    // REASON".
    std::string out = file + ": ";
    if (!field.empty()) out += field + ": ";
    return out + reason;
}

bool HasErrors(const LevelIssues& issues) {
    // False for an empty list and for one that holds only warnings.
    return std::any_of(issues.begin(), issues.end(),
                       [](const LevelIssue& i) { return i.kind == LevelIssue::Kind::Error; });
}

// ---- 2. Defaults and levels ---------------------------------------------------------------------------
namespace {

// "Glass, Wood, Block, Brick or Rock", for the findings about a material.
const std::string& MaterialList() {
    // Built once, on the first call, from kMaterials, so the text follows the table. The separator
    // depends on the position: none before the first name, " or " before the last, a comma before
    // the others.
    static const std::string list = [] {
        std::string s;
        for (int i = 0; i < kMaterialCount; ++i)
            s += std::string(i == 0 ? "" : i + 1 == kMaterialCount ? " or " : ", ") + MaterialName(kMaterials[i]);
        return s;
    }();
    return list;
}

// `t` arrives holding the fallbacks, and each read overwrites its field only with a valid value.
// Without a "runner" object `o` is null; the reads below then do nothing and report nothing, so no
// null check is needed here.
void ReadRunner(Reader& r, const json* lane, const std::string& base, RunnerTuning& t) {
    const json* o =
        r.Object(lane, base, "runner", false, {"SpeedForRun", "SpeedForCharging", "stunTime", "maxDistance"});
    const std::string p = Reader::Path(base, "runner");
    // Minimums a race can be played with, not just "> 0": 1e-50 would pass that and become 0.
    r.Number(o, p, "SpeedForRun", t.SpeedForRun, false, 0.5, 100.0);
    r.Number(o, p, "SpeedForCharging", t.SpeedForCharging, false, 0.1, 100.0);
    r.Number(o, p, "stunTime", t.stunTime, false, 0.0, 60.0);
    r.Number(o, p, "maxDistance", t.maxDistance, false, 1.0, 10000.0);
}

// The per-lane wall defaults: "wall": {"canShowInProgress", "maxGetCoin"}.
void ReadWallDefaults(Reader& r, const json* lane, const std::string& base, LaneDefaults& d) {
    const json*       o = r.Object(lane, base, "wall", false, {"canShowInProgress", "maxGetCoin"});
    const std::string p = Reader::Path(base, "wall");
    r.Bool(o, p, "canShowInProgress", d.canShowInProgress);
    // As in ReadRunner, a missing object or field leaves `d` as the caller filled it.
    r.Int(o, p, "maxGetCoin", d.maxGetCoin, 0, 1000);
}

// Takes the list as a whole or not at all: the colour is gathered in a copy and stored only after
// all three entries have passed, so a bad entry cannot leave a half-changed sky.
void ReadSky(Reader& r, const json* camera, const std::string& base, Vec4& sky) {
    const json* list = r.List(camera, base, "sky", false);
    if (!list) return;
    const std::string p = Reader::Path(base, "sky");
    if (list->size() != 3) {
        r.Error(p, "expected a list of three numbers from 0 to 1 (red, green, blue), got " +
                       std::to_string(list->size()) + " entries");
        return;
    }
    // Starting from the current sky keeps the fourth component, which the file cannot set.
    Vec4 c = sky;
    for (size_t i = 0; i < 3; ++i) {
        const json& v = (*list)[i];
        // The type test must come first: get<double>() throws on a text or a list, and reading is
        // not meant to throw.
        if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0) {
            r.Error(Reader::Index(p, i), "expected a number from 0 to 1, got " + Describe(v));
            return;
        }
        c[static_cast<int>(i)] = static_cast<float>(v.get<double>());
    }
    sky = c;
}

// Shared by the level's sections and those under "defaults", so both accept the same fields. At
// namespace scope the arrays behind these lists live as long as the program.
const std::initializer_list<const char*> kModelKeys  = {"isWithEnemy", "deleteAllSaves", "FinishTime", "xBonus"};
const std::initializer_list<const char*> kCameraKeys = {"speed", "sky"};

// The arguments come in with the defaults already stored, and a field that is absent or refused
// leaves its argument alone. The paths are fixed to the top level of the file, which is why
// ParseDefaultsObject repeats these reads with its own prefix. A changed range has to be changed
// in both places.
void ReadModel(Reader& r, const json* root, bool& isWithEnemy, bool& deleteAllSaves, float& finishTime, int& xBonus) {
    const json* m = r.Object(root, "", "model", false, kModelKeys);
    r.Bool(m, "model", "isWithEnemy", isWithEnemy);
    r.Bool(m, "model", "deleteAllSaves", deleteAllSaves);
    r.Number(m, "model", "FinishTime", finishTime, false, 0.5, 600.0);
    r.Int(m, "model", "xBonus", xBonus, 0, 1000);
}

void ReadCamera(Reader& r, const json* root, float& speed, Vec4& sky) {
    const json* c = r.Object(root, "", "camera", false, kCameraKeys);
    r.Number(c, "camera", "speed", speed, false, 0.1, 100.0);
    ReadSky(r, c, "camera", sky);
}

// Reads over the built-in values already in `out`, so a partial "defaults" object changes just the
// fields it names. The result covers the whole Reader: an error recorded before this call makes it
// false too.
bool ParseDefaultsObject(Reader& r, const json& d, LevelDefaults& out) {
    r.CheckKeys(d, "defaults", {"model", "player", "enemy", "camera"});
    const json* root = &d;
    // The same field names as in a level, under "defaults".
    const json* m = r.Object(root, "defaults", "model", false, kModelKeys);
    r.Bool(m, "defaults.model", "isWithEnemy", out.isWithEnemy);
    r.Bool(m, "defaults.model", "deleteAllSaves", out.deleteAllSaves);
    r.Number(m, "defaults.model", "FinishTime", out.FinishTime, false, 0.5, 600.0);
    r.Int(m, "defaults.model", "xBonus", out.xBonus, 0, 1000);
    // Both lanes go through the same reads. `key` is a plain C string here, so the next line
    // compares it as a std::string and not by pointer.
    for (auto [key, lane] : {std::pair{"player", &out.player}, std::pair{"enemy", &out.enemy}}) {
        const bool        enemy = std::string(key) == "enemy";
        // "_delay" is known for the opponent alone. Written under "defaults.player", it gets the
        // unknown-field warning and is ignored.
        const json*       l = enemy ? r.Object(root, "defaults", key, false, {"x", "spawn", "_delay", "runner", "wall"})
                                    : r.Object(root, "defaults", key, false, {"x", "spawn", "runner", "wall"});
        const std::string p = std::string("defaults.") + key;
        r.Number(l, p, "x", lane->x, false, -kFar, kFar);
        r.Number(l, p, "spawn", lane->spawn, false, -kFar, kFar);
        if (enemy) r.Number(l, p, "_delay", lane->delay, false, 0.0, 600.0);
        ReadRunner(r, l, p, lane->runner);
        ReadWallDefaults(r, l, p, *lane);
    }
    const json* c = r.Object(root, "defaults", "camera", false, kCameraKeys);
    r.Number(c, "defaults.camera", "speed", out.cameraSpeed, false, 0.1, 100.0);
    ReadSky(r, c, "defaults.camera", out.sky);
    return !r.failed();
}

// Reads the list entry by entry and goes on after a bad one, so one pass reports the problems of
// all walls. With `required` false a missing list simply means no walls.
void ReadWalls(Reader& r, const json* lane, const std::string& base, bool required, const LaneDefaults& wallDefaults,
               std::vector<WallSpec>& walls) {
    const json* list = r.List(lane, base, "walls", required);
    if (!list) return;
    const std::string p = Reader::Path(base, "walls");
    // Checked before the loop, so an oversized list gives a single finding and none of its walls
    // is read. Exactly kMaxWallsPerLane walls are still accepted.
    if (list->size() > kMaxWallsPerLane) {
        r.Error(p, std::to_string(list->size()) + " walls, more than a lane may have (" +
                       std::to_string(kMaxWallsPerLane) + ")");
        return;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const json&       v  = (*list)[i];
        const std::string wp = Reader::Index(p, i);
        if (!v.is_object()) {
            r.Error(wp, "expected an object with z and wallType, got " + Describe(v));
            // Skipping an entry shifts the later walls down by one in `walls`. The error recorded
            // here makes ParseLevel stop before the rule checks, so they do not see the shifted
            // positions.
            continue;
        }
        r.CheckKeys(v, wp, {"z", "wallType", "canShowInProgress", "maxGetCoin", "group"});
        WallSpec w;
        // Last step of a three-level fallback: the build's defaults, then the lane's own "wall"
        // object, then the fields of the wall itself, read further down.
        w.canShowInProgress = wallDefaults.canShowInProgress;
        w.maxGetCoin        = wallDefaults.maxGetCoin;
        r.Number(&v, wp, "z", w.z, true, -kFar, kFar);
        std::string material;
        // Looked up by hand and not through Reader::String, so that the finding for a wrong type
        // can list the material names.
        auto        it = v.find("wallType");
        if (it == v.end()) {
            r.Error(Reader::Path(wp, "wallType"), "missing (this field is required)");
        } else if (!it->is_string()) {
            r.Error(Reader::Path(wp, "wallType"),
                    "expected the name of a material (" + MaterialList() + "), got " + Describe(*it));
        } else if (auto type = MaterialFromName(it->get<std::string>())) {
            w.wallType = *type;
        } else {
            r.Error(Reader::Path(wp, "wallType"),
                    "unknown material " + Quote(it->get<std::string>()) + " (expected " + MaterialList() + ")");
        }
        r.Bool(&v, wp, "canShowInProgress", w.canShowInProgress);
        r.Int(&v, wp, "maxGetCoin", w.maxGetCoin, 0, 1000);
        r.Bool(&v, wp, "group", w.group);
        // A wall with a bad field is stored as well, with its fallbacks. That does no harm,
        // because the recorded error keeps the level from being returned.
        walls.push_back(w);
    }
}

// Appends the valid positions in the order of the file. Their order is not tested here; that is
// left to the checks that follow the reading.
void ReadStopLines(Reader& r, const json* lane, const std::string& base, std::vector<float>& lines) {
    const json* list = r.List(lane, base, "stopLines", false);
    if (!list) return;
    const std::string p = Reader::Path(base, "stopLines");
    // Stop lines have the same limit as walls, counted separately.
    if (list->size() > kMaxWallsPerLane) {
        r.Error(p, std::to_string(list->size()) + " stop lines, more than a lane may have (" +
                       std::to_string(kMaxWallsPerLane) + ")");
        return;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const json& v = (*list)[i];
        if (!v.is_number()) {
            r.Error(Reader::Index(p, i), "expected the z of a stop line (a number), got " + Describe(v));
            continue;
        }
        const double z = v.get<double>();
        if (!std::isfinite(z) || std::fabs(z) > kFar) {
            // Prints the value as JSON and not through Fmt, which rounds: 5000.001 would otherwise
            // read "must be from -5000 to 5000, got 5000".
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
    const std::initializer_list<const char*> playerKeys = {"x",     "spawn",     "runner",     "wall",
                                                           "walls", "stopLines", "finishLine", "playerType"};
    const std::initializer_list<const char*> enemyKeys  = {"x",    "spawn", "_delay",    "runner",
                                                           "wall", "walls", "stopLines", "finishLine"};
    // A missing "player" is an error, a missing "enemy" is not: `l` is then null and the
    // opponent's lane keeps the defaults set below. "playerType" is listed here only to be a known
    // key; ReadPlayerType reads it.
    const json*                              l = r.Object(root, "", key, !enemy, enemy ? enemyKeys : playerKeys);
    // The defaults must be stored before the reads, which leave a field untouched when the file
    // does not give it.
    lane.x                                     = d.x;
    lane.spawn                                 = d.spawn;
    lane.delay                                 = d.delay;
    lane.runner                                = d.runner;
    r.Number(l, key, "x", lane.x, false, -kFar, kFar);
    r.Number(l, key, "spawn", lane.spawn, false, -kFar, kFar);
    if (enemy) r.Number(l, key, "_delay", lane.delay, false, 0.0, 600.0);
    ReadRunner(r, l, key, lane.runner);
    // A copy, because this lane's "wall" object may change the values for its own walls but not
    // the defaults shared by the levels of a build.
    LaneDefaults wallDefaults = d;
    ReadWallDefaults(r, l, key, wallDefaults);
    if (l || !enemy) ReadWalls(r, l, key, !enemy, wallDefaults, lane.walls);
    ReadStopLines(r, l, key, lane.stopLines);
    // Stored before the read, so that an opponent's own finishLine replaces it. The player has no
    // fallback and must give the field.
    if (finishFallback) lane.finishLine = *finishFallback;
    r.Number(l, key, "finishLine", lane.finishLine, !enemy, -kFar, kFar);
}

// "player.playerType": "Fireman" or "Policeman".
void ReadPlayerType(Reader& r, const json* root, std::optional<PlayerType>& type) {
    // Reads the lane object directly and not through Reader::Object, which would report a bad
    // "player" and its unknown keys a second time.
    if (!root || !root->is_object()) return;
    const auto it = root->find("player");
    if (it == root->end() || !it->is_object()) return; // reported with the lane
    const json* l = &*it;
    std::string name;
    // False when the field is absent and also when it is not a text, which String has reported by
    // then. In both cases `type` stays empty.
    if (!r.String(l, "player", "playerType", name)) return;
    if (name == "Fireman") type = PlayerType::Fireman;
    else if (name == "Policeman") type = PlayerType::Policeman;
    else r.Error("player.playerType", "unknown runner type " + Quote(name) + " (expected Fireman or Policeman)");
}

// "finish": {"fire": {...}, "shooting": {...}}.
void ReadFinish(Reader& r, const json* root, FireStageTuning& fire, ShootingStageTuning& shot) {
    // Null passes down the chain: without "finish" both `o` and `s` are null, and the stages keep
    // the initial values of their tuning structs.
    const json* f = r.Object(root, "", "finish", false, {"fire", "shooting"});
    const json* o = r.Object(f, "finish", "fire", false, {"hp", "damage", "cooldown", "count"});
    r.Int(o, "finish.fire", "hp", fire.hp, 1, 1000);
    r.Int(o, "finish.fire", "damage", fire.damage, 1, 1000);
    r.Number(o, "finish.fire", "cooldown", fire.cooldown, false, 0.0, 60.0);
    r.Int(o, "finish.fire", "count", fire.count, FireStageTuning::kMinFires, FireStageTuning::kMaxFires);

    const json* s = r.Object(f, "finish", "shooting", false,
                             {"HP", "point1", "point2", "speed", "bulletSpeed", "bulletDamage", "count"});
    r.Int(s, "finish.shooting", "HP", shot.HP, 1, 1000);
    const bool p1 = r.Number(s, "finish.shooting", "point1", shot.point1, false, -6.0, 6.0);
    const bool p2 = r.Number(s, "finish.shooting", "point2", shot.point2, false, -6.0, 6.0);
    // Checked only when the file sets at least one of the points, because the other may be the
    // built-in value. The finding goes to a field the file contains: if only point2 is given and
    // lies below the built-in point1, it names point2. Equal points are refused too.
    if ((p1 || p2) && shot.point1 >= shot.point2)
        r.Error(p1 ? "finish.shooting.point1" : "finish.shooting.point2",
                "point1 (x " + Fmt(shot.point1) + ") must be below point2 (x " + Fmt(shot.point2) + ")");
    r.Number(s, "finish.shooting", "speed", shot.speed, false, 0.0, 20.0);
    // The last argument opens the lower bound: 0 is refused with "must be above 0 and at most
    // 1000", while a `speed` of 0 is accepted.
    r.Number(s, "finish.shooting", "bulletSpeed", shot.bulletSpeed, false, 0.0, 1000.0, true);
    r.Int(s, "finish.shooting", "bulletDamage", shot.bulletDamage, 1, 1000);
    r.Int(s, "finish.shooting", "count", shot.count, ShootingStageTuning::kMinTargets,
          ShootingStageTuning::kMaxTargets);
}

// "tuning": the names of the tuning overlays the level carries, each at most once.
void ReadTuning(Reader& r, const json* root, std::vector<std::string>& out) {
    const json* list = r.List(root, "", "tuning", false);
    if (!list) return;
    // The valid names are joined once, before the loop, for use in the findings.
    std::string known;
    for (const std::string& n : TuningOverlayNames()) known += (known.empty() ? "" : ", ") + n;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string field = Reader::Index("tuning", i);
        const json&       v     = (*list)[i];
        if (!v.is_string()) {
            r.Error(field, "expected the name of a tuning overlay, got " + Describe(v));
            continue;
        }
        // The name is first compared with the known overlays and then with those accepted so far.
        // An unknown name written twice is therefore reported as unknown both times, and not as a
        // duplicate.
        const std::string name = v.get<std::string>();
        if (!IsTuningOverlayName(name))
            r.Error(field, "unknown tuning overlay " + Quote(name) + " (expected " + known + ")");
        else if (std::find(out.begin(), out.end(), name) != out.end()) r.Error(field, Quote(name) + " is listed twice");
        else out.push_back(name);
    }
}

// "name": the level's title, shown on its title card as the race begins: a short line of text.
void ReadName(Reader& r, const json* root, std::string& name) {
    // Read into a local, so `name` keeps the caller's fallback unless the text passes all the
    // tests below.
    std::string text;
    if (!r.String(root, "", "name", text)) return;
    size_t letters = 0; // code points: the text is UTF-8 (the JSON reader has checked it)
    bool   blank = true, control = false;
    // The bytes must be unsigned. As signed chars, those of a non-ASCII letter would be negative
    // and pass for control characters in the test against 0x20.
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are not counted. "é" is the bytes C3 A9:
        // C3 counts and A9 does not, which makes one character.
        letters += (c & 0xC0) != 0x80 ? 1 : 0;
        // Stays true for an empty text, since the loop does not run, so "" and "   " get the same
        // finding.
        blank   = blank && (c == ' ' || c == '\t');
        // A tab is below 0x20 and counts as a control character. "A", tab, "B" is refused for it,
        // while a text of tabs alone is reported as blank, because that test comes first.
        control = control || c < 0x20 || c == 0x7f;
    }
    if (blank) r.Error("name", "must not be empty (the level's title card shows it)");
    else if (control) r.Error("name", "must be one line of text without control characters, got " + Quote(text));
    else if (letters > kMaxLevelNameLength)
        r.Error("name", "must be at most " + std::to_string(kMaxLevelNameLength) +
                            " characters (it is one line of the " + "title card), got " + std::to_string(letters) +
                            ": " + Quote(text));
    else name = text;
}

} // namespace

// Works in stages: parse, store the defaults, read the sections over them, check the order, check
// the layout. An error ends the work only after its stage is complete, so the findings of one
// stage are reported together.
std::optional<LevelSpec> ParseLevel(std::string_view text, const std::string& file, const LevelDefaults& d,
                                    LevelIssues& issues) {
    // The failed flag belongs to this file alone. `issues` may already hold errors of other files,
    // so the decisions below ask the Reader and not HasErrors().
    Reader r(file, issues);
    json   doc;
    if (!ParseJson(text, r, doc)) return std::nullopt;
    if (!doc.is_object()) {
        r.Error("", "expected a JSON object with the level's fields, got " + Describe(doc));
        return std::nullopt;
    }
    const json* root = &doc;
    r.CheckKeys(doc, "", {"name", "model", "track", "player", "enemy", "camera", "finish", "tuning"});

    LevelSpec lv;
    lv.file = file;
    // Stored before ReadName, which replaces it only with a valid title: "levels/3.json" gives
    // "3".
    lv.name = std::filesystem::path(file).stem().string();
    ReadName(r, root, lv.name);

    lv.isWithEnemy    = d.isWithEnemy;
    lv.deleteAllSaves = d.deleteAllSaves;
    lv.FinishTime     = d.FinishTime;
    lv.xBonus         = d.xBonus;
    ReadModel(r, root, lv.isWithEnemy, lv.deleteAllSaves, lv.FinishTime, lv.xBonus);

    const json* t         = r.Object(root, "", "track", true, {"pointStart", "pointEnd", "pointForFinisher"});
    const bool  haveStart = r.Number(t, "track", "pointStart", lv.pointStart, true, -kFar, kFar);
    const bool  haveEnd   = r.Number(t, "track", "pointEnd", lv.pointEnd, true, -kFar, kFar);
    // The fallback depends on pointEnd, so it must follow that read: a pointEnd of 100 puts the
    // finish set at 106 unless the file says otherwise.
    lv.pointForFinisher   = lv.pointEnd + 6.0f;
    r.Number(t, "track", "pointForFinisher", lv.pointForFinisher, false, -kFar, kFar);
    // Compared only when both values were read. Otherwise a missing one, still 0, could cause a
    // second, misleading finding. A track of zero length is refused as well.
    if (haveStart && haveEnd && lv.pointEnd <= lv.pointStart)
        r.Error("track.pointEnd",
                "z " + Fmt(lv.pointEnd) + " is not past track.pointStart (z " + Fmt(lv.pointStart) + ")");

    ReadLane(r, root, "player", false, d.player, lv.player, nullptr);
    // Must follow the player's lane: the opponent's finish line falls back on the value that lane
    // has just read.
    ReadLane(r, root, "enemy", true, d.enemy, lv.enemy, &lv.player.finishLine);
    ReadPlayerType(r, root, lv.playerType);
    ReadFinish(r, root, lv.fire, lv.shooting);

    lv.cameraSpeed = d.cameraSpeed;
    lv.sky         = d.sky;
    ReadCamera(r, root, lv.cameraSpeed, lv.sky);
    ReadTuning(r, root, lv.tuning);

    // The order checks need complete lanes. After a failed read, a fallback such as a z of 0 would
    // look like a wall out of order.
    if (r.failed()) return std::nullopt;
    CheckOrder(r, "player", lv.player, true);
    // Both lanes are checked before the next test, so order errors in either one are reported
    // together.
    CheckOrder(r, "enemy", lv.enemy, false);
    if (r.failed()) return std::nullopt;
    // Runs last, on a level that is already accepted. What it finds no longer changes the result.
    CheckLayout(lv, issues);
    return lv;
}
// ---- 3. Files and the build -------------------------------------------------------------------------------
namespace {

bool ReadText(const std::string& path, const std::string& label, std::string& out, LevelIssues& issues) {
    // A regular file of at most 16 MiB: /dev/zero, a FIFO or a folder is refused at once.
    if (auto why = ReadInputFile(path, out)) {
        issues.push_back({LevelIssue::Kind::Error, label, "", *why});
        return false;
    }
    return true;
}

} // namespace

std::optional<LevelSpec> LoadLevelFile(const std::string& path, const LevelDefaults& defaults, LevelIssues& issues,
                                       const std::string& label) {
    // This name goes into the findings, into LevelSpec::file and, through its stem, into the
    // fallback for the title.
    const std::string name = label.empty() ? path : label;
    std::string       text;
    if (!ReadText(path, name, text, issues)) return std::nullopt;
    return ParseLevel(text, name, defaults, issues);
}

// Leaves `folder` empty, since a text has no place on disk; LoadBuildFile fills it in. The scene
// files are not opened here.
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
    // "defaults" may be left out, and the built-in values then stand. The result of
    // ParseDefaultsObject is not used, because its errors are in `r` and the test at the end sees
    // them; "scenes" is still read, so its problems are reported too.
    if (auto it = doc.find("defaults"); it != doc.end()) {
        if (!it->is_object()) r.Error("defaults", "expected an object, got " + Describe(*it));
        else ParseDefaultsObject(r, *it, b.defaults);
    }
    const json* scenes = r.List(&doc, "", "scenes", true);
    if (scenes) {
        if (scenes->empty()) r.Error("scenes", "the build needs at least one scene");
        for (size_t i = 0; i < scenes->size(); ++i) {
            const json& v = (*scenes)[i];
            // The type test guards the get<std::string>() after it, which would throw on anything
            // but a text.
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
    // "content/build.json" gives "content". A bare "build.json" gives an empty folder, and the
    // scene paths are then relative to the working directory.
    if (b) b->folder = std::filesystem::path(path).parent_path().string();
    return b;
}

std::string ContentDir() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("RAMRUN_CONTENT_DIR"); env && *env) return env;
    // Here the name is a macro fixed when the program is built, not the environment variable read
    // above.
    return RAMRUN_CONTENT_DIR;
}

std::string BuildFilePath() { return (std::filesystem::path(ContentDir()) / "build.json").string(); }

std::optional<std::vector<LevelSpec>> LoadBuildLevels(const std::string& buildPath, LevelIssues& issues) {
    const std::string label = std::filesystem::path(buildPath).filename().string();
    auto              build = LoadBuildFile(buildPath, issues, label);
    if (!build) return std::nullopt;
    std::vector<LevelSpec> levels;
    // A flag and not an early return, so that the files after a bad one are still read and their
    // errors reported in the same run.
    bool                   ok = true;
    for (const std::string& scene : build->scenes) {
        // The path operator joins a relative scene to the folder; an absolute scene path replaces
        // the folder altogether.
        const std::string path = (std::filesystem::path(build->folder) / scene).string();
        // The scene as written in the build list is the label, so findings show that path whatever
        // folder the build was loaded from.
        auto              lv   = LoadLevelFile(path, build->defaults, issues, scene);
        if (lv) levels.push_back(std::move(*lv));
        else ok = false;
    }
    if (!ok) return std::nullopt;
    return levels;
}

std::optional<LevelDefaults> LoadDefaults(const std::string& buildPath, LevelIssues& issues) {
    std::error_code ec;
    // The overload with an error code returns false where the other one would throw.
    if (!std::filesystem::exists(buildPath, ec)) return LevelDefaults{};
    // Parses the build file in full, so an error in "scenes" also gives nullopt, although only the
    // defaults are wanted. No level file is opened.
    auto build = LoadBuildFile(buildPath, issues, std::filesystem::path(buildPath).filename().string());
    if (!build) return std::nullopt;
    return build->defaults;
}

} // namespace rr
