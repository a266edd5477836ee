#include "engine/platform/web_storage.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {
// The sync itself is JavaScript (FS.syncfs is asynchronous); storage.js defines it.
// clang-format off
EM_JS(void, RamrunPersistStorage, (), {
    if (Module.ramrunPersist) Module.ramrunPersist();
});
// clang-format on
} // namespace

void rr::WebStorage::Persist() { RamrunPersistStorage(); }
#else
void rr::WebStorage::Persist() {}
#endif
