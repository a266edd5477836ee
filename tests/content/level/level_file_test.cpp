// Level files and the build: what is read, what falls back on the defaults, and how a bad file is
// refused (file, field and reason).
#include "tests/support/level_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace rr::test {
namespace {

TEST(LevelFile, ReadsEveryFieldOfALevel) {
    // The keys do not map one to one onto the struct: the "model" and "track" fields land directly
    // on LevelSpec, "_delay" becomes enemy.delay, and camera.speed becomes cameraSpeed.
    const Parsed p = ParseText(R"({
      "name": "Warm-up",
      "model":  { "isWithEnemy": true, "deleteAllSaves": true, "FinishTime": 6.0, "xBonus": 2 },
      "track":  { "pointStart": -1.0, "pointEnd": 90.0, "pointForFinisher": 97.5 },
      "player": { "x": -2.5, "spawn": 0.5,
                  "runner": { "SpeedForRun": 9, "SpeedForCharging": 2.5, "stunTime": 1.5, "maxDistance": 150 },
                  "walls": [ { "z": 4.5, "wallType": "Rock", "canShowInProgress": false, "maxGetCoin": 5 },
                             { "z": 6.5, "wallType": "Glass", "group": true } ],
                  "stopLines": [ 30 ],
                  "finishLine": 88.0 },
      "enemy":  { "x": 2.5, "spawn": 3.5, "_delay": 0.75, "runner": { "SpeedForRun": 7 },
                  "walls": [ { "z": 4.5, "wallType": "Brick" } ], "stopLines": [ ], "finishLine": 87.0 },
      "camera": { "speed": 3.0, "sky": [0.2, 0.4, 0.8] }
    })");
    // This must be an ASSERT, because the next line dereferences p.level. After a failed EXPECT
    // the test would go on and read an empty result. The streamed errors show why the text was
    // refused.
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    const LevelSpec& lv = *p.level;
    EXPECT_EQ(lv.name, "Warm-up");
    // The JSON text holds no file name. This one comes from the parsing helper, and it is the same
    // prefix that the messages of the BadCase list start with.
    EXPECT_EQ(lv.file, "lv.json");
    EXPECT_TRUE(lv.isWithEnemy);
    EXPECT_TRUE(lv.deleteAllSaves);
    EXPECT_FLOAT_EQ(lv.FinishTime, 6.0f);
    EXPECT_EQ(lv.xBonus, 2);
    EXPECT_FLOAT_EQ(lv.pointStart, -1.0f);
    EXPECT_FLOAT_EQ(lv.pointEnd, 90.0f);
    EXPECT_FLOAT_EQ(lv.pointForFinisher, 97.5f);

    EXPECT_FLOAT_EQ(lv.player.x, -2.5f);
    EXPECT_FLOAT_EQ(lv.player.spawn, 0.5f);
    EXPECT_FLOAT_EQ(lv.player.runner.SpeedForRun, 9.0f);
    EXPECT_FLOAT_EQ(lv.player.runner.SpeedForCharging, 2.5f);
    EXPECT_FLOAT_EQ(lv.player.runner.stunTime, 1.5f);
    EXPECT_FLOAT_EQ(lv.player.runner.maxDistance, 150.0f);
    // The size is asserted before walls[0] and walls[1] are indexed, since a shorter vector would
    // be read out of bounds.
    ASSERT_EQ(lv.player.walls.size(), 2u);
    EXPECT_FLOAT_EQ(lv.player.walls[0].z, 4.5f);
    EXPECT_EQ(lv.player.walls[0].wallType, WallType::Rock);
    EXPECT_FALSE(lv.player.walls[0].canShowInProgress);
    EXPECT_EQ(lv.player.walls[0].maxGetCoin, 5);
    // walls[0] leaves "group" out, so this checks the fallback to false, while walls[1] sets it to
    // true.
    EXPECT_FALSE(lv.player.walls[0].group);
    EXPECT_EQ(lv.player.walls[1].wallType, WallType::Glass);
    EXPECT_TRUE(lv.player.walls[1].group);
    EXPECT_EQ(lv.player.stopLines, std::vector<float>{30.0f});
    EXPECT_FLOAT_EQ(lv.player.finishLine, 88.0f);

    EXPECT_FLOAT_EQ(lv.enemy.x, 2.5f);
    EXPECT_FLOAT_EQ(lv.enemy.delay, 0.75f);
    EXPECT_FLOAT_EQ(lv.enemy.runner.SpeedForRun, 7.0f);
    EXPECT_FLOAT_EQ(lv.enemy.runner.SpeedForCharging, 2.0f); // not given: the default
    EXPECT_EQ(lv.enemy.walls[0].wallType, WallType::Brick);
    EXPECT_FLOAT_EQ(lv.enemy.finishLine, 87.0f);
    EXPECT_FLOAT_EQ(lv.cameraSpeed, 3.0f);
    // The file gives three numbers for the sky; the reader adds the fourth component as 1.
    EXPECT_EQ(lv.sky, Vec4(0.2f, 0.4f, 0.8f, 1.0f));
}

// ---- Bad files: refused with the file, the field and the reason ---------------------------------------
struct BadCase {
    // The name becomes the last part of the test's name through the lambda at the end of the list.
    // GoogleTest needs it to be unique within the suite and made of letters, digits or
    // underscores, so spaces and dashes are out.
    const char*                name;
    // Edits a valid level in place. It should break one thing only, so that the first error
    // reported is the one the case is about.
    std::function<void(json&)> change;
    std::string                message; // the whole first error
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failing case would be printed as a dump of the struct's bytes instead of its name.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class LevelFileRefused : public testing::TestWithParam<BadCase> {};

// Every case starts from the same valid level, so the refusal can only come from its change. The
// whole message is compared, which makes the wording, the field path and the printed value part of
// what is tested: rewording an error in the loader means editing the strings below.
TEST_P(LevelFileRefused, NamesFileFieldAndReason) {
    json level = ValidLevel();
    // The change works on this test's own json object, so one case cannot leave its damage behind
    // for the next.
    GetParam().change(level);
    const Parsed p = Parse(level);
    EXPECT_FALSE(p.level);
    ASSERT_FALSE(p.errors().empty());
    // Only the first error is compared. A change may cause further errors, but then the expected
    // one has to be reported ahead of them.
    EXPECT_EQ(p.errors()[0], GetParam().message);
}

// The cases rely on two habits of the json type. Indexing a key that is not there creates it, so a
// case can set a field that the valid level leaves out. Assigning to a whole section replaces it,
// so its other fields fall back on their defaults.
INSTANTIATE_TEST_SUITE_P(
    Level, LevelFileRefused,
    testing::Values(
        BadCase{"UnknownMaterial", [](json& j) { j["player"]["walls"][2]["wallType"] = "Steel"; },
                "lv.json: player.walls[2].wallType: unknown material \"Steel\" (expected Glass, Wood, Block, Brick or "
                "Rock)"},
        BadCase{"MaterialInLowerCase", [](json& j) { j["player"]["walls"][0]["wallType"] = "glass"; },
                "lv.json: player.walls[0].wallType: unknown material \"glass\" (expected Glass, Wood, Block, Brick or "
                "Rock)"},
        BadCase{"MaterialAsNumber", [](json& j) { j["enemy"]["walls"][1]["wallType"] = 2; },
                "lv.json: enemy.walls[1].wallType: expected the name of a material (Glass, Wood, Block, Brick or "
                "Rock), got the number 2"},
        BadCase{"NameEmpty", [](json& j) { j["name"] = ""; },
                "lv.json: name: must not be empty (the level's title card shows it)"},
        BadCase{"NameBlank", [](json& j) { j["name"] = "   "; },
                "lv.json: name: must not be empty (the level's title card shows it)"},
        BadCase{"NameTooLong", [](json& j) { j["name"] = "The Very Long Road To Nowhere"; },
                "lv.json: name: must be at most 24 characters (it is one line of the title card), got 29: \"The Very "
                "Long Road To Nowhere\""},
        BadCase{"NameOnTwoLines", [](json& j) { j["name"] = "Two\nLines"; },
                "lv.json: name: must be one line of text without control characters, got \"Two\\nLines\""},
        BadCase{"NameAsNumber", [](json& j) { j["name"] = 7; }, "lv.json: name: expected a text, got the number 7"},
        BadCase{"NoTrack", [](json& j) { j.erase("track"); }, "lv.json: track: missing (this field is required)"},
        BadCase{"NoTrackEnd", [](json& j) { j["track"].erase("pointEnd"); },
                "lv.json: track.pointEnd: missing (this field is required)"},
        BadCase{"NoPlayer", [](json& j) { j.erase("player"); }, "lv.json: player: missing (this field is required)"},
        BadCase{"NoPlayerWalls", [](json& j) { j["player"].erase("walls"); },
                "lv.json: player.walls: missing (this field is required)"},
        BadCase{"NoPlayerFinish", [](json& j) { j["player"].erase("finishLine"); },
                "lv.json: player.finishLine: missing (this field is required)"},
        BadCase{"NoWallType", [](json& j) { j["player"]["walls"][1].erase("wallType"); },
                "lv.json: player.walls[1].wallType: missing (this field is required)"},
        BadCase{"NoWallZ", [](json& j) { j["player"]["walls"][1].erase("z"); },
                "lv.json: player.walls[1].z: missing (this field is required)"},
        BadCase{"NoWallsAtAll", [](json& j) { j["player"]["walls"] = json::array(); },
                "lv.json: player.walls: a level needs at least one wall in the player's lane"},
        BadCase{"SpeedAsText",
                [](json& j) {
                    // The double braces matter: a list whose entries are all pairs starting with a
                    // string becomes a JSON object, here {"SpeedForRun": "fast"}. It replaces the
                    // whole runner section.
                    j["player"]["runner"] = {{"SpeedForRun", "fast"}};
                },
                "lv.json: player.runner.SpeedForRun: expected a number, got the text \"fast\""},
        BadCase{"SpeedZero",
                [](json& j) {
                    // The lower limit belongs to the field, not to speeds in general:
                    // SpeedForCharging may go down to 0.1, while SpeedForRun stops at 0.5, as the
                    // tiny-speed case further down shows.
                    j["enemy"]["runner"] = {{"SpeedForCharging", 0}};
                },
                "lv.json: enemy.runner.SpeedForCharging: must be from 0.1 to 100, got 0"},
        BadCase{"NegativeStun",
                [](json& j) {
                    // The range includes 0, so a runner without any stun is allowed and only a
                    // negative time is refused.
                    j["player"]["runner"] = {{"stunTime", -1}};
                },
                "lv.json: player.runner.stunTime: must be from 0 to 60, got -1"},
        BadCase{"FlagAsText",
                [](json& j) {
                    j["model"] = {{"isWithEnemy", "yes"}};
                },
                "lv.json: model.isWithEnemy: expected true or false, got the text \"yes\""},
        BadCase{"BonusNotWhole",
                [](json& j) {
                    // 1.5 is a valid JSON number, so this is a check of its own: a fraction is
                    // refused rather than rounded or cut to 1.
                    j["model"] = {{"xBonus", 1.5}};
                },
                "lv.json: model.xBonus: expected a whole number, got 1.5"},
        BadCase{"FinishTimeZero",
                [](json& j) {
                    j["model"] = {{"FinishTime", 0}};
                },
                "lv.json: model.FinishTime: must be from 0.5 to 600, got 0"},
        BadCase{"NegativeCoins", [](json& j) { j["player"]["walls"][0]["maxGetCoin"] = -1; },
                "lv.json: player.walls[0].maxGetCoin: must be from 0 to 1000, got -1"},
        BadCase{"NegativeDelay", [](json& j) { j["enemy"]["_delay"] = -0.5; },
                "lv.json: enemy._delay: must be from 0 to 600, got -0.5"},
        BadCase{"ModelAsList", [](json& j) { j["model"] = json::array(); },
                "lv.json: model: expected an object, got a list"},
        BadCase{"WallsAsObject", [](json& j) { j["player"]["walls"] = json::object(); },
                "lv.json: player.walls: expected a list, got an object"},
        BadCase{"WallAsNumber", [](json& j) { j["player"]["walls"][1] = 5; },
                "lv.json: player.walls[1]: expected an object with z and wallType, got the number 5"},
        BadCase{"StopLineAsText", [](json& j) { j["player"]["stopLines"][0] = "19"; },
                "lv.json: player.stopLines[0]: expected the z of a stop line (a number), got the text \"19\""},
        BadCase{"SkyOfTwo",
                [](json& j) {
                    // The inner braces start with a number, not a string, so they become a JSON
                    // list of two entries, while the outer ones become an object. The case thus
                    // tests the length of the list and not its kind.
                    j["camera"] = {{"sky", {0.1, 0.2}}};
                },
                "lv.json: camera.sky: expected a list of three numbers from 0 to 1 (red, green, blue), got 2 entries"},
        BadCase{
            "WallsOutOfOrder", [](json& j) { j["player"]["walls"][1]["z"] = 3; },
            "lv.json: player.walls[1].z: walls out of order: z 3 comes before walls[0] at z 4 (list the walls from the "
            "start toward the finish)"},
        BadCase{"WallsOverlap", [](json& j) { j["enemy"]["walls"][2]["z"] = 23.25; },
                "lv.json: enemy.walls[2].z: walls out of order: z 23.25 is inside walls[1] (z 23 to 23.5; a wall is "
                "0.5 deep)"},
        BadCase{
            "FirstWallAtTheStart", [](json& j) { j["player"]["walls"][0]["z"] = 0.2; },
            "lv.json: player.walls[0].z: z 0.2 is not ahead of the runner: it starts at z 0 and its body reaches 0.3 "
            "ahead (to z 0.3)"},
        BadCase{
            "StopLinesOutOfOrder",
            [](json& j) {
                j["player"]["stopLines"] = {19, 10};
            },
            "lv.json: player.stopLines[1]: stop lines out of order: z 10 is not past stopLines[0] (z 19, 0.3 deep)"},
        BadCase{"FinishBeforeLastWall", [](json& j) { j["player"]["finishLine"] = 42.2; },
                "lv.json: player.finishLine: z 42.2 is not past the last wall, walls[2] (z 42, far face at z 42.5)"},
        BadCase{"EnemyFinishBeforeItsWall", [](json& j) { j["enemy"]["finishLine"] = 30; },
                "lv.json: enemy.finishLine: z 30 is not past the last wall, walls[2] (z 42, far face at z 42.5)"},
        BadCase{"TrackBackwards", [](json& j) { j["track"]["pointEnd"] = -5; },
                "lv.json: track.pointEnd: z -5 is not past track.pointStart (z 0)"},
        // A speed that passes "> 0" but is no speed at all (it would become 0 as a float).
        BadCase{"SpeedTiny",
                [](json& j) {
                    // The smallest value above zero that a float can hold is about 1.4e-45, so
                    // 1e-50 turns into 0 when narrowed. That is also why the message prints 0 and
                    // not the number from the file.
                    j["player"]["runner"] = {{"SpeedForRun", 1e-50}};
                },
                "lv.json: player.runner.SpeedForRun: must be from 0.5 to 100, got 0"},
        BadCase{"ChargeReachTiny",
                [](json& j) {
                    j["player"]["runner"] = {{"maxDistance", 1e-50}};
                },
                "lv.json: player.runner.maxDistance: must be from 1 to 10000, got 0"},
        BadCase{"CameraTiny",
                [](json& j) {
                    // Unlike the two cases above, 0.01 survives as a float. It is refused by the
                    // lower limit of 0.1 alone, and the message prints it as it was given.
                    j["camera"] = {{"speed", 0.01}};
                },
                "lv.json: camera.speed: must be from 0.1 to 100, got 0.01"},
        // Huge numbers and long texts are shortened in the message.
        BadCase{"HugeNumber",
                [](json& j) {
                    // 1e308 fits a double but is far above the largest float, about 3.4e38, where
                    // it would become infinity. The message still has to show the number that
                    // stands in the file.
                    j["player"]["runner"] = {{"SpeedForRun", 1e308}};
                },
                "lv.json: player.runner.SpeedForRun: must be from 0.5 to 100, got 1e+308"},
        BadCase{"HugeStopLine", [](json& j) { j["player"]["stopLines"][0] = 1e308; },
                "lv.json: player.stopLines[0]: must be from -5000 to 5000, got 1e+308"},
        BadCase{"LongMaterial", [](json& j) { j["player"]["walls"][0]["wallType"] = std::string(100000, 'S'); },
                "lv.json: player.walls[0].wallType: unknown material \"" + std::string(40, 'S') +
                    "... (100000 bytes)\" (expected Glass, Wood, Block, Brick or Rock)"},
        BadCase{"TooManyWalls",
                [](json& j) {
                    json walls = json::array();
                    // This makes 301 walls from z 4 to z 304, one more than the limit. They are
                    // one unit apart and 0.5 deep, so they are in order and do not overlap. Most
                    // of them do lie past the finish line, so the count has to be reported first.
                    for (int i = 0; i < 301; ++i) walls.push_back({{"z", 4 + i}, {"wallType", "Glass"}});
                    j["enemy"]["walls"] = walls;
                },
                "lv.json: enemy.walls: 301 walls, more than a lane may have (300)"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Stop lines exactly 0.3 apart are in order wherever they stand, though their z are kept as floats.
// The name's limit counts characters, not bytes: 24 letters with accents (two bytes each in UTF-8)
// still fit on the title card's line.
TEST(LevelFile, ANameOfTheLongestLengthPassesInAnyScript) {
    json level     = ValidLevel();
    // Six of the letters take two bytes, hence 24 + 6 = 30 bytes. A check on the byte length would
    // refuse this name, which an all-ASCII name of 24 letters could not reveal. The source file
    // has to stay in UTF-8 for the count to hold.
    level["name"]  = "Élan Éclat Étude Été Ôde"; // 24 characters, 30 bytes
    const Parsed p = Parse(level);
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    EXPECT_EQ(p.level->name, "Élan Éclat Étude Été Ôde");
}

TEST(LevelFile, StopLinesExactlyTheirDepthApartPass) {
    for (int i = 0; i < 490; ++i) {
        json         level           = ValidLevel();
        // z runs from 5 to about 49 in steps of 0.09. Both ends of a pair are rounded to float on
        // their own, and between 32 and 64 neighbouring floats are about 0.000004 apart, so the
        // stored distance can come out slightly under 0.3. A strict comparison in the checker
        // would refuse some of these pairs.
        const double z               = 5.0 + i * 0.09;
        level["player"]["stopLines"] = {z, z + 0.3};
        const Parsed p               = Parse(level);
        // Only errors count here. Some pairs lie on or beside the walls of the valid level, which
        // is a matter for layout warnings and does not stop a level from loading. The z in the
        // message tells which pair failed.
        ASSERT_TRUE(p.errors().empty()) << "at z " << z << ": " << testing::PrintToString(p.errors());
    }
}

// A lane of as many walls as the checker allows is a valid level (bench_level loads it).
TEST(LevelFile, ALaneAtTheWallLimitLoads) {
    json level = ValidLevel();
    json walls = json::array();
    // The last wall stands at 4 + 3 * 299 = 901, with its far face at 901.5. The finish lines at
    // 904 and the track's end at 906 are moved along below, because a finish line that is not past
    // the last wall is an error.
    for (int i = 0; i < 300; ++i) walls.push_back({{"z", 4 + 3 * i}, {"wallType", "Glass"}});
    level["player"]["walls"]      = walls;
    // The lane has no stop lines at all. A missing stop line is only a layout warning, so the
    // level must load without them.
    level["player"]["stopLines"]  = json::array();
    level["player"]["finishLine"] = 4 + 3 * 300;
    level["enemy"]["finishLine"]  = 4 + 3 * 300;
    level["track"]["pointEnd"]    = 4 + 3 * 300 + 2;
    const Parsed p                = Parse(level);
    EXPECT_TRUE(p.level) << testing::PrintToString(p.errors());
}

// Only a regular file of at most 16 MiB is read: /dev/zero or a FIFO would grow or block for ever.
TEST(LevelFile, OnlyBoundedRegularFilesAreRead) {
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a string literal.
    char tmpl[] = "/tmp/ramrun-levelfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir  = tmpl;
    const std::string fifo = dir + "/fifo.json";
    // Nothing ever writes to this pipe. A loader that opened it in the usual way before looking at
    // its type would wait for a writer, and the test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // The inner block closes the stream, and so flushes it, before the file is loaded. The
        // size is 16 * 1048576 + 1 = 16777217 bytes, one over the limit and the number the message
        // must show.
        std::ofstream big(dir + "/big.json");
        big << std::string((16u << 20) + 1, ' ');
    }
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero: it is a character device, not a regular file"},
        {fifo, fifo + ": it is a pipe (FIFO), not a regular file"},
        {dir, dir + ": it is a folder, not a regular file"},
        {dir + "/big.json", dir + "/big.json: it is larger than 16 MiB (16777217 bytes)"},
    };
    // Levels and builds go through different entry points, but both must refuse these paths with
    // the same words. The path is printed as it was passed in.
    for (const auto& [path, message] : cases) {
        LevelIssues issues;
        EXPECT_FALSE(LoadLevelFile(path, LevelDefaults{}, issues));
        ASSERT_EQ(issues.size(), 1u) << path;
        EXPECT_EQ(issues[0].Text(), message);
        // Emptied between the two loads, because the level loader's message has the same text.
        // Left in place, it could pass for the build loader's own.
        issues.clear();
        EXPECT_FALSE(LoadBuildFile(path, issues));
        ASSERT_FALSE(issues.empty());
        EXPECT_EQ(issues[0].Text(), message);
    }
    std::filesystem::remove_all(dir);
}

TEST(LevelFile, TextThatIsNotJsonSaysWhere) {
    const Parsed p = ParseText(std::string("{ \"track\": { \"pointStart\": 0,\n  \"pointEnd\" 60 } }"));
    EXPECT_FALSE(p.level);
    ASSERT_EQ(p.errors().size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
    // column and the JSON library's own wording after it are left open.
    EXPECT_EQ(p.errors()[0].rfind("lv.json: not JSON: parse error at line 2, column ", 0), 0u) << p.errors()[0];

    // This is proper JSON of the wrong kind, so it gets a message of its own and not a parse
    // error.
    const Parsed list = ParseText(std::string("[1, 2]"));
    ASSERT_EQ(list.errors().size(), 1u);
    EXPECT_EQ(list.errors()[0], "lv.json: expected a JSON object with the level's fields, got a list");
}

// The three faults differ in kind and place: an unknown material in the player's lane, a text for
// a number in the enemy's runner, and a camera speed out of range. Reading must go on after each
// of them, or the count would be less than 3.
TEST(LevelFile, EveryErrorOfAFileIsReportedAtOnce) {
    json level                              = ValidLevel();
    level["player"]["walls"][0]["wallType"] = "Steel";
    level["enemy"]["runner"]                = {{"stunTime", "long"}};
    level["camera"]                         = {{"speed", -1}};
    const Parsed p                          = Parse(level);
    EXPECT_FALSE(p.level);
    EXPECT_EQ(p.errors().size(), 3u) << testing::PrintToString(p.errors());
}

// A misspelt field must not stop the level, but its author should hear of it. The order is checked
// too: the unknown field at the top level comes before the one inside a wall. Only the start of
// each warning is compared, so the list of known fields can grow at its end.
TEST(LevelFile, UnknownFieldsAreWarnedAboutAndIgnored) {
    json level                        = ValidLevel();
    level["player"]["walls"][0]["hp"] = 3;
    level["camra"]                    = json::object();
    const Parsed p                    = Parse(level);
    ASSERT_TRUE(p.level);
    EXPECT_TRUE(p.errors().empty());
    ASSERT_EQ(p.warnings().size(), 2u);
    EXPECT_EQ(p.warnings()[0].rfind("lv.json: camra: unknown field, ignored (known here: name, model, track,", 0), 0u);
    EXPECT_EQ(p.warnings()[1].rfind("lv.json: player.walls[0].hp: unknown field, ignored", 0), 0u);
}

// ---- Defaults -----------------------------------------------------------------------------------------
TEST(LevelFile, LeftOutFieldsComeFromTheBuildDefaults) {
    LevelIssues issues;
    auto        build = ParseBuild(R"({
      "defaults": {
        "model":  { "isWithEnemy": false, "FinishTime": 7.5, "xBonus": 3 },
        "player": { "x": -3, "runner": { "SpeedForRun": 10, "maxDistance": 120 },
                    "wall": { "canShowInProgress": true, "maxGetCoin": 4 } },
        "enemy":  { "x": 3, "_delay": 2.5, "runner": { "stunTime": 1.0 }, "wall": { "canShowInProgress": false } },
        "camera": { "speed": 4, "sky": [0.1, 0.2, 0.3] }
      },
      "scenes": [ "levels/a.json" ]
    })",
                                   "build.json", issues);
    ASSERT_TRUE(build) << testing::PrintToString(issues.size());
    EXPECT_EQ(build->scenes, std::vector<std::string>{"levels/a.json"});

    json level                                = ValidLevel();
    level["player"]["walls"][1]["maxGetCoin"] = 1;                   // the wall's own value wins
    level["enemy"]["wall"]                    = {{"maxGetCoin", 2}}; // the lane's wall default wins
    // The level gives only SpeedForRun here, while the build's defaults give stunTime. Both must
    // reach the enemy (6 and 1 below), which shows that a section in the level is merged with the
    // defaults and does not replace them.
    level["enemy"]["runner"]                  = {{"SpeedForRun", 6}};
    const Parsed p                            = Parse(level, build->defaults);
    ASSERT_TRUE(p.level) << testing::PrintToString(p.errors());
    const LevelSpec& lv = *p.level;
    EXPECT_EQ(lv.name, "lv"); // the file name
    EXPECT_FALSE(lv.isWithEnemy);
    EXPECT_FALSE(lv.deleteAllSaves); // not in the defaults: built in
    EXPECT_FLOAT_EQ(lv.FinishTime, 7.5f);
    EXPECT_EQ(lv.xBonus, 3);
    EXPECT_FLOAT_EQ(lv.pointForFinisher, 66.0f); // pointEnd + 6
    EXPECT_FLOAT_EQ(lv.player.x, -3.0f);
    EXPECT_FLOAT_EQ(lv.player.spawn, 0.0f);
    EXPECT_FLOAT_EQ(lv.player.runner.SpeedForRun, 10.0f);
    EXPECT_FLOAT_EQ(lv.player.runner.maxDistance, 120.0f);
    // Neither the level nor the build gives this, so it is the built-in 2, although the build's
    // runner section does set other fields.
    EXPECT_FLOAT_EQ(lv.player.runner.SpeedForCharging, 2.0f);
    EXPECT_TRUE(lv.player.walls[0].canShowInProgress);
    EXPECT_EQ(lv.player.walls[0].maxGetCoin, 4);
    EXPECT_EQ(lv.player.walls[1].maxGetCoin, 1);
    EXPECT_FLOAT_EQ(lv.enemy.x, 3.0f);
    EXPECT_FLOAT_EQ(lv.enemy.delay, 2.5f);
    EXPECT_FLOAT_EQ(lv.enemy.runner.stunTime, 1.0f);
    EXPECT_FLOAT_EQ(lv.enemy.runner.SpeedForRun, 6.0f);
    // The level's own "wall" section for the enemy sets only maxGetCoin, so this flag still comes
    // from the build's defaults.
    EXPECT_FALSE(lv.enemy.walls[0].canShowInProgress);
    EXPECT_EQ(lv.enemy.walls[0].maxGetCoin, 2);
    // This default is taken from the level itself and not from the build: an enemy without a
    // finish line gets the player's.
    EXPECT_FLOAT_EQ(lv.enemy.finishLine, 54.0f); // the player's
    EXPECT_FLOAT_EQ(lv.cameraSpeed, 4.0f);
    EXPECT_EQ(lv.sky, Vec4(0.1f, 0.2f, 0.3f, 1.0f));
}

// The defaults are held to the same rules as a level's own fields: the text for a number and the
// negative _delay give the messages known from levels, with the path starting at "defaults.".
TEST(LevelFile, ABuildWithBadDefaultsOrScenesIsRefused) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({ "scenes": [] })", "build.json: scenes: the build needs at least one scene"},
        {R"({ "defaults": {} })", "build.json: scenes: missing (this field is required)"},
        {R"({ "scenes": [ "a.json", 3 ] })",
         "build.json: scenes[1]: expected the path of a level file, got the number 3"},
        {R"({ "defaults": { "player": { "runner": { "SpeedForRun": "x" } } }, "scenes": [ "a.json" ] })",
         "build.json: defaults.player.runner.SpeedForRun: expected a number, got the text \"x\""},
        {R"({ "defaults": { "enemy": { "_delay": -1 } }, "scenes": [ "a.json" ] })",
         "build.json: defaults.enemy._delay: must be from 0 to 600, got -1"},
        {R"({ "defaults": 5, "scenes": [ "a.json" ] })", "build.json: defaults: expected an object, got the number 5"},
    };
    for (const Case& c : cases) {
        LevelIssues issues;
        EXPECT_FALSE(ParseBuild(c.text, "build.json", issues)) << c.text;
        ASSERT_FALSE(issues.empty()) << c.text;
        EXPECT_EQ(issues[0].Text(), c.message);
    }
}

// ---- Files on disk ------------------------------------------------------------------------------------
class LevelFiles : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side, and the
        // tests of this fixture, out of each other's folders.
        m_dir =
            std::filesystem::temp_directory_path() / ("ramrun-level-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that was killed may have left a folder of the same
        // name.
        std::filesystem::remove_all(m_dir);
        // The levels folder is made up front because opening an ofstream does not create missing
        // folders.
        std::filesystem::create_directories(m_dir / "levels");
    }
    void        TearDown() override { std::filesystem::remove_all(m_dir); }
    // The name is relative to the test's folder, and the full path is returned for the loaders.
    // The stream is a temporary, so the file is flushed and closed before the path is handed out.
    std::string Write(const std::string& name, const std::string& text) {
        const auto path = m_dir / name;
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path m_dir;
};

TEST_F(LevelFiles, TheBuildReportsEveryBadLevelByItsPathInTheBuild) {
    json bad                              = ValidLevel();
    bad["player"]["walls"][0]["wallType"] = "Steel";
    Write("levels/1.json", ValidLevel().dump());
    Write("levels/2.json", bad.dump());
    // The third level is listed but never written. The scene paths are relative to the folder of
    // the build file, and the messages must use them as listed, without the temporary folder in
    // front.
    const std::string build =
        Write("build.json", R"({ "scenes": [ "levels/1.json", "levels/2.json", "levels/3.json" ] })");
    LevelIssues issues;
    EXPECT_FALSE(LoadBuildLevels(build, issues));
    // The good first level adds nothing, and the bad second one does not keep the third from being
    // tried. One bad level is enough for the whole build to give no result.
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].Text(), "levels/2.json: player.walls[0].wallType: unknown material \"Steel\" (expected Glass, "
                                "Wood, Block, Brick or Rock)");
    EXPECT_EQ(issues[1].Text(), "levels/3.json: no such file");
}

TEST_F(LevelFiles, TheLevelsOfTheBuildComeInBuildOrderWithTheBuildsDefaults) {
    json second    = ValidLevel();
    second["name"] = "Second";
    // The scenes are listed with b before a, so a loader that sorted them by name or took the
    // folder's order would fail the checks below.
    Write("levels/b.json", ValidLevel().dump());
    Write("levels/a.json", second.dump());
    const std::string build = Write("build.json", R"({ "defaults": { "model": { "FinishTime": 4 } },
                                                       "scenes": [ "levels/b.json", "levels/a.json" ] })");
    LevelIssues       issues;
    auto              levels = LoadBuildLevels(build, issues);
    ASSERT_TRUE(levels);
    EXPECT_TRUE(issues.empty());
    ASSERT_EQ(levels->size(), 2u);
    // The valid level has no name of its own, so it takes the stem of its file, b.json.
    EXPECT_EQ((*levels)[0].name, "b");
    EXPECT_EQ((*levels)[1].name, "Second");
    EXPECT_EQ((*levels)[1].file, "levels/a.json");
    EXPECT_FLOAT_EQ((*levels)[1].FinishTime, 4.0f);

    // A build that is missing means the built-in defaults; one that is there but bad is an error.
    EXPECT_TRUE(LoadDefaults((m_dir / "none.json").string(), issues));
    EXPECT_FALSE(LoadDefaults(Write("bad.json", "{"), issues));
}

// ---- The shipped content -------------------------------------------------------------------------------
TEST(LevelFile, EveryShippedLevelLoadsWithoutFindings) {
    LevelIssues issues;
    auto        levels = LoadBuildLevels(BuildFilePath(), issues);
    ASSERT_TRUE(levels);
    std::vector<std::string> texts;
    // A level loads in spite of layout warnings, so having a result is not enough here. The texts
    // are gathered first so that a failure prints the findings together.
    for (const LevelIssue& i : issues) texts.push_back(i.Text());
    EXPECT_TRUE(texts.empty()) << testing::PrintToString(texts);
    ASSERT_GE(levels->size(), 12u);

    // Each has a name of its own for its title card (not the file's stem it would fall back on),
    // and between them they show every material, walls in groups and both finish stages.
    std::set<std::string> names;
    std::set<WallType>    materials;
    // The last statement of the loop picks one of two flags to set: shooting for a level whose
    // playerType is Policeman, fire for any other.
    bool                  grouped = false, fire = false, shooting = false;
    for (const LevelSpec& lv : *levels) {
        // A level that leaves its name out gets the stem of its file, so equality is taken as "no
        // name". A level given exactly that name on purpose would fail as well.
        EXPECT_NE(lv.name, std::filesystem::path(lv.file).stem().string()) << lv.file << " has no name";
        // insert reports false in second when the name is already in the set, which is how two
        // levels with the same name are caught.
        EXPECT_TRUE(names.insert(lv.name).second) << lv.file << ": the name " << lv.name << " is taken";
        // Only the player's walls are counted. A material or a group that appears in the enemy's
        // lane alone does not satisfy the checks below.
        for (const WallSpec& w : lv.player.walls) {
            materials.insert(w.wallType);
            grouped = grouped || w.group;
        }
        (lv.playerType == PlayerType::Policeman ? shooting : fire) = true;
    }
    EXPECT_EQ(materials.size(), static_cast<size_t>(kMaterialCount));
    EXPECT_TRUE(grouped);
    EXPECT_TRUE(fire);
    EXPECT_TRUE(shooting);
}

} // namespace
} // namespace rr::test
