#!/usr/bin/env bash
# Runs two builds of the learner on the bundled examples and on generated problems, with traces
# and the options that take other paths, and compares everything each run writes (the output
# stream with its times masked, the hypothesis, bag verdict and fold files). A speed change must
# leave every one of them the same.
#   bench/same_outputs.sh OLD_HALVIK NEW_HALVIK [N]   (N: examples of the larger problem, 100000)
set -euo pipefail
cd "$(dirname "$0")/.."

old=$(realpath "$1")
new=$(realpath "$2")
large=${3:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 scripts/make_problem.py "$work/p_small" 10000 1
python3 scripts/make_problem.py "$work/p_large" "$large" 1
python3 scripts/make_problem.py --bags 10 "$work/p_bags" 2000 1

# Times are the one thing allowed to differ.
masked() { grep -v -E "took .* sec|time:|Learning time|in [0-9.]+ sec|^###.*###$" || true; }

failed=0
compare() {  # folder stem options...
    local dir=$1 stem=$2
    shift 2
    for side in old new; do
        rm -rf "$work/$side" && mkdir "$work/$side"
        cp "$dir/$stem".* "$work/$side/"
        rm -f "$work/$side/$stem".hyp "$work/$side/$stem".ntx
        local program=$old
        [ $side = new ] && program=$new
        (cd "$work/$side" && "$program" "$@" "$stem" 2>&1 | masked > run.out) || true
    done
    if diff -r "$work/old" "$work/new" > /dev/null; then
        echo "same  $stem $*"
    else
        echo "DIFF  $stem $*"
        failed=1
    fi
}

examples=examples
compare $examples/orchard orchard -v4
compare $examples/orchard orchard -v2 -k5
compare $examples/orchard orchard -v2 -B3
compare $examples/orchard orchard -v3 -C
compare $examples/orchard orchard -v3 -aentropy
compare $examples/orchard orchard -v3 -r
compare $examples/orchard orchard -v3 -amdl -ins -A2
compare $examples/molecules molecules -v4 -m
compare $examples/molecules molecules -v2 -m -k3
compare $examples/molecules molecules -v2 -m -E0.1
compare "$work" p_small -v4
compare "$work" p_small -v2 -k5
compare "$work" p_small -v2 -B3
compare "$work" p_small -v2 -M500
compare "$work" p_small -v2 '-!n'
compare "$work" p_small -v2 -O0
compare "$work" p_small -v2 -r -L2
compare "$work" p_small -v2 -aentropy
compare "$work" p_small -v2 -ins -A1 -C
compare "$work" p_small -v1 -c
compare "$work" p_bags -v2 -m -agiven
compare "$work" p_large -v2
exit $failed
