#pragma once
// Where the game keeps what it saves on this machine.
#include <string>

namespace rr {

// The data folder: `overrideDir` (the --data-dir option) when not empty, else $XDG_DATA_HOME/ramrun
// when that variable holds an absolute path, else ~/.local/share/ramrun ($HOME, or the password
// database when HOME is unset). Creates the folder and its parents if needed. When it cannot be
// created the path is still returned and the reason is logged once; the settings store then
// falls back to memory.
std::string ResolveDataDir(const std::string& overrideDir);

} // namespace rr
