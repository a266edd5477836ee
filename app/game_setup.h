#pragma once
// The game's set-up in the ramrun program: the build list of levels, the settings store, the
// engine's servers and the first scene; and --check-level.
#include "app/options.h"

#include <string>
#include <vector>

namespace rr {

// --check-level FILE...: reads and checks each level file (a file named build.json is checked
// as a build: its defaults and every level it lists). Errors and warnings go to stderr as
// "error: FILE: FIELD: REASON" / "warning: ..."; each file that loads gets "FILE: ok" on stdout.
// Returns the exit status: 0 when every file loads (warnings allowed), 2 otherwise.
int CheckLevelFiles(const std::vector<std::string>& files);

// Before the first frame: loads the build (the --level-file files in order, else
// content/build.json), opens the settings store in the data folder (--data-dir), installs the
// physics world, the animation system and the interface, and loads scene --scene. Level errors
// are printed on stderr; then nothing is set up and the result is false (exit status 2).
bool SetUpGame(const Options& options);

// After the last frame: unloads the scene, ends the routines and watches still running, flushes
// and closes the settings store and takes the servers out of the frame loop.
void ShutDownGame();

} // namespace rr
