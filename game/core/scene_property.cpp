#include "game/core/scene_property.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/scene_manager.h"

namespace rr {

void SceneProperty::Next() {
    const int count = SceneManager::sceneCountInBuildSettings();
    const int next  = SceneManager::activeSceneIndex() + 1;
    // Drawn on every call, used only after the last scene: keeps the random sequence the same
    // whichever branch is taken.
    const int r = Random::Range(2, count - 1);
    SceneManager::LoadScene(next <= count - 1 ? next : r);
}

void SceneProperty::Retry() {
    Log("<color=yellow>Retry</color>");
    SceneManager::LoadScene(SceneManager::activeSceneIndex());
}

void SceneProperty::Load() {
    const int count = SceneManager::sceneCountInBuildSettings();
    SceneManager::LoadScene(Random::Range(2, count - 1));
}

} // namespace rr
