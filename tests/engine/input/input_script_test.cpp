// Input scripts: what a bad file says, when each action lands in the frame sequence, and that a
// recording replays to the same pointer feed, frame for frame.
#include "tests/support/scene_fixture.h"

#include "engine/input/input_script.h"
#include "engine/platform/headless.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace rr::test {
namespace {

// Tests the input script parser, the player that feeds a script to Input frame by frame, the
// recorder that turns the feed back into a script, and the ramrun program that uses them. The play
// tests step a HeadlessDriver whose hook runs the player and then the recorder before each frame,
// and collect what Input reports after it. Input and the frame time are shared state, so tests
// that play several scripts call Restart in between. The program tests run the binary in a folder
// of their own and judge it by exit code, stderr and recorded file.
const InputScript::NameList kNames = {"ping", "pong"};

// For scripts that have to be valid. EXPECT_TRUE does not end the test, so a failed parse reports
// its error and hands back an empty script instead of reading one that is not there.
InputScript MustParse(std::string_view text, const InputScript::NameList& names = kNames) {
    InputScriptResult r = InputScript::Parse(text, "t.txt", names);
    EXPECT_TRUE(r) << r.error;
    return r ? std::move(*r.script) : InputScript{};
}

// ---- Parsing ----------------------------------------------------------------------------------------

struct BadCase {
    const char* text;
    int         line;
    // Only a part of the message; the check searches for it and does not compare the whole text.
    const char* reason;
};

TEST(InputScriptParse, ABadLineIsRefusedWithFileLineAndReason) {
    // The last three cases follow the earliest moment a line may have. "at 1 hold 0.5" ends at
    // 1.5, so "at 1.2" is refused; "at 1 tap" and "after 1 tap" lead to 2, so "at 1.5" is refused
    // although it is later than the first line.
    const BadCase cases[] = {
        {"# a run\n\nhold x\n", 3, "hold: SECONDS must be a number >= 0, got 'x'"},
        {"tap\nhold -1\n", 2, "hold: SECONDS must be a number >= 0, got '-1'"},
        {"hold\n", 1, "hold: expected SECONDS [X Y], got 0 arguments"},
        {"hold 1 2\n", 1, "hold: expected SECONDS [X Y], got 2 arguments"},
        {"tap\n  jump  # comment\n", 2,
         "unknown action 'jump' (expected down, up, move, tap, hold, click, wait, pause or quit)"},
        {"Tap\n", 1, "unknown action 'Tap'"},
        {"down 5\n", 1, "down: expected no arguments or X Y, got 1 argument"},
        {"up 1 2 3\n", 1, "up: expected no arguments or X Y, got 3 arguments"},
        {"move 1\n", 1, "move: expected X Y, got 1 argument"},
        {"move a 2\n", 1, "move: X must be a number, got 'a'"},
        {"tap 1 nan\n", 1, "tap: Y must be a number, got 'nan'"},
        {"hold 1 2 1e999\n", 1, "hold: Y must be a number, got '1e999'"},
        {"at x tap\n", 1, "at: T must be a number >= 0, got 'x'"},
        {"after -0.5 tap\n", 1, "after: T must be a number >= 0, got '-0.5'"},
        {"at 2 # no action\n", 1, "at 2: expected an action after the time"},
        {"at\n", 1, "at: expected a time in seconds"},
        {"wait nosuch\n", 1, "wait: unknown name 'nosuch' (known: ping, pong)"},
        {"wait\n", 1, "wait: expected one NAME, got 0 arguments"},
        {"wait ping pong\n", 1, "wait: expected one NAME, got 2 arguments"},
        {"click\n", 1, "click: expected one NAME, got 0 arguments"},
        {"quit now\n", 1, "quit: expected no arguments, got 1 argument"},
        {"pause 2\n", 1, "pause: expected no arguments, got 1 argument"},
        {"at 2 tap\nat 1 tap\n", 2, "at 1 is before the end of the previous line (2 s at the earliest)"},
        {"at 1 hold 0.5\nat 1.2 tap\n", 2, "at 1.2 is before the end of the previous line (1.5 s at the earliest)"},
        {"at 1 tap\nafter 1 tap\nat 1.5 up\n", 3,
         "at 1.5 is before the end of the previous line (2 s at the earliest)"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        InputScriptResult r = InputScript::Parse(c.text, "run.txt", kNames);
        ASSERT_FALSE(r);
        // rfind with start 0 can match only at the very beginning, so file and line have to open
        // the message.
        EXPECT_EQ(r.error.rfind("run.txt:" + std::to_string(c.line) + ": ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
}

TEST(InputScriptParse, WaitNamesComeFromTheCaller) {
    EXPECT_TRUE(InputScript::Parse("wait ping", "t.txt", kNames));
    InputScriptResult r = InputScript::Parse("wait ping", "t.txt", {});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("(known: none)"), std::string::npos) << r.error;
}

// The text opens with a UTF-8 byte order mark, mixes both kinds of line end and has no newline
// after its last line. Four of its seven lines hold an action, and each keeps the number it has in
// the file.
TEST(InputScriptParse, CommentsBlankLinesTabsAndWindowsLineEndsAreAccepted) {
    InputScript s = MustParse("\xEF\xBB\xBF# recorded on a phone\r\n\r\n\ttap\t# trailing\r\nat 1 down 1.5 2\r\n"
                              "at 1 up   # same moment: same frame\r\n   \r\nafter 0 wait ping");
    ASSERT_EQ(s.lines().size(), 4u);
    EXPECT_EQ(s.lines()[0].lineNumber, 3);
    EXPECT_EQ(s.lines()[1].lineNumber, 4);
    EXPECT_EQ(s.lines()[1].position, Vec2(1.5f, 2.0f));
    // The kept source still has the time prefix but has lost the comment and the blanks before it.
    EXPECT_EQ(s.lines()[2].source, "at 1 up");
    EXPECT_EQ(s.lines()[3].lineNumber, 7);
    EXPECT_EQ(s.lines()[3].name, "ping");
}

TEST(InputScriptParse, AnUnreadableFileIsNamed) {
    InputScriptResult r = InputScript::LoadFile("/nonexistent/run.txt", kNames);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("cannot read input script '/nonexistent/run.txt'"), std::string::npos) << r.error;
}

// ---- Playing ----------------------------------------------------------------------------------------

// The pointer as one frame saw it.
struct FrameInput {
    bool pressed, released, held;
    Vec2 position;
    // Compares positions exactly: a replay has to bring back the same floats, not merely close
    // ones.
    bool operator==(const FrameInput&) const = default;
};

// A stream prints six significant digits by default, so 540 comes out as "540" and the expected
// lists stay readable. Finer differences show only in a direct comparison of FrameInput.
std::string Pos(Vec2 p) {
    std::ostringstream s;
    s << p.x << "," << p.y;
    return s.str();
}

// Plays scripts against the shared Input one frame at a time. Run steps the frames, Changes
// reduces the result to the frames in which something happened, and Restart clears the way for
// another script in the same test.
class InputScriptPlay : public SceneTest {
protected:
    // The expected lists depend on this size: a first press without a position lands in the
    // middle, at 540,960.
    void SetUp() override { Input::SetScreenSize(1080, 1920); }

    // Runs up to `frames` frames of `player` (fewer when it quits) at `fps`; `events` are named
    // events reported during the frame of that number. Returns what each frame saw.
    std::vector<FrameInput> Run(ScriptPlayer& player, int frames,
                                const std::map<int, std::vector<std::string>>& events = {},
                                InputRecorder* recorder = nullptr, int fps = 60) {
        HeadlessDriver driver(fps);
        driver.SetBeforeFrame([&](double t) {
            // The player goes first: a capture made before it would miss what the player feeds for
            // this very frame.
            player.BeforeFrame(t);
            if (recorder) recorder->Capture(t);
        });
        std::vector<FrameInput> seen;
        lastFrame = 0;
        // Counts from 1, so that f matches the frame numbers used as keys in events and in the
        // expected lists.
        for (int f = 1; f <= frames; ++f) {
            driver.Step();
            lastFrame = f;
            seen.push_back({Input::GetMouseButtonDown(), Input::GetMouseButtonUp(), Input::GetMouseButton(),
                            Input::mousePosition()});
            // Events arrive after the frame has been stepped. A wait that hears its name in frame
            // 10 therefore lets a plain next line act in frame 11 at the earliest.
            if (auto it = events.find(f); it != events.end())
                for (const std::string& name : it->second) player.OnNamedEvent(name);
            // The frame that quits is already in seen and in lastFrame when the loop stops.
            if (player.quitRequested()) break;
        }
        return seen;
    }

    // The frames in which the pointer changed, as "frame:what x,y".
    static std::vector<std::string> Changes(const std::vector<FrameInput>& seen) {
        std::vector<std::string> out;
        // Starts at the origin, so a pointer that has rested there since the first frame is not
        // listed as a move.
        Vec2                     last(0.0f);
        for (size_t i = 0; i < seen.size(); ++i) {
            const FrameInput& s = seen[i];
            // A press or release takes precedence over a move: a frame with both is listed once,
            // with the position it ended at.
            std::string       what;
            // With both a press and a release in one frame, the final state tells their order:
            // still held means released and pressed again, not held means pressed and released.
            if (s.pressed && s.released) what = s.held ? "up+down" : "down+up";
            else if (s.pressed) what = "down";
            else if (s.released) what = "up";
            else if (s.position != last) what = "move";
            if (!what.empty()) out.push_back(std::to_string(i + 1) + ":" + what + " " + Pos(s.position));
            last = s.position;
        }
        return out;
    }

    // Without this the next script would start at the game time the previous one reached, so its
    // early "at" times would have passed, and the pointer would still be where it was left.
    void Restart() {
        FrameLoop::ResetTime();
        Input::Reset();
    }

    // The last frame Run stepped, lower than the number asked for when the script quit.
    int lastFrame = 0;
};

// One script, the events reported while it plays, and the exact list of changes that Changes must
// return for it.
struct TimingCase {
    const char*                             what;
    const char*                             script;
    std::map<int, std::vector<std::string>> events; // frame -> named events reported in it
    std::vector<std::string>                changes;
    const char*                             log = ""; // expected in a warning or error; "" = none at all
};

// "at 0.5" lands in frame 30, and "after 0.25" from there is due at 0.75, frame 45. A "hold 0.1"
// pressed in frame 1 is due at 7/60 s and releases in frame 7. A ping reported in frame 10 makes
// "after 0.1" due at 16/60 s, frame 16. 0.116667 is slightly more than 7/60 and must still mean
// frame 7, because recorded times are rounded to six decimals.
TEST_F(InputScriptPlay, EachActionLandsInItsFrame) {
    // 60 frames per second: frame n runs at game time n/60.
    const TimingCase cases[] = {
        {"no prefix: the frame after the previous line; tap releases in the next frame; up stays where it is",
         "tap\ndown 10 20\nmove 30 40\nup",
         {},
         {"1:down 540,960", "2:up 540,960", "3:down 10,20", "4:move 30,40", "5:up 30,40"}},
        {"at is absolute, after counts from the previous line's moment",
         "at 0.5 down 10 20\nafter 0.25 up\nafter 0.1 move 1 2",
         {},
         {"30:down 10,20", "45:up 10,20", "51:move 1,2"}},
        {"six decimals of a frame time name that frame", "at 0.116667 tap 1 1", {}, {"7:down 1,1", "8:up 1,1"}},
        {"hold releases once its time is up, and the next line counts from the release",
         "hold 0.1 5 5\nmove 1 1\nafter 0.05 tap 2 2",
         {},
         {"1:down 5,5", "7:up 5,5", "8:move 1,1", "11:down 2,2", "12:up 2,2"}},
        {"hold 0 still releases in the next frame",
         "hold 0\ntap 1 1",
         {},
         {"1:down 540,960", "2:up 540,960", "3:down 1,1", "4:up 1,1"}},
        {"lines due at the same time share a frame", "at 0.5 down 1 1\nat 0.5 up 2 2", {}, {"30:down+up 2,2"}},
        {"wait blocks until its name is published, other names do nothing",
         "wait ping\ntap",
         {{5, {"pong"}}, {10, {"ping"}}},
         {"11:down 540,960", "12:up 540,960"}},
        {"a wait hears what the previous line caused in its own frame",
         "down 1 1\nwait ping\nup",
         {{1, {"ping"}}},
         {"1:down 1,1", "2:up 1,1"}},
        {"each wait takes a publication of its own",
         "wait ping\nwait ping\ntap",
         {{3, {"ping"}}, {8, {"ping"}}},
         {"9:down 540,960", "10:up 540,960"}},
        {"after counts from the publication",
         "wait ping\nafter 0.1 tap",
         {{10, {"ping"}}},
         {"16:down 540,960", "17:up 540,960"}},
        // A wait hears what its previous line caused from that line's press on: a rival that
        // finishes during a long hold, the race that starts on a tap's press.
        {"a wait after a hold hears a publication while the finger was down, done at the release",
         "hold 0.5\nwait ping\ntap",
         {{10, {"ping"}}},
         {"1:down 540,960", "31:up 540,960", "32:down 540,960", "33:up 540,960"}},
        {"a wait after a tap hears what its press caused",
         "tap 1 1\nwait ping\ntap 2 2",
         {{1, {"ping"}}},
         {"1:down 1,1", "2:up 1,1", "3:down 2,2", "4:up 2,2"}},
        {"what came before the press is not heard",
         "at 0.5 hold 0.1\nwait ping\ntap",
         {{10, {"ping"}}, {50, {"ping"}}},
         {"30:down 540,960", "36:up 540,960", "51:down 540,960", "52:up 540,960"}},
        {"a publication during the hold counts for one wait; the next listens on",
         "hold 0.2\nwait ping\nwait ping\ntap",
         {{5, {"ping"}}, {40, {"ping"}}},
         {"1:down 540,960", "13:up 540,960", "41:down 540,960", "42:up 540,960"}},
        {"waits after a hold keep the order of the publications",
         "hold 0.2\nwait ping\nwait pong\ntap",
         {{3, {"pong"}}, {6, {"ping"}}, {20, {"pong"}}},
         {"1:down 540,960", "13:up 540,960", "21:down 540,960", "22:up 540,960"}},
        {"a wait with after listens from its own start",
         "hold 0.2\nafter 0.1 wait ping\ntap",
         {{5, {"ping"}}, {30, {"ping"}}},
         {"1:down 540,960", "13:up 540,960", "31:down 540,960", "32:up 540,960"}},
        {"an at whose time has passed during a wait goes in the next frame, with a warning",
         "wait ping\nat 0.1 tap",
         {{20, {"ping"}}},
         {"21:down 540,960", "22:up 540,960"},
         "t.txt:2: at 0.1 had passed"},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture   log;
        ScriptPlayer player(MustParse(c.script));
        // Seventy frames reach well past the last expected change, in frame 52, so a stray change
        // after it would show up as well.
        auto         seen = Run(player, 70, c.events);
        EXPECT_EQ(Changes(seen), c.changes);
        EXPECT_TRUE(player.finished()) << player.where();
        // Where no message is expected the log has to be empty, so a late or skipped line cannot
        // pass unnoticed. front() is evaluated only when that check fails, and then the log has an
        // entry.
        if (*c.log) EXPECT_TRUE(log.Contains(c.log));
        else EXPECT_TRUE(log.err.empty()) << log.err.front();
        Restart();
    }
}

TEST_F(InputScriptPlay, QuitEndsTheScriptInItsFrame) {
    ScriptPlayer player(MustParse("at 0.2 quit\nat 0.3 tap"));
    auto         seen = Run(player, 60);
    EXPECT_TRUE(player.quitRequested());
    // True although a tap still follows in the script: quitting counts as its end.
    EXPECT_TRUE(player.finished());
    // 0.2 s at 60 frames per second is frame 12. The tap would be due in frame 18, which is not
    // reached.
    EXPECT_EQ(lastFrame, 12);
    EXPECT_TRUE(Changes(seen).empty());
}

// `pause` is the app losing its focus and getting it back before the frame: that frame sees the
// loss with the focus already back, and the next line follows in the next frame.
TEST_F(InputScriptPlay, PauseFeedsAFocusLossForItsFrame) {
    ScriptPlayer      player(MustParse("at 0.1 pause\ntap 5 5"));
    HeadlessDriver    driver(60);
    std::vector<bool> lost;
    driver.SetBeforeFrame([&](double t) { player.BeforeFrame(t); });
    for (int f = 1; f <= 9; ++f) {
        driver.Step();
        lost.push_back(Input::focusLost());
        EXPECT_TRUE(Input::focused()) << "frame " << f;
    }
    // 0.1 s is frame 6, the sixth entry, and the loss lasts for that frame alone. Nine frames
    // leave room for the tap in frames 7 and 8, so the script has also finished.
    EXPECT_EQ(lost, (std::vector<bool>{false, false, false, false, false, true, false, false, false}));
    EXPECT_TRUE(player.finished());
}

TEST_F(InputScriptPlay, AnUnfinishedScriptSaysWhereItStands) {
    ScriptPlayer player(MustParse("tap\n\nwait pong  # never comes\ntap"));
    // ping is a known name but not the awaited one, so it must leave the wait for pong standing.
    Run(player, 10, {{4, {"ping"}}});
    EXPECT_FALSE(player.finished());
    EXPECT_EQ(player.where(), "t.txt:3 (wait pong)");
}

TEST_F(InputScriptPlay, ClickPressesOnTheNamedElementOrIsSkippedWithAnError) {
    // Knows a single name. An empty result tells the player that there is nothing to press on.
    auto resolver = [](std::string_view name) -> std::optional<Vec2> {
        if (name == "b_Start") return Vec2(100, 200);
        return std::nullopt;
    };
    {
        ScriptPlayer player(MustParse("click b_Start\ntap 1 1"));
        player.SetClickResolver(resolver);
        EXPECT_EQ(Changes(Run(player, 10)),
                  (std::vector<std::string>{"1:down 100,200", "2:up 100,200", "3:down 1,1", "4:up 1,1"}));
        Restart();
    }
    {
        LogCapture   log;
        ScriptPlayer player(MustParse("# menu\nclick b_Missing\ntap 1 1"));
        player.SetClickResolver(resolver);
        // The skipped click still uses up frame 1, so the tap presses in frame 2.
        EXPECT_EQ(Changes(Run(player, 10)), (std::vector<std::string>{"2:down 1,1", "3:up 1,1"}));
        ASSERT_EQ(log.err.size(), 1u);
        EXPECT_NE(log.err[0].find("t.txt:2: click b_Missing: no interface element of that name"), std::string::npos);
        Restart();
    }
    {
        LogCapture   log;
        ScriptPlayer player(MustParse("click b_Start"));
        // No resolver has been set here, which gives a message different from the one for an
        // unknown name; the script still reaches its end.
        Run(player, 3);
        EXPECT_TRUE(player.finished());
        EXPECT_TRUE(log.Contains("t.txt:1: click b_Start: there is no interface to click on"));
    }
}

TEST_F(InputScriptPlay, ClickOnARealButtonClicksIt) {
    UiSystem::Install();
    Button* start = nullptr;
    LoadScene([&](Scene& s) {
        SceneObject* canvas = s.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        SceneObject*   b  = s.CreateObject("b_Start", canvas->transform());
        RectTransform* rt = b->AddComponent<RectTransform>();
        // With anchors and pivot in the middle, the offset counts from the centre of the 1080x1920
        // screen: 540 + 100 = 640 and 960 - 500 = 460.
        rt->SetAnchors(Vec2(0.5f), Vec2(0.5f));
        rt->SetPivot(Vec2(0.5f));
        rt->SetSizeDelta(Vec2(200, 100));
        rt->SetAnchoredPosition(Vec2(100, -500)); // centre at 640, 460
        b->AddComponent<Image>();
        start = b->AddComponent<Button>();
    });
    int          clicks = 0;
    auto         sub    = start->onClick().Subscribe([&] { ++clicks; });
    ScriptPlayer player(MustParse("at 0.1 click b_Start"));
    player.SetClickResolver([](std::string_view name) { return UiSystem::ElementCenter(name); });
    EXPECT_EQ(Changes(Run(player, 10)), (std::vector<std::string>{"6:down 640,460", "7:up 640,460"}));
    // The press and the release on the button make one click together, not one each.
    EXPECT_EQ(clicks, 1);
    // The handler refers to the local counter and hangs on the button, so it is let go before the
    // scene that owns the button is unloaded.
    sub.Dispose();
    // The scene goes before the interface system under which its canvas was created.
    SceneManager::UnloadActive();
    UiSystem::Uninstall();
}

// ---- Recording --------------------------------------------------------------------------------------

TEST_F(InputScriptPlay, ARecordedScriptReplaysToTheSameFeedInEveryFrame) {
    // Mixes fractional positions, lines without a position, and several presses and releases at
    // one moment: the details a recording could lose.
    const char* script = "tap\n"
                         "at 0.1 down 12.5 40\n"
                         "move 123.456 78.9\n"
                         "move 0.1 0.2\n"
                         "after 0.2 up\n"
                         "hold 0.3 700 800\n"
                         "at 1 down 5 5\n"
                         "at 1.2 up 5 5\n"
                         "at 1.2 down 6 6   # released and pressed again in one frame\n"
                         "at 1.3 up\n"
                         "at 1.3 down\n"
                         "at 1.3 up 9 9     # pressed and released in one frame\n"
                         "after 0.05 tap 3 4\n"
                         "move 1079.75 1919.25\n";
    LogCapture  log; // at 7 frames per second some `at` times have passed: warnings
    // Different rates stress different things. At 7 a frame lasts about 0.143 s, so lines crowd
    // together or come late; at 144 most frame times have no finite decimal form, so the recorded
    // time is a rounded one that must still find its frame.
    for (int fps : {60, 144, 7, 1000}) {
        SCOPED_TRACE("fps " + std::to_string(fps));
        // Two seconds of game time, enough to go past the last timed line, due at about 1.35 s.
        const int frames = fps * 2;

        InputRecorder recorder({"test run"});
        ScriptPlayer  original(MustParse(script));
        auto          first = Run(original, frames, {}, &recorder, fps);
        EXPECT_TRUE(original.finished());
        // Recorded times are absolute, so the replay has to start from time zero again.
        Restart();

        // Parsed with an empty name list, so a recording that contained a wait would be refused
        // here.
        ScriptPlayer replay(MustParse(recorder.text(), {}));
        auto         second = Run(replay, frames, {}, nullptr, fps);
        EXPECT_TRUE(replay.finished());
        // Gives a short, readable difference when something is off; the comparison after it is the
        // strict one and covers each frame with its held state and exact position.
        EXPECT_EQ(Changes(first), Changes(second));
        EXPECT_TRUE(first == second) << recorder.text();
        Restart();
    }
}

TEST_F(InputScriptPlay, RecordingKeepsQuickTapsBetweenFrames) {
    // What a platform may feed between two frames, including several presses in one gap.
    struct Feed {
        char kind; // d(own), u(p), m(ove)
        Vec2 at;
    };
    // The key is the frame before which the feeds arrive, in the order given. Frames 6 and 9 both
    // contain a press and a release, but 6 ends with the pointer up and 9 with it down, so the
    // recording has to keep the order too.
    const std::map<int, std::vector<Feed>> feeds = {
        {2, {{'d', {1, 1}}}},
        {3, {{'m', {2, 2}}, {'m', {3, 3}}}},
        {5, {{'u', {3, 3}}, {'d', {4, 4}}}},
        {6, {{'u', {4, 4}}, {'d', {5, 5}}, {'u', {6, 6}}}},
        {8, {{'d', {7, 7}}, {'u', {7, 7}}}},
        {9, {{'d', {8, 8}}, {'u', {8, 8}}, {'d', {9, 9}}}},
        {11, {{'u', {9, 9}}}},
        {12, {{'u', {1, 1}}}}, // a release while up only moves the pointer
        {13, {{'d', {10.25f, 3.125f}}, {'m', {10.25f, 3.125f}}}},
    };
    InputRecorder           recorder;
    HeadlessDriver          driver(60);
    std::vector<FrameInput> first;
    int                     frame = 0;
    driver.SetBeforeFrame([&](double t) {
        // Incremented before the lookup, so the first frame is 1, as in the keys.
        if (auto it = feeds.find(++frame); it != feeds.end())
            for (const Feed& f : it->second)
                f.kind == 'd' ? Input::FeedDown(f.at) : f.kind == 'u' ? Input::FeedUp(f.at) : Input::FeedMove(f.at);
        // Runs after all feeds of the gap and so sees their sum. In frame 5, at 5/60 = 0.083333 s,
        // the release at 3,3 and the press at 4,4 become two lines that both carry 4,4; the two
        // moves before frame 3 become one.
        recorder.Capture(t);
    });
    // Goes on for three frames after the last feed, so the pointer that stays down is compared as
    // well.
    for (int f = 0; f < 16; ++f) {
        driver.Step();
        first.push_back(
            {Input::GetMouseButtonDown(), Input::GetMouseButtonUp(), Input::GetMouseButton(), Input::mousePosition()});
    }
    // Only where the pointer ends up before a frame counts.
    EXPECT_EQ(
        recorder.text().rfind("at 0.033333 down 1 1\nat 0.05 move 3 3\nat 0.083333 up 4 4\nat 0.083333 down 4 4\n", 0),
        0u)
        << recorder.text();
    Restart();

    ScriptPlayer replay(MustParse(recorder.text(), {}));
    auto         second = Run(replay, 16);
    EXPECT_EQ(Changes(first), Changes(second));
    EXPECT_TRUE(first == second) << recorder.text();
}

TEST(InputScriptRecorder, StreamsEveryLineAsItIsCapturedAndReportsWriteFailures) {
    // The process id keeps the path apart from that of another test process running at the same
    // time.
    const std::string path = testing::TempDir() + "/input_script_stream." + std::to_string(getpid()) + ".txt";
    // Opens the file anew on each call, so it returns what has reached the file by then, not what
    // the recorder still holds in memory.
    auto              read = [&] {
        std::ifstream     in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // This test has no fixture to clean up for it, so the shared pointer state is reset here and
    // again at the end.
    Input::Reset();
    {
        InputRecorder recorder({"header"});
        std::string   error;
        ASSERT_TRUE(recorder.StreamTo(path, error)) << error;
        Input::FeedDown({1, 2});
        recorder.Capture(0.5);
        // Begins a frame by hand between the two captures, because no driver runs here.
        Input::BeginFrame();
        // On disk before the end of the run: a crash later keeps it.
        EXPECT_EQ(read(), "# header\nat 0.5 down 1 2\n");
        Input::FeedUp({1, 2});
        recorder.Capture(0.6);
        EXPECT_TRUE(recorder.Finish(error)) << error;
        // The streamed file and the text kept in memory must come out the same, header included.
        EXPECT_EQ(read(), recorder.text());

        // The folder does not exist, so saving and streaming both have to return false.
        EXPECT_FALSE(recorder.Save("/nonexistent/rec.txt", error));
        EXPECT_NE(error.find("cannot write '/nonexistent/rec.txt'"), std::string::npos) << error;
        EXPECT_FALSE(recorder.StreamTo("/nonexistent/rec.txt", error));
    }
    Input::Reset();
    // The recorder's life ended with the inner scope, before its file is removed.
    std::filesystem::remove(path);
}

// ---- The ramrun executable --------------------------------------------------------------------------

class InputScriptApp : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs each test in its own process, side by side: every test needs a folder of its own.
        std::string tmpl = testing::TempDir() + "/input_script_app.XXXXXX";
        // mkdtemp replaces the X's in the string itself, so tmpl names the real folder afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string File(const std::string& name, const std::string& text = {}) {
        std::string path = dir + "/" + name;
        // The temporary stream closes at the end of the statement, so the text is complete on disk
        // before ramrun reads it. An existing file of that name is replaced.
        std::ofstream(path) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream     in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs ramrun with `args`; returns its exit code, its stderr in `err`.
    int Ramrun(const std::string& args) {
        // A data folder of the test's own: the run's saves never touch the user's or another test's.
        const std::string cmd =
            "cd '" + dir + "' && timeout 60 '" RAMRUN_BINARY "' --data-dir data " + args + " >out.txt 2>err.txt";
        const int st = std::system(cmd.c_str());
        err          = Read(dir + "/err.txt");
        // system returns a wait status, from which the exit code has to be taken. -1 means the
        // shell did not exit normally and matches no expected code; a run cut off by timeout gives
        // 124, which matches none either.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The lines that are not comments.
    static std::string Actions(const std::string& text) {
        std::istringstream in(text);
        std::string        line, out;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') out += line + "\n";
        return out;
    }

    // err holds the messages of the latest Ramrun call only.
    std::string dir, err;
};

TEST_F(InputScriptApp, ARunReplaysAScriptRecordsItAndTheRecordingReplaysTheSame) {
    File("run.txt", "tap\nat 0.5 hold 0.2 100 200\nmove 3 4\nat 1 quit\nat 1.5 tap 1 1\n");
    ASSERT_EQ(Ramrun("--headless --seconds 2 --log-time --input run.txt --record rec.txt"), 0) << err;
    const std::string rec = Read(dir + "/rec.txt");
    // The tap takes frames 1 and 2, hence 0.016667 and 0.033333. The hold pressed at 0.5 for 0.2 s
    // releases at 0.7, frame 42, and the move follows in frame 43, at 43/60 = 0.716667.
    EXPECT_EQ(Actions(rec), "at 0.016667 down 540 960\nat 0.033333 up 540 960\nat 0.5 down 100 200\n"
                            "at 0.7 up 100 200\nat 0.716667 move 3 4\nat 1 quit\n")
        << rec; // nothing after the quit at 1, which the recording keeps
    EXPECT_NE(rec.find("# Replay: ramrun --headless --fps 60 --seed "), std::string::npos) << rec;
    EXPECT_NE(rec.find("# ramrun-fps: 60\n"), std::string::npos) << rec;

    ASSERT_EQ(Ramrun("--headless --seconds 2 --input rec.txt --record rec2.txt"), 0) << err;
    // Comment lines are left out of the comparison; only the actions have to match.
    EXPECT_EQ(Actions(Read(dir + "/rec2.txt")), Actions(rec));
}

TEST_F(InputScriptApp, QuitEndsTheRunAndWithoutSecondsSoDoesTheLastLine) {
    // Both would run for a day of game time (the timeout fails them) if the run went on.
    File("quit.txt", "tap\nat 0.5 quit\n");
    EXPECT_EQ(Ramrun("--headless --seconds 86400 --input quit.txt"), 0) << err;
    File("run.txt", "tap\nafter 0.5 move 1 1\n");
    EXPECT_EQ(Ramrun("--headless --input run.txt"), 0) << err;
}

TEST_F(InputScriptApp, ProblemsDuringTheRunAreReportedAndTheRunGoesOn) {
    // No element has that name; and on the first level of a run the camera's opening flight takes
    // longer than the run, so showTap never comes.
    File("run.txt", "click b_Nowhere\ntap\nwait showTap\ntap\n");
    // A click without a target and a script that has not finished are reported on stderr, but the
    // exit code stays 0.
    EXPECT_EQ(Ramrun("--headless --seconds 0.5 --input run.txt"), 0) << err;
    EXPECT_NE(err.find("run.txt:1: click b_Nowhere: no interface element of that name is shown"), std::string::npos)
        << err;
    EXPECT_NE(err.find("next was run.txt:3 (wait showTap)"), std::string::npos) << err;
}

TEST_F(InputScriptApp, BadInputIsRefusedBeforeTheRun) {
    struct Case {
        const char* script; // "" = no file
        const char* args;
        const char* message;
    };
    // Relative paths count from the test's folder, where Ramrun changes to first, so "." is that
    // folder itself. In the --record case the script is valid, so the refusal can come only from
    // the path to write to.
    const Case cases[] = {
        {"tap\nhold x\n", "--input run.txt", "run.txt:2: hold: SECONDS must be a number >= 0, got 'x'"},
        {"wait nosuch\n", "--input run.txt", "run.txt:1: wait: unknown name 'nosuch' (known: startGame, stopGame,"},
        {"", "--input missing.txt", "cannot read input script 'missing.txt'"},
        {"tap\n", "--input run.txt --record no/such/dir/rec.txt", "--record: cannot write 'no/such/dir/rec.txt'"},
        {"", "--input .", "cannot read input script '.': it is a folder, not a regular file"},
        {"", "--input /dev/zero", "cannot read input script '/dev/zero': it is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        if (*c.script) File("run.txt", c.script);
        else std::filesystem::remove(dir + "/run.txt");
        // 2 marks input refused before the run, as distinct from 1 for a script still waiting at
        // the game-time limit.
        EXPECT_EQ(Ramrun(std::string("--headless --seconds 1 ") + c.args), 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        std::filesystem::remove(dir + "/run.txt");
    }
}

TEST_F(InputScriptApp, AWaitThatNeverComesEndsTheRunAtTheGameTimeLimit) {
    // No --seconds, and the race never starts: without the limit this would run for ever.
    File("run.txt", "tap\nwait stopGame\ntap\n");
    // Running into --max-seconds during a wait gives 1, whereas a run that reaches its --seconds
    // with an unfinished script gives 0.
    EXPECT_EQ(Ramrun("--headless --max-seconds 5 --input run.txt"), 1);
    EXPECT_NE(err.find("ramrun: run.txt:2 (wait stopGame): still waiting at the game-time limit of 5 s"),
              std::string::npos)
        << err;
}

TEST_F(InputScriptApp, AReplayTakesTheRecordedSeedAndWarnsOfWhatDiffers) {
    File("rec.txt", "# ramrun-fps: 30\n# ramrun-seed: 99\n# ramrun-scene: 0\nat 0.5 quit\n");
    // The rate on the command line wins over the recorded 30 and only causes a warning. No --seed
    // is given, so the recorded 99 is used.
    ASSERT_EQ(Ramrun("--headless --fps 60 --input rec.txt --record again.txt"), 0) << err;
    EXPECT_NE(err.find("rec.txt was recorded with --fps 30, this run has 60: the replay may not be the same run"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("--seed"), std::string::npos) << err; // taken, not warned about
    // The seed taken from the replayed file is passed on, so a recording of a replay can itself be
    // replayed with it.
    EXPECT_NE(Read(dir + "/again.txt").find("# ramrun-seed: 99\n"), std::string::npos);

    // Now the rate agrees but a seed is given: 5 is kept and the difference from 99 is reported.
    ASSERT_EQ(Ramrun("--headless --fps 30 --seed 5 --input rec.txt"), 0) << err;
    EXPECT_NE(err.find("rec.txt was recorded with --seed 99, this run has 5"), std::string::npos) << err;
}

TEST_F(InputScriptApp, ScriptErrorsQuoteTokensShortAndPrintable) {
    // "jump" and 100000 x's form one token of 100004 bytes; the message quotes its start and
    // states that size.
    File("run.txt", "tap\njump" + std::string(100000, 'x') + "\nwait a\0b\n");
    EXPECT_EQ(Ramrun("--headless --input run.txt"), 2);
    EXPECT_NE(err.find("run.txt:2: unknown action 'jumpxxxxxx"), std::string::npos) << err;
    EXPECT_NE(err.find("... (100004 bytes)'"), std::string::npos) << err;
    // Limits all of stderr, so the long token cannot be printed in full anywhere in it.
    EXPECT_LT(err.size(), 300u);
    // The length 14 takes in the zero byte and the newline; without it the text would end at
    // "sho". The message has to show that byte as a backslash and a 0.
    File("run.txt", std::string("wait sho\0wTap\n", 14));
    EXPECT_EQ(Ramrun("--headless --input run.txt"), 2);
    EXPECT_NE(err.find("unknown name 'sho\\0wTap' (known:"), std::string::npos) << err;
}

} // namespace
} // namespace rr::test
