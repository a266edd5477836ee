#!/usr/bin/env bash
# make fuzz: builds the fuzz targets with Clang's libFuzzer (in build-fuzz/, with AddressSanitizer)
# and runs each for SECONDS (default 60), starting from the saved
# corpus in fuzz/corpus. New inputs go to build-fuzz/corpus/, crashes to build-fuzz/crashes/; copy
# a crash into fuzz/corpus/ once it is fixed, so CI replays it (ctest fuzz_corpus_*).
# Without Clang the targets run once over the saved corpus instead, with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
targets=(level input_script)

if ! command -v clang++ >/dev/null || [[ -z "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null | grep -v '^libclang')" ]]; then
    echo "make fuzz: Clang's libFuzzer is not installed: running the saved corpus once instead"
    cmake --build build -j "$jobs" --target fuzz_level fuzz_input_script
    for t in "${targets[@]}"; do build/fuzz/fuzz_$t "fuzz/corpus/$t"; done
    exit 0
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAMRUN_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_level fuzz_input_script
mkdir -p build-fuzz/crashes
status=0
for t in "${targets[@]}"; do
    work=build-fuzz/corpus/$t
    mkdir -p "$work"
    echo "== fuzz_$t for $seconds s (corpus: fuzz/corpus/$t + $work)"
    # -rss_limit_mb / -malloc_limit_mb: an input may not make the parser take more than 2 GiB.
    if ! build-fuzz/fuzz/fuzz_$t "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -max_len=65536 \
            -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -print_final_stats=1 \
            -artifact_prefix="build-fuzz/crashes/$t-" 2>build-fuzz/fuzz_$t.log; then
        status=1
        echo "fuzz_$t: FOUND A PROBLEM (build-fuzz/fuzz_$t.log, inputs in build-fuzz/crashes/)"
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ +DONE" build-fuzz/fuzz_$t.log || tail -3 build-fuzz/fuzz_$t.log
done
exit $status
