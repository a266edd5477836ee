#include "app/game_setup.h"

#include "content/level.h"
#include "content/level_scene.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/platform/analytics.h"
#include "engine/platform/audio.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/settings_store.h"
#include "engine/routine/routine.h"
#include "engine/rx/watch.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_system.h"
#include "game/core/model.h"
#include "game/sound/sound_map.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace rr {

namespace {

// Every finding on stderr, errors and warnings alike, in the order found.
void Print(const LevelIssues& issues) {
    for (const LevelIssue& i : issues)
        std::fprintf(stderr, "%s: %s\n", i.kind == LevelIssue::Kind::Error ? "error" : "warning", i.Text().c_str());
    std::fflush(stderr);
}

size_t CountWarnings(const LevelIssues& issues) {
    size_t n = 0;
    for (const LevelIssue& i : issues) n += i.kind == LevelIssue::Kind::Warning ? 1 : 0;
    return n;
}

bool IsBuildFile(const std::string& path) { return std::filesystem::path(path).filename() == "build.json"; }

// The levels of the run: the --level-file files in order, or the shipped build.
std::optional<std::vector<LevelSpec>> LoadLevels(const Options& o, LevelIssues& issues) {
    if (o.levelFiles.empty()) return LoadBuildLevels(BuildFilePath(), issues);
    auto defaults = LoadDefaults(BuildFilePath(), issues);
    if (!defaults) return std::nullopt;
    std::vector<LevelSpec> levels;
    bool                   ok = true;
    for (const std::string& file : o.levelFiles) {
        auto lv = LoadLevelFile(file, *defaults, issues);
        if (lv) levels.push_back(std::move(*lv));
        else ok = false;
    }
    if (!ok) return std::nullopt;
    return levels;
}

// The analytics client: its queue in the data folder, the collector from --analytics-url or the
// one remembered, off with --no-analytics or the stored switch.
void StartAnalytics(const Options& o, const std::string& dataDir) {
    if (o.analyticsSetting) Analytics::SetEnabledInSettings(*o.analyticsSetting);
    AnalyticsConfig config;
    config.queuePath = (std::filesystem::path(dataDir) / "analytics.db").string();
    config.url       = o.analyticsUrl;
    config.enabled   = !o.noAnalytics && Analytics::EnabledInSettings();
    Analytics::Start(std::move(config));
}

} // namespace

int CheckLevelFiles(const std::vector<std::string>& files) {
    LevelIssues issues;
    auto        defaults = LoadDefaults(BuildFilePath(), issues);
    Print(issues);
    bool allValid = defaults.has_value();
    for (const std::string& file : files) {
        LevelIssues found;
        bool        valid = false;
        if (IsBuildFile(file)) valid = LoadBuildLevels(file, found).has_value();
        else if (defaults) valid = LoadLevelFile(file, *defaults, found).has_value();
        allValid = allValid && valid;
        Print(found);
        if (valid) {
            const size_t warnings = CountWarnings(found);
            std::printf("%s: ok%s\n", file.c_str(),
                        warnings == 0
                            ? ""
                            : (" (" + std::to_string(warnings) + (warnings == 1 ? " warning)" : " warnings)")).c_str());
            std::fflush(stdout);
        }
    }
    return allValid ? 0 : 2;
}

bool SetUpGame(const Options& o) {
    LevelIssues issues;
    auto        levels = LoadLevels(o, issues);
    Print(issues);
    if (!levels) return false;
    for (LevelSpec& lv : *levels) {
        lv.tuningPanel = o.tuning;
        lv.hand        = o.hand;
    }
    if (o.scene >= static_cast<int>(levels->size())) {
        std::fprintf(stderr, "ramrun: --scene %d: the build has %zu scene%s (0 to %zu)\n", o.scene, levels->size(),
                     levels->size() == 1 ? "" : "s", levels->size() - 1);
        return false;
    }

    // Progress is read by the first scene's model, so the store must be open before it loads.
    const std::string dataDir = ResolveDataDir(o.dataDir);
    SettingsStore::Open(dataDir);
    StartAnalytics(o, dataDir);
    // A window run opens the sound device (or says in one line why it runs silently); a headless
    // run plays to the silent sink, which still counts and traces every sound.
    Audio::SetTrace(o.traceSounds);
#ifdef __EMSCRIPTEN__
    // In a page the device opens once the first frame is up (RunInBrowser): the browser's audio
    // context takes about as long to make as everything else before that frame.
    Audio::Open(false);
#else
    Audio::Open(!o.headless);
#endif
    SoundMap::Install();

    PhysicsWorld::Install();
    AnimationSystem::Install();
    UiSystem::Install();

    SceneManager::SetBuildList(LevelBuildList(*levels));
    // A scene chosen by hand is the level it stands for in the build, whatever the save says.
    if (o.sceneGiven) Model::ChooseFirstLevel(o.scene + 1);
    SceneManager::LoadScene(o.scene);
    SceneManager::ProcessPendingLoad();
    // What the store brought back, so a log (a bug report, the web test after a reload) shows
    // where the saved game stands; a new game says nothing.
    if (const Model* model = Model::Instance(); model && model->Level.Value() > 1)
        Log("saved game: level " + std::to_string(model->Level.Value()));
    return true;
}

void ShutDownGame() {
    SceneManager::UnloadActive();
    SoundMap::Uninstall();
    Audio::Close();
    // Routines on the global dispatcher may still be waiting (a hand-over, a stun); end them
    // with the game rather than leave their frames behind.
    Routines::StopAll();
    Watches::Clear();
    Analytics::Stop(); // within half a second; what is not delivered waits in analytics.db
    SettingsStore::Close();
    UiSystem::Uninstall();
    AnimationSystem::Uninstall();
    PhysicsWorld::Uninstall();
}

} // namespace rr
