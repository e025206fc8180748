#!/usr/bin/env bash
# Builds the reader fuzz targets in fuzz-build and runs each for SECONDS (default 60), all at
# once, one process each. Fails when a target reports a crash, hang, leak or sanitizer error;
# the input that showed it is left in fuzz-build/findings/<target>/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=fuzz-build
targets=(scanner_fuzz names_fuzz data_fuzz data_names_fuzz data_mip_fuzz data_mip_names_fuzz
         grammar_fuzz forbidden_fuzz)

CXX=${CXX:-clang++} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_FUZZERS=ON \
    -DBUILD_TESTING=OFF -DWITH_BENCHMARKS=OFF -DWITH_LAUNCHER=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The seed corpus of each target; the data variants share the data seeds.
seeds_of() {
    case $1 in
    scanner_fuzz) echo fuzz/corpus/scanner ;;
    names_fuzz) echo fuzz/corpus/names ;;
    data_fuzz) echo fuzz/corpus/data ;;
    data_names_fuzz) echo fuzz/corpus/data fuzz/corpus/data_names ;;
    data_mip_fuzz) echo fuzz/corpus/data_mip fuzz/corpus/data ;;
    data_mip_names_fuzz) echo fuzz/corpus/data_mip fuzz/corpus/data_names ;;
    grammar_fuzz) echo fuzz/corpus/grammar ;;
    forbidden_fuzz) echo fuzz/corpus/forbidden ;;
    esac
}

pids=()
for t in "${targets[@]}"; do
    work="$build/work/$t"      # grows between runs; the seeds in the repo stay as they are
    findings="$build/findings/$t"
    mkdir -p "$work" "$findings"
    # shellcheck disable=SC2046
    "$build/fuzz/$t" "$work" $(seeds_of "$t") -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$build/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${targets[$i]}: no finding ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
            "$build/${targets[$i]}.log" | grep -o '[0-9]*$') runs)"
    else
        failed=1
        echo "${targets[$i]}: FINDING, see $build/${targets[$i]}.log and $build/findings/${targets[$i]}/"
        grep -m3 -E 'ERROR|SUMMARY|Assertion|runtime error' "$build/${targets[$i]}.log" || true
    fi
done
exit $failed
