#include "app/app.h"

#include "app/options.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/headless.h"
#include "engine/scene/scene_manager.h"

#include <cstdio>

namespace rr {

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

    SceneManager::SetBuildList({SceneDesc{"Empty", nullptr}});
    SceneManager::LoadScene(0);
    SceneManager::ProcessPendingLoad();

    HeadlessDriver driver(opts->fps);
    driver.RunUntil(opts->seconds);
    SceneManager::UnloadActive();
    return 0;
}

} // namespace rr
