#include "app/app.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

int main(int argc, char** argv) {
    const int status = rr::RunApp(argc, argv);
#ifdef __EMSCRIPTEN__
    // A page hears of the end (window.ramrun.exitStatus, its message) only through an exit: a
    // return from main keeps the runtime as it is. The game's own run never returns here.
    emscripten_force_exit(status);
#endif
    return status;
}
