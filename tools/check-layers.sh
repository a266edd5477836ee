#!/usr/bin/env bash
# Fails when an #include runs against the layering (docs/architecture.md, "Layers"):
#   - between the layers: engine < game < content < app; tests/, bench/, fuzz/, stress/ and tools/
#     may include any layer, no layer includes them;
#   - inside the engine: a folder includes only its own and lower folders, in ENGINE_ORDER below;
#   - inside the game: game/core includes no other subsystem, and no subsystems include each other
#     in a circle (race -> screens -> race), however long;
#   - the game side (game/, content/) never reaches SDL, Bullet, SQLite or GL headers, neither
#     directly nor through an engine header that includes them.
# Usage: tools/check-layers.sh [ROOT]   (ROOT defaults to the source tree this script lives in)
# Prints one line per broken include (file:line: what and why) and exits 1 if there is any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Lowest first: a folder may include the folders before it, never those after it.
ENGINE_ORDER=(core input routine rx scene camera physics anim ui render platform)
LAYER_ORDER=(engine game content app)
# Programs and checks standing on the layers: they may include any layer, no layer includes them.
PROGRAM_FOLDERS=(tests bench fuzz stress tools)
# Headers of the platform libraries the game side must not see (paths as written in #include <...>).
FORBIDDEN_SYSTEM='^(SDL2?/|SDL[_.]|bullet/|Bullet|btBullet|LinearMath/|BulletCollision/|BulletDynamics/|sqlite3|GLES|GL/|EGL/|KHR/)'

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

declare -A engine_rank layer_rank program_folder
for f in "${PROGRAM_FOLDERS[@]}"; do program_folder[$f]=1; done
for i in "${!ENGINE_ORDER[@]}"; do engine_rank[${ENGINE_ORDER[i]}]=$i; done
for i in "${!LAYER_ORDER[@]}"; do layer_rank[${LAYER_ORDER[i]}]=$i; done
second() { # second PATH -> its second component (engine/scene/ref.h -> scene)
    local rest=${1#*/}
    part=${rest%%/*}
}

sources() { find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) 2>/dev/null | sort; }

# Every quoted include of our own sources as "file<TAB>line<TAB>target", the target made
# root-relative (an include relative to the file's folder is resolved first).
includes() {
    local file line target dir
    while IFS=: read -r file line target; do
        target=${target#*\"}
        target=${target%%\"*}
        if [[ ! -e $target ]]; then
            dir=$(dirname "$file")
            [[ -e $dir/$target ]] && target=$(realpath -m --relative-to=. "$dir/$target")
        fi
        printf '%s\t%s\t%s\n' "$file" "$line" "$target"
    done < <(sources engine game content app | xargs -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
}

all_includes=$(includes)

# 1. Between the layers, and inside the engine.
declare -A unordered # engine folders missing from ENGINE_ORDER, reported once each
while IFS=$'\t' read -r file line target; do
    [[ -z $file ]] && continue
    from=${file%%/*}
    to=${target%%/*}
    if [[ -n ${program_folder[$to]:-} ]]; then
        fail "$file:$line: includes $target (no layer includes ${PROGRAM_FOLDERS[*]// //, }: they stand on the layers)"
        continue
    fi
    from_rank=${layer_rank[$from]}
    to_rank=${layer_rank[$to]:--1}
    ((to_rank < 0)) && continue
    if ((to_rank > from_rank)); then
        fail "$file:$line: includes $target ($from may not include $to: layers ${LAYER_ORDER[*]// / < }, lowest first)"
        continue
    fi
    if [[ $from == engine && $to == engine ]]; then
        [[ $file == */*/* && $target == */*/* ]] || continue
        second "$file"
        from_part=$part
        second "$target"
        to_part=$part
        [[ $from_part == "$to_part" ]] && continue
        fr=${engine_rank[$from_part]:--1}
        tr=${engine_rank[$to_part]:--1}
        if ((fr < 0 || tr < 0)); then
            ((fr < 0)) && unknown=$from_part || unknown=$to_part
            [[ -n ${unordered[$unknown]:-} ]] && continue
            unordered[$unknown]=1
            fail "$file:$line: engine/$unknown is not in the engine's order (add it to ENGINE_ORDER in tools/check-layers.sh and to docs/architecture.md)"
        elif ((tr > fr)); then
            order="${ENGINE_ORDER[*]}"
            fail "$file:$line: includes $target (engine/$from_part may not include engine/$to_part: engine order ${order// / < })"
        fi
    fi
done <<<"$all_includes"

# 2. Inside the game: the subsystems' include graph, game/core at the bottom and no circles.
declare -A edge_site # "from to" -> first file:line
while IFS=$'\t' read -r file line target; do
    [[ $file == game/*/* && $target == game/*/* ]] || continue
    second "$file"
    from_part=$part
    second "$target"
    to_part=$part
    [[ $from_part == "$to_part" ]] && continue
    if [[ $from_part == core ]]; then
        fail "$file:$line: includes $target (game/core is the game's base: it includes no other subsystem)"
        continue
    fi
    key="$from_part $to_part"
    [[ -n ${edge_site[$key]:-} ]] || edge_site[$key]="$file:$line: includes $target"
done <<<"$all_includes"

# Reports every circle once, by its smallest subsystem name, as a chain of the includes that make it.
declare -A reported
walk() { # walk START PATH... : depth-first from the last subsystem of PATH back to START
    local start=$1
    shift
    local path=("$@") last=${!#} key next
    for key in "${!edge_site[@]}"; do
        [[ ${key% *} == "$last" ]] || continue
        next=${key#* }
        if [[ $next == "$start" ]]; then
            local circle=("${path[@]}" "$start") smallest=$start sorted
            for s in "${path[@]}"; do [[ $s < $smallest ]] && smallest=$s; done
            [[ $smallest == "$start" ]] || continue
            sorted=$(printf '%s\n' "${path[@]}" | sort | tr '\n' ' ')
            [[ -n ${reported[$sorted]:-} ]] && continue
            reported[$sorted]=1
            local chain=${circle[*]}
            fail "game/${start}: subsystems include each other in a circle (${chain// / -> }):"
            local i
            for ((i = 0; i + 1 < ${#circle[@]}; i++)); do
                echo "    ${edge_site["${circle[i]} ${circle[i + 1]}"]}"
            done
            continue
        fi
        local seen=0 s
        for s in "${path[@]}"; do [[ $s == "$next" ]] && seen=1; done
        ((seen)) || walk "$start" "${path[@]}" "$next"
    done
}
for part in $(printf '%s\n' "${!edge_site[@]}" | cut -d' ' -f1 | sort -u); do
    walk "$part" "$part"
done

# 3. No platform library headers on the game side, directly or through an engine header.
declare -A taints # engine header -> why it brings a forbidden header in
while IFS=: read -r file line text; do
    header=${text#*<}
    header=${header%%>*}
    if [[ $header =~ $FORBIDDEN_SYSTEM ]]; then
        case $file in
        engine/*.h) [[ -n ${taints[$file]:-} ]] || taints[$file]="<$header> at $file:$line" ;;
        game/* | content/*) fail "$file:$line: includes <$header> (the game side sees only engine interfaces: no SDL, Bullet, SQLite or GL)" ;;
        esac
    fi
done < <(sources engine game content | xargs -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' || true)
# An engine header that includes a tainted engine header is tainted too, until nothing changes.
changed=1
while ((changed)); do
    changed=0
    while IFS=$'\t' read -r file line target; do
        [[ $file == engine/*.h && -n ${taints[$target]:-} && -z ${taints[$file]:-} ]] || continue
        taints[$file]="${taints[$target]} via $target"
        changed=1
    done <<<"$all_includes"
done
while IFS=$'\t' read -r file line target; do
    [[ $file == game/* || $file == content/* ]] || continue
    [[ -n ${taints[$target]:-} ]] || continue
    fail "$file:$line: includes $target, which brings in ${taints[$target]} (the game side sees only engine interfaces: no SDL, Bullet, SQLite or GL)"
done <<<"$all_includes"

if ((failures)); then
    echo "check-layers: $failures include(s) against the layering (docs/architecture.md)"
    exit 1
fi
echo "check-layers: the includes follow the layering"
