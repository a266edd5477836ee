#!/usr/bin/env bash
# tools/check-layers.sh on small made-up trees: a tree that keeps the layering passes, and each kind
# of broken include is reported with the file and line that breaks it.
# Usage: check_layers_test.sh PATH/TO/check-layers.sh
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

put() { # put FILE LINE... : writes a source file of the made-up tree
    local file=$work/tree/$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}

clean_tree() {
    rm -rf "$work/tree"
    put engine/core/log.h '#pragma once' '#include <string>'
    put engine/scene/ref.h '#pragma once' '#include "engine/core/log.h"'
    put engine/render/gl.h '#pragma once' '#include <GLES3/gl3.h>'
    put engine/render/renderer.h '#pragma once' '#include "engine/scene/ref.h"'
    put engine/render/renderer.cpp '#include "engine/render/renderer.h"' '#include "gl.h"' '#include <SDL2/SDL.h>'
    put game/core/model.h '#pragma once' '#include "engine/scene/ref.h"'
    put game/race/wall.h '#pragma once' '#include "game/core/model.h"' '#include "engine/render/renderer.h"'
    put game/screens/panel.h '#pragma once' '#include "game/race/wall.h"'
    put content/level.cpp '#include "game/screens/panel.h"' '#include <nlohmann/json.hpp>'
    put app/main.cpp '#include "content/level.cpp"'
    put tests/race/wall_test.cpp '#include "app/main.cpp"'
}

# expect NAME WANT_RC PATTERN: runs the check on the current tree; PATTERN must appear in its output
expect() {
    local name=$1 want=$2 pattern=$3 out rc
    out=$("$check" "$work/tree" 2>&1)
    rc=$?
    if [[ $rc -ne $want ]] || ! grep -qE -- "$pattern" <<<"$out"; then
        echo "FAIL $name: exit $rc (wanted $want), output:"
        sed 's/^/    /' <<<"$out"
        status=1
    else
        echo "ok   $name"
    fi
}

clean_tree
expect "a tree that keeps the layering passes" 0 "follow the layering"

clean_tree
put engine/scene/ref.h '#pragma once' '#include "engine/core/log.h"' '#include "game/core/model.h"'
expect "engine includes game" 1 "^engine/scene/ref.h:3: includes game/core/model.h \(engine may not include game"

clean_tree
put game/race/wall.cpp '#include "content/level.cpp"'
expect "game includes content" 1 "^game/race/wall.cpp:1: includes content/level.cpp"

clean_tree
put content/level.cpp '#include "app/main.cpp"'
expect "content includes app" 1 "^content/level.cpp:1: includes app/main.cpp"

clean_tree
put app/main.cpp '#include "tests/race/wall_test.cpp"'
expect "a layer includes the tests" 1 "^app/main.cpp:1: includes tests/race/wall_test.cpp"

clean_tree
put engine/core/log.h '#pragma once' '#include "engine/scene/ref.h"'
expect "engine folder includes a higher one" 1 "^engine/core/log.h:2: includes engine/scene/ref.h \(engine/core may not include engine/scene"

clean_tree
put engine/scene/ref.h '#pragma once' '#include "../render/renderer.h"'
expect "a relative include is resolved first" 1 "^engine/scene/ref.h:2: includes engine/render/renderer.h"

clean_tree
put engine/gizmo/gizmo.h '#pragma once' '#include "engine/core/log.h"'
expect "an engine folder outside the order" 1 "^engine/gizmo/gizmo.h:2: engine/gizmo is not in the engine's order"

clean_tree
put game/core/model.h '#pragma once' '#include "game/race/wall.h"'
expect "game/core includes a subsystem" 1 "^game/core/model.h:2: includes game/race/wall.h \(game/core is the game's base"

clean_tree
put game/race/wall.cpp '#include "game/screens/panel.h"'
expect "two subsystems include each other" 1 "race -> screens -> race"

clean_tree
put game/finish/stage.h '#pragma once' '#include "game/screens/panel.h"'
put game/race/wall.cpp '#include "game/finish/stage.h"'
expect "a longer circle, reported with its includes" 1 "^    game/race/wall.cpp:1: includes game/finish/stage.h"

clean_tree
put game/race/wall.cpp '#include <SDL2/SDL.h>'
expect "the game includes SDL" 1 "^game/race/wall.cpp:1: includes <SDL2/SDL.h>"

clean_tree
put content/level.cpp '#include <bullet/btBulletDynamicsCommon.h>'
expect "content includes Bullet" 1 "^content/level.cpp:1: includes <bullet/btBulletDynamicsCommon.h>"

clean_tree
put game/race/wall.cpp '#include <sqlite3.h>'
expect "the game includes SQLite" 1 "includes <sqlite3.h>"

clean_tree
put engine/render/renderer.h '#pragma once' '#include "engine/scene/ref.h"' '#include "engine/render/gl.h"'
expect "GL through an engine header" 1 "^game/race/wall.h:3: includes engine/render/renderer.h, which brings in <GLES3/gl3.h> at engine/render/gl.h:2 via engine/render/gl.h"

exit $status
