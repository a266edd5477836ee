#pragma once
// The input scripts of a run: --input replays a script, --record writes the input of the run.
//
// A recording says in its header how the run was made (frame rate, seed, scene, level files); a
// replay of it takes the recorded seed when --seed is not given and warns about anything else
// that differs, since the replay would then not be the same run.
#include "app/options.h"
#include "engine/input/input_script.h"
#include "engine/platform/headless.h"
#include "engine/rx/subscription.h"

#include <functional>
#include <optional>
#include <string>

namespace rr {

class InputScripts {
public:
    InputScripts()                               = default;
    InputScripts(const InputScripts&)            = delete;
    InputScripts& operator=(const InputScripts&) = delete;
    // The hub outlives us: never leave it a handler into a dead object, whatever way the run ends.
    ~InputScripts();

    // Loads --input and opens --record before anything runs (and before the random generator is
    // first used: a replay may seed it). On failure the message is on stderr and the caller
    // exits with 2.
    bool Open(const Options& o);

    void Attach(HeadlessDriver& driver);
    // The per-frame hook (empty without a script or a recording); the window's loop calls it too.
    std::function<void(double)> Hook();

    // After the run. `atLimit`: a headless run stopped at its game-time limit, not by its own end.
    // Says where a script was cut short, writes the end of the recording and closes it. Returns the
    // exit status: 1 when a script was still waiting at the limit or the recording failed, else 0.
    int Close(bool atLimit, double limit);

    bool scripted() const { return m_player.has_value(); }

private:
    void CheckEnd();
    void CheckRecordedHeader(const Options& o, const InputScript& script);

    std::optional<ScriptPlayer>  m_player;
    std::optional<InputRecorder> m_recorder;
    Subscription                 m_hub;
    bool                         m_endWithScript = false;
};

// The header lines of a recording made with these options (without the leading "# ").
std::vector<std::string> RecordingHeader(const Options& o, uint64_t seed);

} // namespace rr
