#!/bin/bash
# Makes the screenshots of docs/screens.md: the start screen, the race with its HUD, the finish
# stage, the win screen, its leaderboard and the lose screen, at every screen shape the game is laid
# out for, each under its own Xvfb screen of that size, scaled down to 360 pixels wide.
#   tools/screens.sh [BUILD [OUT [SHOT...]]]   (defaults: build, docs/screens, every shot)
# e.g. tools/screens.sh build docs/screens ranking lose   takes those two at every shape again;
# SHAPES="9x16 landscape" tools/screens.sh ...            at those shapes only.
# Needs xvfb-run (Debian's xvfb). Runs a few shots at once; about two minutes in all.
set -eu
build=${1:-build}
out=${2:-docs/screens}
shift $(($# < 2 ? $# : 2))
only=" $* "
game=$build/app/ramrun
[ -x "$game" ] || { echo "tools/screens.sh: $game not built (make build)" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Level 1 as a player plays it: three GREATs, the hose held on the fires until the clock ends the
# stage, then RANKING on the win screen.
cat > "$work/win.txt" <<'SCRIPT'
click b_Start
wait showTap
tap
after 0.3 hold 1.5
wait damage
after 4 hold 2.4
wait damage
after 4 hold 1.5
wait damage
wait viewToFire
after 1.5 down
after 3 up
wait stopGame
after 3 click b_ButtonNext
after 8 quit
SCRIPT
# The race left to the rival: the lose screen.
cat > "$work/lose.txt" <<'SCRIPT'
click b_Start
wait showTap
tap
wait stopGame
after 8 quit
SCRIPT

# name  size  safe-area (T,B,L,R)
shapes="9x16 1080x1920 0,0,0,0
9x19.5 1080x2340 0,0,0,0
9x21 1080x2520 0,0,0,0
3x4 1536x2048 0,0,0,0
landscape 1920x1080 0,0,0,0
notch-9x19.5 1080x2340 141,102,0,0"
# shot  script  game time
shots="start win 0.5
race win 10
finish win 25.5
win win 36.3
ranking win 42
lose lose 31"

echo "$shapes" | while read -r shape size safe; do
    [ -z "${SHAPES:-}" ] || [[ " $SHAPES " == *" $shape "* ]] || continue
    echo "$shots" | while read -r shot script at; do
        [ "$only" = "  " ] || [[ $only == *" $shot "* ]] || continue
        echo "$shape $size $safe $shot $script $at"
    done
done > "$work/jobs"

# One shot: its own Xvfb screen and data folder, so shots can run side by side.
shoot() {
    set -- $1
    shape=$1 size=$2 safe=$3 shot=$4 script=$5 at=$6
    local input=(--input "$work/$script.txt")
    [ "$shot" = start ] && input=()
    xvfb-run -a -s "-screen 0 ${size}x24" "$game" --window "$size" --safe-area "$safe" \
        --data-dir "$work/data-$shape-$shot" "${input[@]}" --screenshot "$out/$shot-$shape.png" --at "$at" \
        --screenshot-width 360 > "$work/log-$shape-$shot" 2>&1 || {
        echo "tools/screens.sh: $shot at $shape failed:" >&2
        cat "$work/log-$shape-$shot" >&2
        return 1
    }
    echo "$out/$shot-$shape.png"
}

while read -r job; do
    shoot "$job" &
    # At most four at once: each renders a full-size frame in software.
    while [ "$(jobs -r | wc -l)" -ge 4 ]; do sleep 0.5; done
done < "$work/jobs"
wait
