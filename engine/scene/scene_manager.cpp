/*
 * Keeps one active scene and replaces it in two stages. LoadScene only records a checked build
 * index; ProcessPendingLoad later tears the old scene down, then creates and builds the new one.
 * The state sits in one function-local static, created on first use.
 */
#include "engine/scene/scene_manager.h"

#include "engine/core/log.h"

namespace rr {
namespace {
struct State {
    std::vector<SceneDesc>              build;
    std::unique_ptr<Scene>              active;
    int                                 activeIndex = -1;
    int                                 pending     = -1;
    std::vector<SceneManager::LoadHook> beforeUnload, afterLoad;
};
State& St() {
    static State s;
    return s;
}
} // namespace

void   SceneManager::SetBuildList(std::vector<SceneDesc> scenes) { St().build = std::move(scenes); }
int    SceneManager::sceneCountInBuildSettings() { return static_cast<int>(St().build.size()); }
int    SceneManager::activeSceneIndex() { return St().activeIndex; }
Scene* SceneManager::activeScene() { return St().active.get(); }
bool   SceneManager::hasPendingLoad() { return St().pending >= 0; }

// The pointer leads into the build list, so it is good only until SetBuildList replaces that list.
const SceneDesc* SceneManager::Desc(int index) {
    if (index < 0 || index >= sceneCountInBuildSettings()) return nullptr;
    return &St().build[static_cast<size_t>(index)];
}

void SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        LogError("scene load refused: build index " + std::to_string(buildIndex) + " is outside the build (" +
                 std::to_string(sceneCountInBuildSettings()) + " scenes); the current scene stays");
        return;
    }
    // The last request wins: LoadScene(1) then LoadScene(2) in one frame loads only scene 2.
    St().pending = buildIndex;
}

void SceneManager::UnloadActive() {
    State& s = St();
    if (!s.active) return;
    // Hooks run first, while the scene and its components still exist.
    for (auto& h : s.beforeUnload) h(s.active.get());
    s.active.reset();
    Scene::SetActive(nullptr);
    s.activeIndex = -1;
}

bool SceneManager::ProcessPendingLoad() {
    State& s = St();
    if (s.pending < 0) return false;
    const int index = s.pending;
    // Cleared before any hook, OnDestroy or Awake runs, so a LoadScene made by one of them stays
    // pending for the next call.
    s.pending       = -1;
    UnloadActive();
    const SceneDesc& desc = s.build[static_cast<size_t>(index)];
    s.active              = std::make_unique<Scene>(desc.name, index);
    s.activeIndex         = index;
    // Set before the hooks and the builder, because Instantiate works on Scene::Active().
    Scene::SetActive(s.active.get());
    for (auto& h : s.afterLoad) h(s.active.get());
    s.active->BeginBuild();
    if (desc.build) desc.build(*s.active);
    s.active->EndBuild();
    return true;
}

void SceneManager::OnBeforeUnload(LoadHook hook) { St().beforeUnload.push_back(std::move(hook)); }
void SceneManager::OnAfterLoad(LoadHook hook) { St().afterLoad.push_back(std::move(hook)); }
void SceneManager::ClearHooks() {
    St().beforeUnload.clear();
    St().afterLoad.clear();
}

} // namespace rr
