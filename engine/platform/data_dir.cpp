#include "engine/platform/data_dir.h"

#include "engine/core/log.h"
#include "engine/platform/web_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rr {
#ifndef __EMSCRIPTEN__
namespace {

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

} // namespace
#endif

std::string ResolveDataDir(const std::string& overrideDir) {
    std::filesystem::path dir;
    if (!overrideDir.empty()) {
        dir = overrideDir;
    } else {
#ifdef __EMSCRIPTEN__
        // The browser's storage, mounted and read back by the page before the program starts.
        dir = WebStorage::kDataDir;
#else
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
            dir = std::filesystem::path(xdg) / "ramrun"; // a relative XDG_DATA_HOME is invalid and ignored
        else dir = std::filesystem::path(HomeDir()) / ".local" / "share" / "ramrun";
#endif
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) LogError("Cannot create the data folder " + dir.string() + ": " + ec.message());
    return dir.string();
}

} // namespace rr
