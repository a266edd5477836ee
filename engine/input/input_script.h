#pragma once
// Input scripts: a plain-text list of pointer actions that feeds Input frame by frame (replay),
// and the recorder that writes the pointer input of a run in the same form. Bug reports, tests
// and players replay them with `ramrun --headless --input FILE`; docs/input-scripts.md has the
// format.
//
// The engine knows no game words: `wait NAME` is checked against the names the caller passes
// in, and the caller reports every named event with ScriptPlayer::OnNamedEvent.
#include "engine/core/math.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// One line of a script, parsed.
struct ScriptLine {
    enum class Timing { Next, At, After }; // no prefix, `at T`, `after T`
    enum class Action { Down, Up, Move, Tap, Hold, Click, Wait, Pause, Quit };

    Timing              timing = Timing::Next;
    double              time   = 0.0; // T of `at` / `after`
    Action              action = Action::Tap;
    std::optional<Vec2> position;      // X Y when given
    double              seconds = 0.0; // hold
    std::string         name;          // click, wait
    int                 lineNumber = 0;
    std::string         source; // the line without its comment, for messages
};

struct InputScriptResult;

class InputScript {
public:
    // Names that `wait` accepts; any other is refused at parse time.
    using NameList = std::vector<std::string>;

    // The whole text is checked before anything runs; the first bad line is reported.
    static InputScriptResult Parse(std::string_view text, std::string fileName, const NameList& knownWaitNames);
    // Reads and parses a file; an unreadable file is reported with its name.
    static InputScriptResult LoadFile(const std::string& path, const NameList& knownWaitNames);

    const std::string&             fileName() const { return m_fileName; }
    const std::vector<ScriptLine>& lines() const { return m_lines; }
    // The comment lines before the first action, without their '#' and outer blanks (a
    // recording's header says there how it was made).
    const std::vector<std::string>& header() const { return m_header; }

private:
    std::string              m_fileName;
    std::vector<ScriptLine>  m_lines;
    std::vector<std::string> m_header;
};

struct InputScriptResult {
    std::optional<InputScript> script; // set when the text is valid
    std::string                error;  // otherwise "file:line: reason"
    explicit                   operator bool() const { return script.has_value(); }
};

// Plays a script into Input. Call BeforeFrame once per frame, after the platform's own feed and
// before the frame runs; report every named event (hub publication) with OnNamedEvent.
class ScriptPlayer {
public:
    // Centre of the interface element whose scene object has this name; empty when there is none.
    using ClickResolver = std::function<std::optional<Vec2>(std::string_view name)>;

    // Two times closer than this are the same moment: times written with finite decimals match
    // the frame they were taken from.
    static constexpr double kEpsilon = 1e-6;

    explicit ScriptPlayer(InputScript script);

    void SetClickResolver(ClickResolver resolver) { m_resolver = std::move(resolver); }

    // Feeds the actions due in the frame about to run, whose game time is `frameTime`.
    void BeforeFrame(double frameTime);
    // A named event happened now (during the current frame, or before the first one).
    void OnNamedEvent(std::string_view name);

    bool finished() const { return m_quit || m_index >= m_script.lines().size(); }
    bool quitRequested() const { return m_quit; }
    // Where the script stands, e.g. "run.txt:7 (wait showTap)"; empty once finished.
    std::string where() const;

private:
    bool ReadyToStart(const ScriptLine& line, double now, bool inFrame) const;
    // A wait right after a press: takes its name from what was published since that press, with
    // everything published before it (each publication counts for one wait, in order).
    bool TakeHeardDuringPress(const std::string& name);
    void Start(const ScriptLine& line, double frameTime);
    void Complete(double moment);
    // Starts and finishes every line that is due; `inFrame` is false during an event.
    void        Pump(double now, bool inFrame);
    std::string Where(const ScriptLine& line) const;

    InputScript   m_script;
    ClickResolver m_resolver;
    size_t        m_index       = 0;
    bool          m_started     = false; // the current line has begun (tap/hold/click pressed, wait listening)
    bool          m_quit        = false;
    int64_t       m_frame       = 0;   // frames seen by BeforeFrame
    double        m_moment      = 0.0; // previous line's moment
    int64_t       m_momentFrame = 0;   // frame in which it fell
    int64_t       m_startFrame  = 0;   // current line's press frame
    double        m_startTime   = 0.0;
    Vec2          m_pressPos{0.0f};
    // Names published from the press of the last tap, hold or click on, not yet taken by a wait.
    std::vector<std::string> m_heardDuringPress;
};

// Records the pointer feed of a run as a script with `at` times: one line per pointer change.
// Replayed at the same frame rate it gives the same feed in the same frames. Call Capture once
// per frame, after everything that feeds Input and before the frame runs.
class InputRecorder {
public:
    // `header` lines are written first as comments.
    explicit InputRecorder(std::vector<std::string> header = {});
    ~InputRecorder();
    InputRecorder(const InputRecorder&)            = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    void Capture(double frameTime);
    // The run ends after the last captured frame: writes `quit` at its time, so a replay ends
    // in the same frame instead of at the last pointer change.
    void EndRun();

    // The recording so far, as script text (header included).
    const std::string& text() const { return m_text; }
    // Writes the whole recording to `path`.
    bool Save(const std::string& path, std::string& error) const;

    // Streams to `path` instead: what is recorded so far, then every new line as it is captured,
    // flushed, so a crash keeps the input up to the frame it happened in.
    bool StreamTo(const std::string& path, std::string& error);
    // Ends the stream; reports any write failure since StreamTo.
    bool Finish(std::string& error);

private:
    void Emit(double frameTime, const char* action, Vec2 position);
    void EmitLine(double frameTime, double previousFrameTime, const std::string& action);

    std::string m_text;
    std::string m_path;
    FILE*       m_file       = nullptr;
    bool        m_writeError = false;
    // What a replay starts from: a fresh Input, pointer up at the origin.
    bool   m_held = false;
    Vec2   m_position{0.0f};
    double m_lastFrameTime = 0.0; // previous capture (0 before the first frame)
    double m_frameBefore   = 0.0; // the capture before that one
    bool   m_captured      = false;
    bool   m_ended         = false;
    bool   m_warnedTime    = false;
};

} // namespace rr
