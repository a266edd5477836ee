/*
 * Turns a text script of pointer actions into lines, plays them into Input's feed, and records a
 * live feed as the same kind of script. Parse refuses the script at its first bad line.
 * ScriptPlayer then holds one current line, which is first started and later completed; the moment
 * of completion is what the next line is timed from. BeforeFrame and OnNamedEvent both move it on
 * through Pump. InputRecorder writes `at` lines whose times are chosen to pass the player's own
 * comparison on the same frame.
 */
#include "engine/input/input_script.h"

#include "engine/core/excerpt.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace rr {
namespace {

using Action = ScriptLine::Action;
using Timing = ScriptLine::Timing;

// ---- Text helpers -----------------------------------------------------------------------------------

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The tokens are views into `s`, so its text must outlive them.
std::vector<std::string_view> Tokens(std::string_view s) {
    std::vector<std::string_view> out;
    size_t                        i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        size_t b = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        // Spaces at the end of the text leave i equal to b, which must not become an empty token.
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The whole token must be one finite number: "3s", "+1", "nan" and an empty token all fail, and
// `out` then keeps its old value. from_chars ignores the locale, so the decimal sign is a point on
// every machine.
template <class T> bool ParseNumber(std::string_view s, T& out) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A number for messages: short, but enough to tell frames apart.
std::string Num(double v) { return ShortNumber(v); }

// A token of the file as it stands in a message: quoted, short and printable.
std::string Quote(std::string_view token) { return "'" + Excerpt(token) + "'"; }

std::string Arguments(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// Only message text: kActions below decides what is accepted, so a new action needs both.
constexpr const char* kActionList = "down, up, move, tap, hold, click, wait, pause or quit";

struct ActionName {
    std::string_view word;
    Action           action;
};
constexpr ActionName kActions[] = {{"down", Action::Down}, {"up", Action::Up},       {"move", Action::Move},
                                   {"tap", Action::Tap},   {"hold", Action::Hold},   {"click", Action::Click},
                                   {"wait", Action::Wait}, {"pause", Action::Pause}, {"quit", Action::Quit}};

Vec2 ScreenCentre() { return Vec2(Screen::width() * 0.5f, Screen::height() * 0.5f); }

// ---- Parsing one line ---------------------------------------------------------------------------------

// Fills `line` from the tokens; returns the reason on a bad line.
std::optional<std::string> ParseLine(const std::vector<std::string_view>& tok, const InputScript::NameList& known,
                                     ScriptLine& line) {
    // Index of the action word: 0 on a bare line, 2 behind a time prefix. `tok` must not be empty,
    // as tok[0] is read at once; Parse skips blank lines before calling.
    size_t k = 0;
    if (tok[0] == "at" || tok[0] == "after") {
        const std::string word(tok[0]);
        line.timing = tok[0] == "at" ? Timing::At : Timing::After;
        if (tok.size() < 2) return word + ": expected a time in seconds";
        if (!ParseNumber(tok[1], line.time) || line.time < 0)
            return word + ": T must be a number >= 0, got " + Quote(tok[1]);
        if (tok.size() < 3) return word + " " + Excerpt(tok[1]) + ": expected an action after the time";
        k = 2;
    }
    const std::string_view word  = tok[k];
    const ActionName*      found = nullptr;
    for (const ActionName& a : kActions)
        if (a.word == word) found = &a;
    if (!found) return "unknown action " + Quote(word) + " (expected " + kActionList + ")";
    line.action = found->action;

    // For `at 2 hold 0.5 100 200`, k is 2 and the arguments are 0.5, 100 and 200: the first goes
    // to the seconds, and position(1) reads the other two.
    const std::vector<std::string_view> args(tok.begin() + static_cast<std::ptrdiff_t>(k) + 1, tok.end());
    const std::string                   w(word);
    // X Y at args[at].
    auto position = [&](size_t at) -> std::optional<std::string> {
        // Reads two arguments without a length check, so each caller tests the count first. A
        // position left out stays empty, and Start then picks the default place.
        Vec2 p;
        if (!ParseNumber(args[at], p.x)) return w + ": X must be a number, got " + Quote(args[at]);
        if (!ParseNumber(args[at + 1], p.y)) return w + ": Y must be a number, got " + Quote(args[at + 1]);
        line.position = p;
        return std::nullopt;
    };

    switch (line.action) {
    case Action::Down:
    case Action::Up:
    case Action::Tap:
        if (args.size() != 0 && args.size() != 2)
            return w + ": expected no arguments or X Y, got " + Arguments(args.size());
        return args.empty() ? std::nullopt : position(0);
    case Action::Move:
        if (args.size() != 2) return w + ": expected X Y, got " + Arguments(args.size());
        return position(0);
    case Action::Hold:
        if (args.size() != 1 && args.size() != 3) return w + ": expected SECONDS [X Y], got " + Arguments(args.size());
        if (!ParseNumber(args[0], line.seconds) || line.seconds < 0)
            return w + ": SECONDS must be a number >= 0, got " + Quote(args[0]);
        return args.size() == 3 ? position(1) : std::nullopt;
    case Action::Click:
        if (args.size() != 1) return w + ": expected one NAME, got " + Arguments(args.size());
        // Not checked here, unlike the name of a wait: the resolver looks it up when the click
        // starts, since what is shown depends on the moment.
        line.name = std::string(args[0]);
        return std::nullopt;
    case Action::Wait: {
        if (args.size() != 1) return w + ": expected one NAME, got " + Arguments(args.size());
        line.name = std::string(args[0]);
        // A misspelt name fails at load instead of leaving the player waiting for an event that
        // never comes.
        for (const std::string& n : known)
            if (n == line.name) return std::nullopt;
        std::string list;
        for (const std::string& n : known) list += (list.empty() ? "" : ", ") + n;
        return w + ": unknown name " + Quote(line.name) + " (known: " + (list.empty() ? "none" : list) + ")";
    }
    case Action::Pause:
    case Action::Quit:
        if (!args.empty()) return w + ": expected no arguments, got " + Arguments(args.size());
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// ---- InputScript --------------------------------------------------------------------------------------

InputScriptResult InputScript::Parse(std::string_view text, std::string fileName, const NameList& knownWaitNames) {
    InputScript script;
    script.m_fileName = std::move(fileName);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // a byte-order mark from some editors

    // The earliest the previous line can have ended: an `at` before it can never be on time.
    double earliest   = 0.0;
    // Counts blank and comment lines too, so messages give the line number an editor shows.
    int    lineNumber = 0;
    for (size_t pos = 0; pos < text.size();) {
        ++lineNumber;
        const size_t     nl  = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos                  = nl == std::string_view::npos ? text.size() : nl + 1;
        if (size_t hash = raw.find('#'); hash != std::string_view::npos) {
            // Only whole-line comments above the first action form the header; the comment in `tap
            // # start` is dropped.
            if (script.m_lines.empty() && Trim(raw.substr(0, hash)).empty())
                script.m_header.emplace_back(Trim(raw.substr(hash + 1)));
            raw = raw.substr(0, hash);
        }
        const auto tok = Tokens(raw);
        if (tok.empty()) continue;

        ScriptLine line;
        line.lineNumber = lineNumber;
        line.source     = std::string(Trim(raw));
        auto fail       = [&](const std::string& reason) {
            return InputScriptResult{std::nullopt,
                                     script.m_fileName + ":" + std::to_string(lineNumber) + ": " + reason};
        };
        if (auto reason = ParseLine(tok, knownWaitNames, line)) return fail(*reason);

        // A lower bound built from the times known in advance. After `at 1 hold 2` it stands at 3,
        // so `at 2.5 tap` is refused, while `after 0.5 tap` moves it to 3.5.
        double start = earliest;
        if (line.timing == Timing::At) {
            if (line.time < earliest - ScriptPlayer::kEpsilon)
                return fail("at " + Num(line.time) + " is before the end of the previous line (" + Num(earliest) +
                            " s at the earliest)");
            start = line.time;
        } else if (line.timing == Timing::After) {
            start = earliest + line.time;
        }
        // Only a hold has a known length. A wait counts as zero here, so an `at` that it overruns
        // is found during play, where Start warns.
        earliest = start + (line.action == Action::Hold ? line.seconds : 0.0);
        script.m_lines.push_back(std::move(line));
    }
    return InputScriptResult{std::move(script), {}};
}

InputScriptResult InputScript::LoadFile(const std::string& path, const NameList& knownWaitNames) {
    std::string text;
    if (auto why = ReadInputFile(path, text))
        return InputScriptResult{std::nullopt, "cannot read input script '" + Excerpt(path, 200) + "': " + *why};
    return Parse(text, path, knownWaitNames);
}

// ---- ScriptPlayer -------------------------------------------------------------------------------------

ScriptPlayer::ScriptPlayer(InputScript script) : m_script(std::move(script)) {}

std::string ScriptPlayer::Where(const ScriptLine& line) const {
    return m_script.fileName() + ":" + std::to_string(line.lineNumber);
}

std::string ScriptPlayer::where() const {
    if (finished()) return {};
    const ScriptLine& line = m_script.lines()[m_index];
    return Where(line) + " (" + Excerpt(line.source, 80) + ")";
}

void ScriptPlayer::BeforeFrame(double frameTime) {
    // Counted before pumping, because a release and an unprefixed action both ask for a frame
    // later than the one stored earlier.
    ++m_frame;
    Pump(frameTime, true);
}

void ScriptPlayer::OnNamedEvent(std::string_view name) {
    // Names are heard only while a line is in progress; one published while the next line still
    // waits for its time is dropped.
    if (finished() || !m_started) return;
    const ScriptLine& line = m_script.lines()[m_index];
    // While a tap, hold or click is pressed: kept for the waits behind it (a rival finishing
    // during a long hold, the race starting on a tap's press).
    if (line.action != Action::Wait) {
        m_heardDuringPress.emplace_back(name);
        return;
    }
    if (line.name != name) return;
    // Must precede Pump, or a wait right behind this one could be met by a name older than this
    // event.
    m_heardDuringPress.clear(); // anything kept came before this publication
    const double now = Time::timeAsDouble();
    Complete(now);
    Pump(now, false); // a wait right behind this one listens from now on
}

bool ScriptPlayer::TakeHeardDuringPress(const std::string& name) {
    auto it = std::find(m_heardDuringPress.begin(), m_heardDuringPress.end(), name);
    if (it == m_heardDuringPress.end()) return false;
    // Everything up to the match goes, so waits are met in the order of publication. With a, b and
    // c kept, `wait b` leaves c, and a following `wait a` needs a new event.
    m_heardDuringPress.erase(m_heardDuringPress.begin(), it + 1);
    return true;
}

bool ScriptPlayer::ReadyToStart(const ScriptLine& line, double now, bool inFrame) const {
    // Between frames nothing can be fed: only a wait can begin.
    if (!inFrame && line.action != Action::Wait) return false;
    switch (line.timing) {
    case Timing::Next:
        // A wait listens from the previous line's moment, so it hears what that line caused;
        // any other action goes in the frame after it.
        return line.action == Action::Wait || m_frame > m_momentFrame;
    // No new frame is asked for, so `at 1 down` and `at 1 up` are both fed in one frame. The
    // recorder relies on this to replay a tap that fell between two frames.
    case Timing::At: return now >= line.time - kEpsilon;
    // Counts from the completion of the previous line: if a hold was released at 2.0, `after 0.5`
    // starts in the first frame at about 2.5 or later.
    case Timing::After: return now >= m_moment + line.time - kEpsilon;
    }
    return false;
}

void ScriptPlayer::Complete(double moment) {
    // Can lie before the current time, when a wait is met by a name already kept; the frame number
    // below is still the current one.
    m_moment      = moment;
    m_momentFrame = m_frame;
    m_started     = false;
    ++m_index;
}

void ScriptPlayer::Start(const ScriptLine& line, double now) {
    // A late line is still played, in the first frame that reaches it; the warning tells that its
    // time was not kept.
    if (line.timing == Timing::At && line.time < m_moment - kEpsilon)
        LogWarning(Where(line) + ": at " + Num(line.time) + " had passed when the previous line ended (" +
                   Num(m_moment) + " s); done at " + Num(now) + " s");
    // What a line hears starts over with each action; a wait without prefix still hears what was
    // published since the press before it.
    if (line.action != Action::Wait || line.timing != Timing::Next) m_heardDuringPress.clear();
    // Begins a tap, hold or click and leaves it in progress; Pump feeds the release at the stored
    // position and completes the line.
    auto press = [&](Vec2 p) {
        m_pressPos   = p;
        m_startFrame = m_frame;
        m_startTime  = now;
        m_started    = true;
        Input::FeedDown(p);
    };
    switch (line.action) {
    case Action::Down:
        // Completes at once with the finger still down, so moves and waits can follow before an
        // `up` line.
        Input::FeedDown(line.position.value_or(ScreenCentre()));
        Complete(now);
        break;
    case Action::Up:
        // Without X Y the finger lifts where the feed last put it, so a drag ends at its last
        // move.
        Input::FeedUp(line.position.value_or(Input::feedPosition()));
        Complete(now);
        break;
    case Action::Move:
        // Set for every parsed move, as ParseLine demands X Y there.
        Input::FeedMove(*line.position);
        Complete(now);
        break;
    case Action::Tap:
    case Action::Hold: press(line.position.value_or(ScreenCentre())); break;
    case Action::Click: {
        std::optional<Vec2> at = m_resolver ? m_resolver(line.name) : std::nullopt;
        if (at) {
            press(*at);
        } else {
            LogError(Where(line) + ": click " + Excerpt(line.name) + ": " +
                     (m_resolver ? "no interface element of that name is shown" : "there is no interface to click on") +
                     "; skipped");
            // Completed rather than left pending, so one absent element does not stall the rest of
            // the script.
            Complete(now);
        }
        break;
    }
    case Action::Wait:
        // Already published while the previous line's finger was down: done at that line's
        // moment, so the lines after it keep their times.
        if (TakeHeardDuringPress(line.name)) Complete(m_moment);
        else m_started = true;
        break;
    case Action::Pause:
        // The app loses its focus and has it back at once (sent to the background and brought back).
        Input::FeedFocus(false);
        // The loss is not undone by this call: FeedFocus keeps it flagged until Input::BeginFrame
        // takes it over.
        Input::FeedFocus(true);
        Complete(now);
        break;
    case Action::Quit:
        m_quit = true;
        Complete(now);
        break;
    }
}

void ScriptPlayer::Pump(double now, bool inFrame) {
    // Each turn starts the line, completes it or returns, so one call can pass several lines. A
    // tap pressed in frame 5 is released in frame 6 at the earliest, and an unprefixed action
    // behind it goes in frame 7.
    while (!finished()) {
        const ScriptLine& line = m_script.lines()[m_index];
        if (!m_started) {
            if (!ReadyToStart(line, now, inFrame)) return;
            Start(line, now);
            continue;
        }
        // A started wait is ended only by OnNamedEvent, and a press only by a frame.
        if (line.action == Action::Wait || !inFrame) return;
        // A pressed tap, click or hold: release in a later frame, for a hold once its time is up.
        const bool due =
            m_frame > m_startFrame && (line.action != Action::Hold || now >= m_startTime + line.seconds - kEpsilon);
        if (!due) return;
        Input::FeedUp(m_pressPos);
        // The real release time, not the planned one: a 0.5 s hold begun at 1.0 and released in
        // the frame at 1.51 counts as ended at 1.51.
        Complete(now);
    }
}

// ---- InputRecorder ------------------------------------------------------------------------------------

namespace {

// Shortest text that reads back as the same float.
std::string FloatText(float v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// The frame at `t` as an `at` time: the replay takes the first frame at or after T - epsilon, so T
// must lie within epsilon of t and above the previous frame. Six decimals do for any sane frame
// rate; more are used when frames come closer.
std::optional<std::string> TimeText(double t, double previous) {
    // Takes the fewest decimals that pass the test below, which keeps the script readable.
    for (int decimals : {6, 9, 12}) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, t);
        std::string s = buf;
        while (s.back() == '0') s.pop_back();
        // With six decimals, 1.5 prints as "1.500000" and becomes "1.5", and 100 becomes "100":
        // the point stops the loop above before it eats zeros of the whole part.
        if (s.back() == '.') s.pop_back();
        double v = 0;
        ParseNumber(std::string_view(s), v);
        // The same comparison as the player's: the frame at t must satisfy it and the frame before
        // must not, or the line would play a frame late or early.
        if (v - ScriptPlayer::kEpsilon <= t && v - ScriptPlayer::kEpsilon > previous) return s;
    }
    return std::nullopt;
}

// Callers set errno to 0 before their file calls, so an old error is not reported as the reason.
std::string ErrnoText() { return errno ? std::strerror(errno) : "write error"; }

} // namespace

InputRecorder::InputRecorder(std::vector<std::string> header) {
    for (const std::string& h : header) m_text += "# " + h + "\n";
    // Before the first capture there is no earlier frame, and minus infinity lets any first time
    // pass the test in TimeText.
    m_lastFrameTime = -HUGE_VAL;
    m_frameBefore   = -HUGE_VAL;
}

InputRecorder::~InputRecorder() {
    // Closes without reporting; call Finish first to learn whether the stream was written.
    if (m_file) std::fclose(m_file);
}

void InputRecorder::Emit(double frameTime, const char* action, Vec2 position) {
    // m_lastFrameTime is still the frame before this one, because Capture updates it only after
    // its lines are out.
    EmitLine(frameTime, m_lastFrameTime,
             std::string(action) + " " + FloatText(position.x) + " " + FloatText(position.y));
}

void InputRecorder::EndRun() {
    if (!m_captured || m_ended) return;
    m_ended = true;
    // Capture has already moved both times on, so the pair is the last frame and the one before
    // it: after frames at 1.00 and 1.02, quit is written for 1.02 and told apart from 1.00.
    EmitLine(m_lastFrameTime, m_frameBefore, "quit");
}

void InputRecorder::EmitLine(double frameTime, double previousFrameTime, const std::string& action) {
    std::optional<std::string> t = TimeText(frameTime, previousFrameTime);
    if (!t) {
        char buf[64];
        // Seventeen significant digits read back as the same double, the closest the text can
        // come.
        std::snprintf(buf, sizeof buf, "%.17g", frameTime);
        t = buf;
        if (!m_warnedTime) {
            m_warnedTime = true;
            LogWarning("input recording: frames " + Num(frameTime - previousFrameTime) +
                       " s apart cannot be told apart by time; the replay may differ");
        }
    }
    std::string line = "at " + *t + " " + action + "\n";
    m_text += line;
    // After one failed write the file is left alone, but m_text goes on growing, so Save can still
    // write the whole recording.
    if (m_file && !m_writeError) {
        errno = 0;
        // Flushed line by line, so a run that crashes leaves its input up to that point in the
        // file.
        if (std::fputs(line.c_str(), m_file) == EOF || std::fflush(m_file) != 0) {
            m_writeError = true;
            LogError("input recording: cannot write '" + m_path + "': " + ErrnoText());
        }
    }
}

// Must run after the frame's feed and before Input::BeginFrame, which clears the pressed and
// released flags read here.
void InputRecorder::Capture(double frameTime) {
    const bool held     = Input::feedHeld();
    const Vec2 position = Input::feedPosition();
    bool       needDown = Input::feedPressed();
    bool       needUp   = Input::feedReleased();

    // Rebuild the presses and releases since the last frame from where the pointer was: a quick
    // tap between two frames (down and up, or even up, down and up again) must come out the same.
    bool h       = m_held;
    bool emitted = false;
    // Each turn flips h, until both flags are used up and h matches the real state. For a finger
    // held before that went up, down and up again, it writes up, down, up. All of them carry the
    // last fed position, since the feed keeps no other.
    while ((needDown && !h) || (needUp && h) || h != held) {
        if (h) {
            Emit(frameTime, "up", position);
            needUp = false;
        } else {
            Emit(frameTime, "down", position);
            needDown = false;
        }
        h       = !h;
        emitted = true;
    }
    // A down or up line already carries the position, so a move is needed only without one.
    if (!emitted && position != m_position) Emit(frameTime, "move", position);

    m_held          = held;
    m_position      = position;
    // Takes the old last time before the next line overwrites it.
    m_frameBefore   = m_lastFrameTime;
    m_lastFrameTime = frameTime;
    m_captured      = true;
}

bool InputRecorder::Save(const std::string& path, std::string& error) const {
    errno   = 0;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write '" + path + "': " + ErrnoText();
        return false;
    }
    const bool wrote  = std::fwrite(m_text.data(), 1, m_text.size(), f) == m_text.size();
    // Closing writes out what is still buffered, so a full disk may show only here. It runs even
    // after a short write, so the file is not left open.
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) {
        error = "cannot write '" + path + "': " + ErrnoText();
        return false;
    }
    return true;
}

bool InputRecorder::StreamTo(const std::string& path, std::string& error) {
    // A second call ends the earlier stream and starts a new one.
    if (m_file) std::fclose(m_file);
    m_path       = path;
    m_writeError = false;
    errno        = 0;
    m_file       = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = "cannot write '" + path + "': " + ErrnoText();
        return false;
    }
    // Everything recorded so far goes in first, header included, so streaming may begin in the
    // middle of a run.
    if (std::fputs(m_text.c_str(), m_file) == EOF || std::fflush(m_file) != 0) {
        // The reason is read before fclose, which may change errno.
        error = "cannot write '" + path + "': " + ErrnoText();
        std::fclose(m_file);
        // Keeps EmitLine from writing to the closed file and the destructor from closing it again.
        m_file = nullptr;
        return false;
    }
    return true;
}

bool InputRecorder::Finish(std::string& error) {
    // Without a stream there is nothing to fail, so repeated calls succeed too.
    if (!m_file) return true;
    errno         = 0;
    // The close comes first in the condition, so the file is closed even when an earlier line
    // failed.
    const bool ok = std::fclose(m_file) == 0 && !m_writeError;
    m_file        = nullptr;
    if (!ok) error = "cannot write '" + m_path + "': " + (m_writeError ? "a line could not be written" : ErrnoText());
    return ok;
}

} // namespace rr
