#include "app/app.h"

#include "app/game_setup.h"
#include "app/options.h"
#include "app/run_window.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input_script.h"
#include "engine/platform/headless.h"
#include "engine/platform/window.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/sprite_art.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"

#include <cstdio>
#include <optional>

namespace rr {

// ---- Input scripts: --input replays a script, --record writes the pointer input of the run ------------
namespace {
class InputScripts {
public:
    InputScripts() = default;
    InputScripts(const InputScripts&) = delete;
    InputScripts& operator=(const InputScripts&) = delete;
    // The hub outlives us: never leave it a handler into a dead object, whatever way the run ends.
    ~InputScripts() { m_hub.Dispose(); }

    // Loads --input and opens --record before anything runs. On failure the message is on
    // stderr and the caller exits with 2.
    bool Open(const Options& o) {
        if (!o.inputFile.empty()) {
            InputScript::NameList names;
            for (int i = 0; i < MessageService::kCount; ++i) names.emplace_back(MessageService::Name(i));
            InputScriptResult loaded = InputScript::LoadFile(o.inputFile, names);
            if (!loaded) {
                std::fprintf(stderr, "ramrun: %s\n", loaded.error.c_str());
                return false;
            }
            m_player.emplace(std::move(*loaded.script));
            m_player->SetClickResolver([](std::string_view name) { return UiSystem::ElementCenter(name); });
            // Every hub publication, by name, so that `wait NAME` sees it.
            m_hub = Messages().Subscribe([this](const MessageController& m) {
                m_player->OnNamedEvent(MessageService::Name(m.ID()));
                CheckEnd();
            });
        }
        if (!o.recordFile.empty()) {
            const std::string fps = std::to_string(o.fps);
            m_recorder.emplace(std::vector<std::string>{
                "Pointer input recorded by ramrun at " + fps + " frames per second.",
                "Replay: ramrun --headless --fps " + fps + " --input " + o.recordFile});
            std::string error;
            if (!m_recorder->StreamTo(o.recordFile, error)) {
                std::fprintf(stderr, "ramrun: --record: %s\n", error.c_str());
                return false;
            }
        }
        // Without --seconds a headless run with a script ends with its last line (in a window
        // the player may go on).
        m_endWithScript = o.headless && o.seconds < 0;
        return true;
    }

    void Attach(HeadlessDriver& driver) {
        if (auto hook = Hook()) driver.SetBeforeFrame(std::move(hook));
    }
    // The per-frame hook (empty without a script or a recording); the window's loop calls it too.
    std::function<void(double)> Hook() {
        if (!m_player && !m_recorder) return {};
        return [this](double frameTime) {
            if (m_player) m_player->BeforeFrame(frameTime);
            if (m_recorder) m_recorder->Capture(frameTime);
            CheckEnd();
        };
    }

    // After the run: says where a script was cut short and closes the recording.
    // False when the recording could not be written.
    bool Close() {
        m_hub.Dispose();
        if (m_player && !m_player->finished())
            LogWarning("input script not finished when the run ended: next was " + m_player->where());
        std::string error;
        if (m_recorder && !m_recorder->Finish(error)) {
            std::fprintf(stderr, "ramrun: --record: %s\n", error.c_str());
            return false;
        }
        return true;
    }

private:
    void CheckEnd() {
        // The frame in which `quit` (or the last line) is done still runs; it is the last one.
        if (m_player && (m_player->quitRequested() || (m_endWithScript && m_player->finished())))
            FrameLoop::RequestQuit();
    }

    std::optional<ScriptPlayer>  m_player;
    std::optional<InputRecorder> m_recorder;
    Subscription                 m_hub;
    bool                         m_endWithScript = false;
};
} // namespace
// ---- end of input scripts ---------------------------------------------------------------------------

int RunApp(int argc, char** argv) {
    std::string error;
    auto        opts = ParseOptions(argc, argv, error);
    if (!opts) {
        std::fprintf(stderr, "ramrun: %s\n", error.c_str());
        return 2;
    }
    if (opts->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (opts->seed) Random::Seed(*opts->seed);
    SetLogTimePrefix(opts->logTime);
    if (!opts->checkLevels.empty()) return CheckLevelFiles(opts->checkLevels);

    if (!opts->headless && !Window::DisplayAvailable(error)) {
        std::fprintf(stderr, "ramrun: %s\n", error.c_str());
        return 2;
    }
    InputScripts scripts;
    if (!scripts.Open(*opts)) return 2;

    // ImGui works headless too (OnGUI may call it); sprite sizes match the window's art.
    ImGuiLayer::Install();
    RegisterSpriteArtSizes();
    // The levels, the settings store, the servers and the first scene.
    if (!SetUpGame(*opts)) {
        ImGuiLayer::Uninstall();
        return 2;
    }

    int status = 0;
    if (!opts->headless) {
        status = RunWindow(*opts, scripts.Hook());
    } else {
        HeadlessDriver driver(opts->fps);
        scripts.Attach(driver);
        driver.RunUntil(opts->seconds);
    }
    const bool recorded = scripts.Close();
    ShutDownGame();
    ImGuiLayer::Uninstall();
    if (status != 0) return status;
    return recorded ? 0 : 1;
}

} // namespace rr
