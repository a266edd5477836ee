// Fuzz target: the input-script parser (engine/input). Any text must give a script or one error
// line, never a crash; a parsed script can be told where it stands.
#include "engine/input/input_script.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const rr::InputScript::NameList names = {"startGame", "stopGame", "showTap", "run", "damage"};
    const std::string_view                 text(reinterpret_cast<const char*>(data), size);
    rr::InputScriptResult                  r = rr::InputScript::Parse(text, "fuzz.txt", names);
    if (r) {
        rr::ScriptPlayer player(std::move(*r.script));
        (void)player.where();
    } else if (r.error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
