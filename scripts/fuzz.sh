#!/usr/bin/env bash
# Builds the reader fuzz targets in fuzz-build and runs each for SECONDS (default 60), all at
# once, one process each. Fails when a target reports a crash, hang, leak or sanitizer error;
# the input that showed it is left in fuzz-build/findings/<target>/.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]   (no TARGET: every target)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=fuzz-build
targets=(scanner_fuzz names_fuzz data_fuzz data_names_fuzz data_mip_fuzz data_mip_names_fuzz
         grammar_fuzz forbidden_fuzz hypothesis_fuzz
         table_csv_fuzz table_arff_fuzz learn_fuzz)
[ $# -gt 1 ] && targets=("${@:2}")

CXX=${CXX:-clang++} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_FUZZERS=ON \
    -DBUILD_TESTING=OFF -DWITH_BENCHMARKS=OFF -DWITH_LAUNCHER=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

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
    hypothesis_fuzz) echo fuzz/corpus/hypothesis ;;
    table_csv_fuzz) echo fuzz/corpus/table_csv ;;
    table_arff_fuzz) echo fuzz/corpus/table_arff ;;
    learn_fuzz) echo fuzz/corpus/learn ;;
    esac
}

# The largest input of each target. Deep structures (a grammar's chain of nonterminals, a
# hypothesis with many rules, a wide table) need more than the 4 KB a reader's tokens do; those
# targets try long inputs from the start (-len_control=0), since the restarts below would keep
# libFuzzer's slowly growing limit near the corpus's longest input.
max_len_of() {
    case $1 in
    grammar_fuzz | learn_fuzz) echo 65536 ;;
    hypothesis_fuzz | table_csv_fuzz | table_arff_fuzz) echo 16384 ;;
    *) echo 4096 ;;
    esac
}

len_control_of() { if [ "$(max_len_of "$1")" -gt 4096 ]; then echo 0; else echo 100; fi; }

# A fatal stop leaves behind what the reader held, as a real exit would; in one long process
# that adds up to the memory limit, so each target is restarted on its grown corpus every
# CHUNK seconds until its time is used.
chunk=120
run_target() {
    local t=$1 work="$build/work/$1" findings="$build/findings/$1" left=$seconds
    mkdir -p "$work" "$findings"
    : >"$build/$t.log"
    while [ "$left" -gt 0 ]; do
        local now=$((left < chunk ? left : chunk))
        # shellcheck disable=SC2046
        "$build/fuzz/$t" "$work" $(seeds_of "$t") -max_total_time="$now" -timeout=10 \
            -rss_limit_mb=2048 -max_len="$(max_len_of "$t")" -len_control="$(len_control_of "$t")" \
            -print_final_stats=1 \
            -artifact_prefix="$findings/" >>"$build/$t.log" 2>&1 || return 1
        left=$((left - now))
    done
}

pids=()
for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/${targets[$i]}.log" |
            awk '{n += $2} END {print n + 0}')
        echo "${targets[$i]}: no finding ($runs runs)"
    else
        failed=1
        echo "${targets[$i]}: FINDING, see $build/${targets[$i]}.log and $build/findings/${targets[$i]}/"
        grep -m3 -E 'ERROR|SUMMARY|Assertion|runtime error' "$build/${targets[$i]}.log" || true
    fi
done
exit $failed
