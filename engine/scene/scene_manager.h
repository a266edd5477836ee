#pragma once
// SceneManager: the build list of scenes, the active one, and loads that take effect at the end
// of the frame. A load replaces the whole old scene.
#include "engine/scene/scene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rr {

struct SceneDesc {
    std::string                 name;
    std::function<void(Scene&)> build; // creates the scene's objects
};

class SceneManager {
public:
    static void             SetBuildList(std::vector<SceneDesc> scenes);
    static int              sceneCountInBuildSettings();
    static int              activeSceneIndex(); // -1 before the first load
    static Scene*           activeScene();
    static const SceneDesc* Desc(int index);

    // Asks for a load; it happens at the end of the frame. An index outside the build is refused
    // with one error line and the current scene stays.
    static void LoadScene(int buildIndex);
    static bool hasPendingLoad();
    // Carries out a pending load now (the frame loop calls it at the end of a frame).
    static bool ProcessPendingLoad();
    // Destroys the active scene (at shutdown).
    static void UnloadActive();

    // Servers that hold per-scene state hear about loads.
    using LoadHook = std::function<void(Scene*)>;
    static void OnBeforeUnload(LoadHook hook);
    static void OnAfterLoad(LoadHook hook);
    static void ClearHooks();
};

} // namespace rr
