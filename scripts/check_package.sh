#!/usr/bin/env bash
# Checks what an installation holds, twice: the Debian package (built with `make package` and
# unpacked with dpkg-deb -x) and a `cmake --install` tree under DESTDIR. In each, every installed
# program answers -h and has its manual page, and the installed learner, run on a copy of the
# installed orchard example, writes exactly what the golden test expects. Silent when all is
# well; the first failure stops it with a message saying what.
#
#     scripts/check_package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "check_package: $*" >&2
  exit 1
}

# Runs a command quietly; on failure shows what it wrote and stops.
quiet() {
  local what=$1
  shift
  if ! "$@" >"$tmp/quiet.log" 2>&1; then
    cat "$tmp/quiet.log" >&2
    fail "$what failed"
  fi
}

# The masked times of a -v1 run, as the golden tests mask them.
mask_times() {
  sed -E -e 's/ in [0-9]+\.[0-9][0-9] sec$/ in T sec/' -e 's/ took [0-9]+\.[0-9][0-9] sec$/ took T sec/' \
         -e 's/^Learning time:     [0-9]+\.[0-9][0-9] sec$/Learning time:     T sec/'
}

# check_tree PREFIX LABEL: the installed files under PREFIX (a /usr or /usr/local of a tree).
check_tree() {
  local prefix=$1 label=$2 bin=$1/bin man=$1/share/man/man1 doc=$1/share/doc/halvik
  local prog out status
  for prog in Halvik tolvek tolvek-apply tolvek-export; do
    [ -x "$bin/$prog" ] || fail "$label: no $bin/$prog"
  done
  [ "$(readlink "$bin/tolvek")" = Halvik ] || fail "$label: $bin/tolvek is not a relative link to Halvik"
  for prog in "$bin"/*; do
    prog=${prog##*/}
    [ -e "$man/$prog.1.gz" ] || [ -e "$man/$prog.1" ] || fail "$label: $prog has no manual page in $man"
  done

  status=0
  out=$("$bin/tolvek" -h) || status=$?
  [ $status -eq 0 ] || fail "$label: tolvek -h ended with status $status"
  grep -qx "Program: tolvek --- .*" <<<"$out" && grep -qx "syntax: tolvek \[options\] filestem" <<<"$out" ||
    fail "$label: tolvek -h wrote no usage: $out"
  out=$("$bin/tolvek-apply" -h) || fail "$label: tolvek-apply -h failed"
  [[ $out == "usage: tolvek-apply "* ]] || fail "$label: tolvek-apply -h wrote: ${out%%$'\n'*}"
  if [ -e "$bin/tolvek-import" ]; then
    out=$("$bin/tolvek-import" -h) || fail "$label: tolvek-import -h failed"
    [[ $out == *tolvek-import* ]] || fail "$label: tolvek-import -h does not name the program"
  fi
  out=$("$bin/tolvek-grid" -h) || fail "$label: tolvek-grid -h failed"
  [[ $out == "usage: tolvek-grid "* ]] || fail "$label: tolvek-grid -h wrote: ${out%%$'\n'*}"
  if [ -e "$bin/Brenmoor" ]; then
    # An argument it does not know: it loads its libraries, answers with its usage and status 2,
    # and never opens a window.
    status=0
    out=$(QT_QPA_PLATFORM=offscreen "$bin/Brenmoor" --no-such-option 2>&1) || status=$?
    [ $status -eq 2 ] && [[ $out == *"usage: Brenmoor"* ]] || fail "$label: Brenmoor did not start: $out"
    [ -f "$1/share/applications/brenmoor.desktop" ] || fail "$label: no desktop entry"
    [ -f "$1/share/icons/hicolor/scalable/apps/brenmoor.svg" ] || fail "$label: no icon"
  fi
  out=$("$bin/tolvek-export" -h) || fail "$label: tolvek-export -h failed"
  [[ $out == "usage: tolvek-export "* ]] || fail "$label: tolvek-export -h wrote: ${out%%$'\n'*}"
  for f in README.md copyright examples/README.md halvik-rules.schema.json; do
    [ -f "$doc/$f" ] || fail "$label: no $doc/$f"
  done

  # A run writes beside its data, so it runs on a copy, as a user would.
  local run=$tmp/run-$label
  cp -r "$doc/examples/orchard" "$run"
  (cd "$run" && "$bin/tolvek" -v1 orchard) >"$tmp/run.out" || fail "$label: the learning run failed"
  mask_times <"$tmp/run.out" | diff -u "$root/tests/driver/golden/orchard_run.out" - >&2 ||
    fail "$label: the installed learner's run on orchard differs from the golden output"
  diff -u "$root/tests/driver/golden/orchard_run_hyp.out" "$run/orchard.hyp" >&2 ||
    fail "$label: orchard.hyp differs from the golden one"
  (cd "$run" && "$bin/tolvek-apply" orchard) >"$tmp/apply.out" || fail "$label: tolvek-apply on orchard failed"
  grep -qxF "$(grep '^Test error rate:' "$tmp/run.out")" "$tmp/apply.out" ||
    fail "$label: tolvek-apply's test error line is not the learner's"
  (cd "$run" && "$bin/tolvek-export" orchard) >"$tmp/export.json" || fail "$label: tolvek-export on orchard failed"
  grep -qF '"default": {"class": "pear", "p": 29, "n": 0}' "$tmp/export.json" ||
    fail "$label: tolvek-export's document on orchard has not the run's default rule"

  # The installed tolvek-grid finds the learner beside it, with nothing on PATH or in the
  # environment to point at it, and its row holds the learner's test error.
  printf 'data: %s\n' "$doc/examples/orchard/orchard" >"$tmp/one.grid"
  env -u HALVIK_LEARNER PATH=/usr/bin:/bin "$bin/tolvek-grid" --no-plot -o "$tmp/grid-$label" "$tmp/one.grid" \
    >/dev/null 2>"$tmp/grid.err" || { cat "$tmp/grid.err" >&2; fail "$label: tolvek-grid on orchard failed"; }
  grep -q "^Test error rate:   $(cut -d, -f9 "$tmp/grid-$label/results.csv" | tail -1)% " "$tmp/run.out" ||
    fail "$label: tolvek-grid's row does not hold the learner's test error"
}

# The package.
rm -f "$build"/halvik_*.deb
quiet "make package" make --no-print-directory package BUILD="$build"
debs=("$build"/halvik_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "make package left no single halvik_*_*.deb in $build"
deb=${debs[0]}
dpkg-deb -x "$deb" "$tmp/deb"
check_tree "$tmp/deb/usr" package
# Its dependencies were computed from the programs' libraries: Qt's when the launcher is in it.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "package: no computed dependencies: $depends"
if [ -e "$tmp/deb/usr/bin/Brenmoor" ] && [[ $depends != *libqt6widgets6* ]]; then
  fail "package: Brenmoor is in it but Qt is not among its dependencies: $depends"
fi
if command -v lintian >/dev/null; then
  # Errors fail; warnings and notes are for the maintainer to read, except that the programs
  # must be built with the hardening flags (no hardening-* note).
  quiet "lintian $deb" lintian --fail-on error --display-info "$deb"
  if grep -E 'hardening-' "$tmp/quiet.log" >&2; then
    fail "lintian: the programs lack hardening flags (dpkg-buildflags)"
  fi
fi

# An install tree under DESTDIR, with another prefix.
quiet "cmake --install" env DESTDIR="$tmp/destdir" cmake --install "$build" --prefix /usr/local
check_tree "$tmp/destdir/usr/local" destdir
