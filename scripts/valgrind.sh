#!/usr/bin/env bash
# Runs the three programs under valgrind's memcheck on the bundled examples: the learner (a
# single run, cross-validation with its fold workers, bags), tolvek-apply (plain, CSV to a file,
# bags) and tolvek-import (CSV and ARFF). Fails on any memory error or on memory that is lost
# (definitely or indirectly), in a worker process too. Exits 77 (a skip) without valgrind.
# Usage: scripts/valgrind.sh BIN_DIR    (the folder holding Halvik, tolvek-apply, tolvek-import)
set -euo pipefail
bin=$(cd "$1" && pwd)
examples=$(cd "$(dirname "$0")/../examples" && pwd)
command -v valgrind >/dev/null || { echo "valgrind.sh: skipped: no valgrind"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/orchard/* "$examples"/molecules/* "$work"
cd "$work"
printf 'weight,colour,fruit\n80,green,apple\n120,red,apple\n40,blue,plum\n35,blue,plum\n' >t.csv
printf '@relation t\n@attribute w numeric\n@attribute c {a,b}\n@data\n1,a\n2,b\n3,a\n4,b\n' >t.arff

failed=0
check() {
    if ! valgrind -q --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --trace-children=yes \
        "$@" >/dev/null 2>valgrind.log; then
        echo "valgrind: $* failed:"
        cat valgrind.log
        failed=1
    fi
}
# The fold workers run whatever the machine's processors: the learner built with three.
learner_workers=$bin/Halvik_workers3
[ -x "$learner_workers" ] || learner_workers=$bin/Halvik
check "$bin/Halvik" orchard
check "$learner_workers" -c -k3 orchard
check "$bin/Halvik" -m molecules
check "$bin/tolvek-apply" orchard
check "$bin/tolvek-apply" -c -o applied.csv orchard
check "$bin/tolvek-apply" -m molecules
check "$bin/tolvek-import" t.csv imported
check "$bin/tolvek-import" --test-fraction 0.5 t.arff imported_arff
exit $failed
