#pragma once
// The ramrun program: parses the command line and runs the game in a window or headless.
namespace rr {
int RunApp(int argc, char** argv);
}
