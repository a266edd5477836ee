#!/usr/bin/env bash
# Formats the tree's own sources with clang-format and .clang-format (never third_party/).
#   tools/format.sh           rewrites every file that is not formatted
#   tools/format.sh --check   changes nothing; lists the files that are not formatted, exits 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
command -v clang-format >/dev/null || {
    echo "clang-format is missing: run tools/install-deps.sh" >&2
    exit 2
}
# Every C++ source of ours: the whole tree but third_party/, the build folders and git's own.
files() {
    find . \( -path ./third_party -o -path './build*' -o -path ./.git -o -path ./out \) -prune -o \
        -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort
}

if [[ $mode == --check ]]; then
    # One clang-format per file, in parallel; a file is listed when its formatted text differs.
    unformatted=$(files | xargs -r -P "$(nproc)" -I{} sh -c 'clang-format --style=file "$1" | cmp -s - "$1" || echo "$1"' _ {} | sort)
    if [[ -n $unformatted ]]; then
        echo "Not formatted (make format rewrites them; clang-format --style=file FILE | diff FILE - shows how):"
        sed 's/^/  /' <<<"$unformatted"
        echo "check-format: $(wc -l <<<"$unformatted") file(s) not formatted"
        exit 1
    fi
    echo "check-format: every source is formatted"
elif [[ -z $mode ]]; then
    files | xargs -r -P "$(nproc)" -n 8 clang-format --style=file -i
else
    echo "usage: tools/format.sh [--check]" >&2
    exit 2
fi
