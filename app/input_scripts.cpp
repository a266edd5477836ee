/*
 * Connects an input script and a recording to the frames of a run. Open prepares both from the
 * options, and the function from Hook then runs once before each frame, feeding the player first
 * and the recorder after it. Hub messages reach the player between those calls through a
 * subscription, so a script can wait for them by name. Both paths finish in CheckEnd, which asks
 * the frame loop to quit. Close comes after the last frame and turns an unfinished script or a
 * failed recording into the exit status.
 */
#include "app/input_scripts.h"

#include "engine/core/excerpt.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/frame_loop.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"

#include <charconv>
#include <cstdio>

namespace rr {
namespace {

// The header keys: one "# ramrun-KEY: VALUE" line each (level-file once per file).
constexpr std::string_view kFps       = "ramrun-fps: ";
// The blank after the colon is part of each key: the reader cuts off exactly the key's length, and
// Whole refuses a value that still starts with a blank.
constexpr std::string_view kSeed      = "ramrun-seed: ";
constexpr std::string_view kScene     = "ramrun-scene: ";
constexpr std::string_view kLevelFile = "ramrun-level-file: ";

bool Starts(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Only for the warning text. An empty list is named as the shipped build because that is what a
// run without --level-file loads.
std::string Join(const std::vector<std::string>& v) {
    if (v.empty()) return "none (the shipped build)";
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : ", ") + Excerpt(s, 200);
    return out;
}

// The number must fill the whole string: "60" gives 60, while "60x" or an empty value gives
// nullopt. CheckRecordedHeader then treats that setting as not recorded and does not compare it.
template <class T> std::optional<T> Whole(const std::string& s) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

// Writes the settings twice: in the Replay line for a person to paste, and as keyed lines that
// CheckRecordedHeader reads back. Scene 0 is left out of the command but still gets its keyed
// line.
std::vector<std::string> RecordingHeader(const Options& o, uint64_t seed) {
    const std::string fps    = std::to_string(o.fps);
    std::string       replay = "Replay: ramrun --headless --fps " + fps + " --seed " + std::to_string(seed);
    if (o.scene != 0) replay += " --scene " + std::to_string(o.scene);
    for (const std::string& f : o.levelFiles) replay += " --level-file " + f;
    replay += " --input " + o.recordFile;
    std::vector<std::string> h{"Pointer input recorded by ramrun at " + fps + " frames per second.",
                               replay,
                               "Start from the same settings store (a fresh --data-dir for a new game).",
                               std::string(kFps) + fps,
                               std::string(kSeed) + std::to_string(seed),
                               std::string(kScene) + std::to_string(o.scene)};
    // One line per file, in build order, because the replay compares the lists element by element
    // and a different order counts as a difference.
    for (const std::string& f : o.levelFiles) h.push_back(std::string(kLevelFile) + f);
    return h;
}

InputScripts::~InputScripts() { m_hub.Dispose(); }

// Must run before the game draws its first random number, since it may reseed the generator.
// Differences only warn; the replay goes on.
void InputScripts::CheckRecordedHeader(const Options& o, const InputScript& script) {
    std::optional<int>       fps, scene;
    std::optional<uint64_t>  seed;
    std::vector<std::string> levels;
    // Set by any known key, even one whose number does not parse.
    bool                     recorded = false;
    for (const std::string& h : script.header()) {
        if (Starts(h, kFps)) fps = Whole<int>(h.substr(kFps.size())), recorded = true;
        else if (Starts(h, kSeed)) seed = Whole<uint64_t>(h.substr(kSeed.size())), recorded = true;
        else if (Starts(h, kScene)) scene = Whole<int>(h.substr(kScene.size())), recorded = true;
        else if (Starts(h, kLevelFile)) levels.push_back(h.substr(kLevelFile.size())), recorded = true;
    }
    // Going on without any key would compare an empty level list and warn about every run that
    // names --level-file.
    if (!recorded) return; // a hand-written script
    const std::string file    = Excerpt(script.fileName(), 200);
    auto              differs = [&](const std::string& what, const std::string& then, const std::string& now) {
        LogWarning(file + " was recorded with " + what + " " + then + ", this run has " + now +
                                ": the replay may not be the same run");
    };
    // RunApp has already applied a --seed from the command line, so the recorded one must not
    // replace it here.
    if (seed && !o.seed) Random::Seed(*seed); // the recorded seed unless the replay asks for another
    else if (seed && *o.seed != *seed) differs("--seed", std::to_string(*seed), std::to_string(*o.seed));
    if (fps && *fps != o.fps) differs("--fps", std::to_string(*fps), std::to_string(o.fps));
    if (scene && *scene != o.scene) differs("--scene", std::to_string(*scene), std::to_string(o.scene));
    if (levels != o.levelFiles) differs("the level files", Join(levels), Join(o.levelFiles));
}

// The replay comes first: it may set the seed that the new recording's header then asks for.
bool InputScripts::Open(const Options& o) {
    if (!o.inputFile.empty()) {
        InputScript::NameList names;
        for (int i = 0; i < MessageService::kCount; ++i) names.emplace_back(MessageService::Name(i));
        InputScriptResult loaded = InputScript::LoadFile(o.inputFile, names);
        if (!loaded) {
            std::fprintf(stderr, "ramrun: %s\n", loaded.error.c_str());
            return false;
        }
        // Has to come before the next line, which moves the script away.
        CheckRecordedHeader(o, *loaded.script);
        m_player.emplace(std::move(*loaded.script));
        // The name is looked up at the time of the click, so the element need not exist yet when
        // the script loads.
        m_player->SetClickResolver([](std::string_view name) { return UiSystem::ElementCenter(name); });
        // Every hub publication, by name, so that `wait NAME` sees it.
        m_hub = Messages().Subscribe([this](const MessageController& m) {
            // A message can complete the script's last `wait` in the middle of a frame, so the end
            // is checked here as well as in the hook.
            m_player->OnNamedEvent(MessageService::Name(m.ID()));
            CheckEnd();
        });
    }
    if (!o.recordFile.empty()) {
        m_recorder.emplace(RecordingHeader(o, Random::SeedUsed()));
        std::string error;
        if (!m_recorder->StreamTo(o.recordFile, error)) {
            std::fprintf(stderr, "ramrun: --record: %s\n", error.c_str());
            return false;
        }
    }
    // Without --seconds a headless run with a script ends with its last line (in a window the
    // player may go on).
    m_endWithScript = o.headless && o.seconds < 0;
    return true;
}

void InputScripts::Attach(HeadlessDriver& driver) {
    if (auto hook = Hook()) driver.SetBeforeFrame(std::move(hook));
}

// The function holds `this`, so this object must outlive the loop that calls it.
std::function<void(double)> InputScripts::Hook() {
    if (!m_player && !m_recorder) return {};
    return [this](double frameTime) {
        if (m_player) m_player->BeforeFrame(frameTime);
        if (m_recorder) m_recorder->Capture(frameTime);
        CheckEnd();
    };
}

int InputScripts::Close(bool atLimit, double limit) {
    // Cut off first, so that messages published while the game shuts down no longer move the
    // script on.
    m_hub.Dispose();
    int status = 0;
    if (m_player && !m_player->finished()) {
        if (atLimit) {
            std::fprintf(stderr,
                         "ramrun: %s: still waiting at the game-time limit of %s s; the run ended there "
                         "(--max-seconds S allows longer)\n",
                         m_player->where().c_str(), ShortNumber(limit).c_str());
            status = 1;
        } else {
            // An end by --seconds or by the player is no failure, so the status stays 0.
            LogWarning("input script not finished when the run ended: next was " + m_player->where());
        }
    }
    // Done even when the script was cut short, so the recording is still completed.
    if (m_recorder) {
        m_recorder->EndRun();
        std::string error;
        if (!m_recorder->Finish(error)) {
            std::fprintf(stderr, "ramrun: --record: %s\n", error.c_str());
            status = 1;
        }
    }
    return status;
}

// The condition stays true once met, so the quit may be requested more than once. In a window a
// finished script alone does not end the run, but `quit` does.
void InputScripts::CheckEnd() {
    // The frame in which `quit` (or the last line) is done still runs; it is the last one.
    if (m_player && (m_player->quitRequested() || (m_endWithScript && m_player->finished()))) FrameLoop::RequestQuit();
}

} // namespace rr
